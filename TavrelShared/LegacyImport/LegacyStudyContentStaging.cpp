// Staging the study content of a scope that sync has not seen: study notes, their blocks, card origins
// and activity entries without an outbox row or known revision become pending upserts, and outbox rows
// the server refused for an unknown kind are sent again. Saves when it changed anything.

#include "LegacyImport/LegacyImportSteps.h"

#include "LegacyImport/LegacyStagingQueries.h"

#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"

#include <QSet>

namespace tavrel::legacy {

using namespace persistence;

namespace {

// A scope awaiting its owner's decision is staged by the adoption that decides it, not before: its rows
// wait where they are, as the rest of its library does.
bool legacyStudyScopeIsStaged(const QString &scope)
{
    return scope.startsWith(QLatin1String("anonymous:")) || scope.startsWith(QLatin1String("account:"));
}

// The scope's unannounced rows of one kind, each entity key at most once in a run.
std::vector<StagingRow> legacyUnannouncedStudyRows(store::ModelContext &context, QStringView entity, QStringView idProperty,
                                             const QString &scope, SyncKind kind, QSet<QString> &seen)
{
    std::vector<StagingRow> rows;
    for (auto &row : stagingRows(context, entity, idProperty, scope, rawValue(kind), StagingRowSelection::unannounced))
        if (!seen.contains(row.entityKey))
            rows.push_back(std::move(row));
    return rows;
}

std::vector<StoredContentOutbox::EntityKey> legacyStudyOutboxKeys(SyncKind kind, const std::vector<StagingRow> &rows)
{
    std::vector<StoredContentOutbox::EntityKey> keys;
    keys.reserve(rows.size());
    for (const auto &row : rows)
        keys.emplace_back(kind, row.id);
    return keys;
}

// Rows refused for a kind the server did not know go out again under a new mutation id, and their
// sync issues go. A failing read revives nothing or keeps the issues.
int legacyReviveRefusedRows(store::ModelContext &context, const QString &scope)
{
    using Entry = PersistedContentOutboxEntry;
    std::vector<Entry> refused;
    try {
        refused = fetchAll<Entry>(
            context, where<Entry>(Entry::Property::scopeId, scope)
                && store::Predicate::in(Entry::propertyName(Entry::Property::terminalCode),
                                        {store::Value(QStringLiteral("unknown_kind")),
                                         store::Value(QStringLiteral("unknown_entity_kind"))}));
    } catch (const store::ObjectStoreError &) {
        return 0;
    }
    for (auto &row : refused) {
        row.setTerminalCode(std::nullopt);
        row.setClientMutationId(QUuid::createUuid());
        try {
            for (const auto &issue : fetchAll<PersistedSyncIssue>(
                     context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey,
                                                        row.scopedEntityKey())))
                context.remove(issue.record());
        } catch (const store::ObjectStoreError &) {
        }
    }
    return int(refused.size());
}

} // namespace

void stageLegacyStudyContent(store::ModelContext &context, const QString &scope)
{
    // 1. - 2.
    if (!legacyStudyScopeIsStaged(scope))
        return;
    const FixedSelectedScope pinned(scope);
    StoredContentOutbox outbox(context, pinned, [] { return QDateTime::currentDateTimeUtc(); });
    QSet<QString> seen;
    int staged = 0;

    // 3. - 4. Study notes (the payload carries no title).
    const auto notes = legacyUnannouncedStudyRows(context, PersistedStudyNote::entityName, u"id", scope,
                                            SyncKind::studyNote, seen);
    outbox.withPrefetchedUnannounced(legacyStudyOutboxKeys(SyncKind::studyNote, notes), [&] {
        for (const auto &row : notes) {
            const PersistedStudyNote note(stagingRecord(context, PersistedStudyNote::entityName, row.row));
            seen.insert(row.entityKey);
            auto payload = stagingPayload(SyncKind::studyNote, row.id, scope, [&] {
                return ContentSyncMapper::studyNotePayload(toDomain(note, QString()));
            });
            if (!payload)
                continue;
            outbox.stage({.kind = SyncKind::studyNote,
                          .entityId = row.id,
                          .parentId = note.folderId(),
                          .payload = std::move(payload)});
            ++staged;
        }
    });

    // 5. Blocks; one that does not convert is passed over, now and at every later run.
    const auto blocks = legacyUnannouncedStudyRows(context, PersistedStudyNoteBlock::entityName, u"id", scope,
                                             SyncKind::studyNoteBlock, seen);
    outbox.withPrefetchedUnannounced(legacyStudyOutboxKeys(SyncKind::studyNoteBlock, blocks), [&] {
        for (const auto &row : blocks) {
            const PersistedStudyNoteBlock record(stagingRecord(context, PersistedStudyNoteBlock::entityName, row.row));
            const auto block = toDomain(record);
            if (!block)
                continue;
            seen.insert(row.entityKey);
            const bool deferred = !block->block.kind.attachmentIDs().empty();
            auto payload = stagingPayload(SyncKind::studyNoteBlock, row.id, scope,
                                          [&] { return ContentSyncMapper::studyNoteBlockPayload(*block); });
            if (!payload)
                continue;
            outbox.stage({.kind = SyncKind::studyNoteBlock,
                          .entityId = row.id,
                          .parentId = record.noteId(),
                          .position = record.orderKey(),
                          .payload = std::move(payload),
                          .deferredForMedia = deferred});
            ++staged;
        }
    });

    // 6. Card origins, identified by their card.
    const auto origins = legacyUnannouncedStudyRows(context, PersistedStudyNoteCardOrigin::entityName, u"cardId", scope,
                                              SyncKind::studyNoteCardOrigin, seen);
    outbox.withPrefetchedUnannounced(legacyStudyOutboxKeys(SyncKind::studyNoteCardOrigin, origins), [&] {
        for (const auto &row : origins) {
            if (seen.contains(row.entityKey))
                continue; // a second row naming the same card
            seen.insert(row.entityKey);
            const PersistedStudyNoteCardOrigin origin(
                stagingRecord(context, PersistedStudyNoteCardOrigin::entityName, row.row));
            auto payload = stagingPayload(SyncKind::studyNoteCardOrigin, row.id, scope, [&] {
                return ContentSyncMapper::studyNoteCardOriginPayload(toDomain(origin));
            });
            if (!payload)
                continue;
            outbox.stage({.kind = SyncKind::studyNoteCardOrigin, .entityId = row.id, .payload = std::move(payload)});
            ++staged;
        }
    });

    // 7. Activity entries.
    const auto activity = legacyUnannouncedStudyRows(context, PersistedActivityEvent::entityName, u"id", scope,
                                               SyncKind::activityEvent, seen);
    outbox.withPrefetchedUnannounced(legacyStudyOutboxKeys(SyncKind::activityEvent, activity), [&] {
        for (const auto &row : activity) {
            seen.insert(row.entityKey);
            const PersistedActivityEvent event(stagingRecord(context, PersistedActivityEvent::entityName, row.row));
            auto payload = stagingPayload(SyncKind::activityEvent, row.id, scope,
                                          [&] { return ContentSyncMapper::activityEventPayload(toDomain(event)); });
            if (!payload)
                continue;
            outbox.stage({.kind = SyncKind::activityEvent, .entityId = row.id, .payload = std::move(payload)});
            ++staged;
        }
    });

    // 8. - 9.
    const int revived = legacyReviveRefusedRows(context, scope);
    if (staged > 0 || revived > 0)
        context.save();
}

} // namespace tavrel::legacy
