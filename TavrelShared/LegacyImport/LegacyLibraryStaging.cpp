// Staging for upload what of a scope's library, calendar and settings the server has never seen:
// every entity without a content-outbox row and without a known server revision becomes a pending
// upsert, and calendar rows deleted after the server saw them become deletions. Nothing is saved.

#include "LegacyImport/LegacyImportSteps.h"

#include "LegacyImport/LegacyImportLog.h"
#include "LegacyImport/LegacyStagingQueries.h"

#include "Foundation/Uuid.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <array>
#include <exception>
#include <optional>

namespace tavrel::legacy {

using namespace persistence;

namespace {

using LegacyLibraryEntityKey = StoredContentOutbox::EntityKey;

std::vector<LegacyLibraryEntityKey> legacyLibraryOutboxKeys(SyncKind kind, const std::vector<StagingRow> &rows)
{
    std::vector<LegacyLibraryEntityKey> keys;
    keys.reserve(rows.size());
    for (const auto &row : rows)
        keys.emplace_back(kind, row.id);
    return keys;
}

QString legacyLibraryPosition(std::int64_t order)
{
    return QString::number(order);
}

// One card note on its way to the outbox: what its staging reads from the row, and what the pool's
// threads build from it.
struct LegacyNoteWork {
    const StagingRow *row = nullptr;
    QUuid deckId;
    QByteArray documentData;
    QByteArray payloadData; // the payload as the sync coder writes it
    bool deferred = false;
    bool withheld = false; // its document does not read
    std::optional<EncodingError> unwritable; // its payload cannot be written
    std::exception_ptr failure;
};

// Notes or cards built on the pool at a time: enough to keep its threads busy, few enough that their
// payloads never add up to much memory.
constexpr std::size_t legacyRowsPerBuild = 2000;

// Works through `count` rows in chunks: `fill(from, to)` makes a chunk's work items here, `build` runs
// on the pool's threads over each item, and `stage` takes the built chunk here, in order. The next
// chunk is filled and built while the last one is staged, so the staging thread seldom waits for the
// pool. Whatever throws, no chunk is left building when this returns.
template <typename Work, typename Fill, typename Build, typename Stage>
void legacyBuildInChunks(std::size_t count, Fill fill, Build build, Stage stage)
{
    std::array<std::vector<Work>, 2> chunks;
    std::array<QFuture<void>, 2> building;
    struct Wait {
        std::array<QFuture<void>, 2> &building;
        ~Wait()
        {
            for (auto &future : building)
                future.waitForFinished();
        }
    } wait{building};
    const auto start = [&](std::size_t slot, std::size_t from) {
        chunks[slot] = fill(from, std::min(count, from + legacyRowsPerBuild));
        building[slot] = QtConcurrent::map(chunks[slot], build);
    };
    if (count > 0)
        start(0, 0);
    for (std::size_t from = 0, slot = 0; from < count; from += legacyRowsPerBuild, slot ^= 1) {
        if (from + legacyRowsPerBuild < count)
            start(slot ^ 1, from + legacyRowsPerBuild);
        building[slot].waitForFinished();
        stage(chunks[slot]);
        chunks[slot].clear();
    }
}

// The card as its payload reads it: identity, deck, note, ordinal, direction, type, tags and answer
// options. The rest of its content, which its note's payload carries, is not decoded.
Flashcard legacyCardIdentity(const PersistedFlashcard &row)
{
    const auto tags = toSchedulingState(CardSchedulingColumns{row.id(), row.memoryUnitId(), row.typeRaw(),
                                                              row.tagsData(), std::nullopt},
                                        ReviewState())
                          .tags;
    return Flashcard::make(row.id(), row.deckId(), row.noteId(), row.templateOrdinal().value_or(0),
                           readCardDirection(row.directionRaw()), tags, row.memoryUnitId(), readCardType(row.typeRaw()),
                           CardContentDocument(), readCardOptions(row.optionsData()));
}

// The columns of the scope's cards that their payloads read, without their content: each card is read
// as a record of those columns alone. A card whose columns do not make such a record (a value its
// record would refuse) is read whole.
class LegacyCardColumns {
public:
    LegacyCardColumns(store::ModelContext &context, const QString &scope)
        : m_scratch(PersistedFlashcard::create(context.schema()))
    {
        using P = PersistedFlashcard::Property;
        // In this order: noteTypes reads the id, note and type by their places.
        for (const P property : {P::id, P::deckId, P::noteId, P::templateOrdinal, P::directionRaw, P::memoryUnitId,
                                 P::typeRaw, P::tagsData, P::order, P::optionsData})
            m_properties.push_back(PersistedFlashcard::propertyName(property));
        m_rows = context.fetchValues({PersistedFlashcard::entityName.toString(),
                                      store::Predicate::equals(QStringLiteral("scopeId"), scope), {}, {}},
                                     m_properties);
        m_at.reserve(qsizetype(m_rows.size()));
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            m_at.insert(m_rows[i].id.row, i);
    }

    // Card type of each card note, from the cards in store order: a card names its note, or itself
    // without one; the first card of a note decides.
    QHash<QUuid, QString> noteTypes() const
    {
        QHash<QUuid, QString> types;
        for (const store::RowValues &row : m_rows) {
            const auto *id = row.values[0].getIf<QUuid>();
            const auto *typeRaw = row.values[6].getIf<QString>();
            if (!id || !typeRaw)
                continue;
            const auto *noteId = row.values[2].getIf<QUuid>();
            const QUuid key = noteId ? *noteId : *id;
            if (!types.contains(key))
                types.insert(key, rawValue(readCardType(*typeRaw)));
        }
        return types;
    }

    // The card of a row read by stagingRows; the same record, filled again, until the next call.
    PersistedFlashcard card(store::ModelContext &context, std::int64_t row) const
    {
        const auto at = m_at.constFind(row);
        if (at != m_at.cend()) {
            try {
                store::Record record = m_scratch.record();
                const std::vector<store::Value> &values = m_rows[*at].values;
                for (std::size_t i = 0; i < m_properties.size(); ++i)
                    record.set(m_properties[i], values[i]);
                return m_scratch;
            } catch (const store::ObjectStoreError &) {
            }
        }
        return PersistedFlashcard(stagingRecord(context, PersistedFlashcard::entityName, row));
    }

private:
    PersistedFlashcard m_scratch;
    std::vector<QString> m_properties;
    std::vector<store::RowValues> m_rows;
    QHash<std::int64_t, std::size_t> m_at;
};

// One card on its way to the outbox: what its staging read from the row, and what the pool's threads
// build from it.
struct LegacyCardWork {
    const StagingRow *row = nullptr;
    Flashcard identity;
    QUuid deckId;
    QString position;
    QByteArray payloadData; // the payload as the sync coder writes it
    std::optional<EncodingError> unwritable; // its payload cannot be built
    std::exception_ptr failure;
};

// On a pool thread, from the work's own values only. A payload that cannot be built is passed over, as
// stagingPayload passes it over; one that cannot be written fails the staging, in the card's turn.
void buildLegacyCardPayload(LegacyCardWork &work)
{
    try {
        std::optional<JSONValue> payload;
        try {
            payload = ContentSyncMapper::cardPayload(work.identity);
        } catch (const EncodingError &failure) {
            work.unwritable = failure;
            return;
        }
        work.payloadData = QByteArray::fromStdString(SyncJSON::encoder().encode(payload->toJSON()));
    } catch (...) {
        work.failure = std::current_exception();
    }
}

// Calendar rows: a live row the server has not seen is uploaded; a row deleted after the server saw it
// is deleted there; a row deleted before is never sent. A row that has an outbox row is left alone.
template <typename Row, typename Payload, typename Parent>
void legacyStageCalendarRows(store::ModelContext &context, StoredContentOutbox &outbox, const QString &scope, SyncKind kind,
                       Payload payloadOf, Parent parentOf)
{
    const auto rows = stagingRows(context, Row::entityName, u"id", scope, rawValue(kind), StagingRowSelection::all);
    std::vector<StagingRow> wanted;
    for (const auto &row : rows)
        if (!row.hasOutboxRow)
            wanted.push_back(row);
    outbox.withPrefetched(legacyLibraryOutboxKeys(kind, wanted), [&] {
        for (const auto &row : wanted) {
            const Row record(stagingRecord(context, Row::entityName, row.row));
            const auto value = toDomain(record);
            if (!value)
                continue;
            const bool live = !record.deletedAt();
            if (live && !row.hasKnownRevision) {
                auto payload = stagingPayload(kind, row.id, scope, [&] { return payloadOf(*value); });
                if (payload)
                    outbox.stage({.kind = kind,
                                  .entityId = row.id,
                                  .parentId = parentOf(record),
                                  .payload = std::move(payload)});
            } else if (!live && row.hasKnownRevision) {
                outbox.stage({.kind = kind, .entityId = row.id, .op = SyncOp::remove, .parentId = parentOf(record)});
            }
        }
    });
}

// 3. - 11. The scope's rows into the outbox.
void stageLegacyLibraryRows(store::ModelContext &context, StoredContentOutbox &outbox, const QString &scope)
{
    // Folders, decks, notes and cards each go in as one batch: the rows of entities with nothing stored
    // are kept and written a few thousand at a time from one record, in the order staged. A failure
    // leaves the unit of work to be rolled back, as any failed staging does.
    // 3. Folders.
    const auto folders = stagingRows(context, PersistedFolder::entityName, u"id", scope, rawValue(SyncKind::folder),
                                     StagingRowSelection::unannounced);
    outbox.withPrefetchedUnannouncedBatch(legacyLibraryOutboxKeys(SyncKind::folder, folders), [&] {
        for (const auto &row : folders) {
            const PersistedFolder folder(stagingRecord(context, PersistedFolder::entityName, row.row));
            auto payload = stagingPayload(SyncKind::folder, row.id, scope,
                                          [&] { return ContentSyncMapper::folderPayload(toDomain(folder, {})); });
            if (payload)
                outbox.stage({.kind = SyncKind::folder,
                              .entityId = row.id,
                              .parentId = folder.parentId(),
                              .position = legacyLibraryPosition(folder.order()),
                              .payload = std::move(payload)});
        }
    });

    // 4. Decks.
    const auto decks = stagingRows(context, PersistedDeck::entityName, u"id", scope, rawValue(SyncKind::deck),
                                   StagingRowSelection::unannounced);
    outbox.withPrefetchedUnannouncedBatch(legacyLibraryOutboxKeys(SyncKind::deck, decks), [&] {
        for (const auto &row : decks) {
            const PersistedDeck deck(stagingRecord(context, PersistedDeck::entityName, row.row));
            auto payload = stagingPayload(SyncKind::deck, row.id, scope,
                                          [&] { return ContentSyncMapper::deckPayload(toDomainWithCards(deck, {})); });
            if (payload)
                outbox.stage({.kind = SyncKind::deck,
                              .entityId = row.id,
                              .parentId = deck.folderId(),
                              .position = legacyLibraryPosition(deck.order()),
                              .payload = std::move(payload)});
        }
    });

    // The scope's cards, read once for the notes' types and the cards' payloads (staging the notes
    // changes no card).
    std::optional<LegacyCardColumns> cardColumns;
    const auto columnsOfCards = [&]() -> const LegacyCardColumns & {
        if (!cardColumns)
            cardColumns.emplace(context, scope);
        return *cardColumns;
    };

    // 5. - 6. Card notes, typed by their first card. A note whose document does not read is not sent, and
    // neither are its cards: the server would get cards whose content it never receives.
    QSet<QUuid> withheldNotes;
    const auto notes = stagingRows(context, PersistedNote::entityName, u"id", scope, rawValue(SyncKind::note),
                                   StagingRowSelection::unannounced);
    if (!notes.empty()) {
        const auto noteTypes = columnsOfCards().noteTypes();
        // Each note's document is read, its payload built and written with the sync coder on the pool's
        // threads, from the note's own bytes, a few thousand notes at a time; the notes are read and
        // staged here, in store order.
        const auto buildNote = [&noteTypes](LegacyNoteWork &work) {
            try {
                const auto document = decodeNoteDocument(work.documentData);
                if (!document) {
                    work.withheld = true;
                    return;
                }
                const QString noteType = noteTypes.value(work.row->id, QStringLiteral("basic"));
                std::optional<JSONValue> payload;
                try {
                    payload = ContentSyncMapper::notePayload(work.row->id, work.deckId, noteType, *document);
                } catch (const EncodingError &failure) {
                    work.unwritable = failure;
                    return;
                }
                work.deferred = !ContentSyncMapper::attachmentIDs(*payload).isEmpty();
                work.payloadData = QByteArray::fromStdString(SyncJSON::encoder().encode(payload->toJSON()));
            } catch (...) {
                work.failure = std::current_exception(); // raised in the note's turn, on the staging thread
            }
        };
        const auto fillNotes = [&](std::size_t from, std::size_t to) {
            std::vector<LegacyNoteWork> works;
            works.reserve(to - from);
            for (std::size_t i = from; i < to; ++i) {
                const PersistedNote note(stagingRecord(context, PersistedNote::entityName, notes[i].row));
                LegacyNoteWork work;
                work.row = &notes[i];
                work.deckId = note.deckId();
                work.documentData = note.documentData();
                works.push_back(std::move(work));
            }
            return works;
        };
        const auto stageNotes = [&](std::vector<LegacyNoteWork> &works) {
            for (LegacyNoteWork &work : works) {
                const StagingRow &row = *work.row;
                if (work.failure)
                    std::rethrow_exception(work.failure);
                if (work.withheld) {
                    withheldNotes.insert(row.id);
                    qCWarning(legacyImportLog)
                        << "card note" << uuidLowerText(row.id) << "of" << scope
                        << "has a document that does not read; neither it nor its cards are staged";
                    continue;
                }
                if (work.unwritable) {
                    warnUnstageablePayload(SyncKind::note, row.id, scope, *work.unwritable);
                    withheldNotes.insert(row.id);
                    continue;
                }
                // Staged from its bytes: the payload's tree was freed on the pool.
                outbox.stage({.kind = SyncKind::note,
                              .entityId = row.id,
                              .parentId = work.deckId,
                              .deferredForMedia = work.deferred,
                              .payloadData = work.payloadData});
            }
        };
        outbox.withPrefetchedUnannouncedBatch(legacyLibraryOutboxKeys(SyncKind::note, notes), [&] {
            legacyBuildInChunks<LegacyNoteWork>(notes.size(), fillNotes, buildNote, stageNotes);
        });
    }

    // 7. Cards. Only the columns the payload reads are read, not the card's content; each payload is
    // built and written with the sync coder on the pool's threads, a few thousand cards at a time, and
    // the cards are staged here, in store order.
    const auto cards = stagingRows(context, PersistedFlashcard::entityName, u"id", scope, rawValue(SyncKind::card),
                                   StagingRowSelection::unannounced);
    if (!cards.empty()) {
        const LegacyCardColumns &columns = columnsOfCards();
        const auto fillCards = [&](std::size_t from, std::size_t to) {
            std::vector<LegacyCardWork> works;
            works.reserve(to - from);
            for (std::size_t i = from; i < to; ++i) {
                const PersistedFlashcard card = columns.card(context, cards[i].row);
                if (const auto noteId = card.noteId(); noteId && withheldNotes.contains(*noteId))
                    continue;
                LegacyCardWork work;
                work.row = &cards[i];
                work.identity = legacyCardIdentity(card);
                work.deckId = card.deckId();
                work.position = legacyLibraryPosition(card.order());
                works.push_back(std::move(work));
            }
            return works;
        };
        const auto stageCards = [&](std::vector<LegacyCardWork> &works) {
            for (LegacyCardWork &work : works) {
                const StagingRow &row = *work.row;
                if (work.failure)
                    std::rethrow_exception(work.failure);
                if (work.unwritable) {
                    warnUnstageablePayload(SyncKind::card, row.id, scope, *work.unwritable);
                    continue;
                }
                outbox.stage({.kind = SyncKind::card,
                              .entityId = row.id,
                              .parentId = work.deckId,
                              .position = std::move(work.position),
                              .payloadData = work.payloadData});
            }
        };
        outbox.withPrefetchedUnannouncedBatch(legacyLibraryOutboxKeys(SyncKind::card, cards), [&] {
            legacyBuildInChunks<LegacyCardWork>(cards.size(), fillCards, buildLegacyCardPayload, stageCards);
        });
    }

    // 8. - 10. The calendar.
    const auto noParent = [](const auto &) { return std::optional<QUuid>(); };
    legacyStageCalendarRows<PersistedPersonalCalendarEvent>(
        context, outbox, scope, SyncKind::calendarEvent,
        [](const PersonalCalendarEvent &event) { return ContentSyncMapper::calendarEventPayload(event); }, noParent);
    legacyStageCalendarRows<PersistedClassSchedule>(
        context, outbox, scope, SyncKind::classSchedule,
        [](const ClassSchedule &schedule) { return ContentSyncMapper::classSchedulePayload(schedule); }, noParent);
    legacyStageCalendarRows<PersistedClassScheduleException>(
        context, outbox, scope, SyncKind::classScheduleException,
        [](const ClassScheduleException &exception) { return ContentSyncMapper::classScheduleExceptionPayload(exception); },
        [](const PersistedClassScheduleException &row) { return std::optional<QUuid>(row.scheduleId()); });

    // 11. The settings document, when the scope has any setting and the server has none.
    const auto inScope = [&](const QString &entity) {
        return context.count(entity, store::Predicate::equals(QStringLiteral("scopeId"), scope));
    };
    const bool hasSettings = inScope(PersistedDailyGoal::entityName.toString()) > 0
        || inScope(PersistedDeckStudyPlan::entityName.toString()) > 0
        || inScope(PersistedUserSettings::entityName.toString()) > 0;
    if (hasSettings) {
        const QString key = ScopedKeys::scopedEntityKey(scope, rawValue(SyncKind::settings), settingsEntityId());
        // A count that fails counts as no row: the document is staged again, which the outbox coalesces.
        const auto hasKey = [&](QStringView entity) {
            try {
                return context.count(entity.toString(), store::Predicate::equals(QStringLiteral("scopedEntityKey"), key))
                    > 0;
            } catch (const store::ObjectStoreError &) {
                return false;
            }
        };
        if (!hasKey(PersistedContentOutboxEntry::entityName) && !hasKey(PersistedKnownRevision::entityName))
            outbox.stage(StoredContentOutbox::settingsChange());
    }
}

} // namespace

void stageLibraryForUpload(store::ModelContext &context, const QString &scope)
{
    // Many thousands of new outbox rows in one unit of work. Asked before the unit's first write, which
    // begins it: each statement's journal of the pages it changes then stays in memory instead of
    // going to a temporary file past 64 KiB, page after page, statement after statement.
    context.expectManyChanges();

    // 1. - 2. The scope's sync state, and an outbox that stages into the scope whatever is selected.
    auto syncState = syncStateRow(context, scope);
    const FixedSelectedScope pinned(scope);
    StoredContentOutbox outbox(context, pinned, [] { return QDateTime::currentDateTimeUtc(); });

    // On a disposable copy the outbox's declared indexes are built once after the library's rows
    // instead of row by row; its unique key stays, and so do the lookups through it. In place the
    // outbox may be large already, and an index rebuilt over all of it costs more than it saves.
    // A failed staging there abandons the copy, unit of work and all: the outbox's inserts of a few
    // thousand rows need no savepoint each.
    if (context.isOnDisposableStore()) {
        store::expectWholeUnitRollback(context);
        context.withDeclaredIndexesDropped(PersistedContentOutboxEntry::entityName.toString(),
                                           [&] { stageLegacyLibraryRows(context, outbox, scope); });
    } else {
        stageLegacyLibraryRows(context, outbox, scope);
    }

    // 12. Written only when it changes, so a run that staged nothing leaves the context clean.
    if (!syncState.jsonMigrationComplete())
        syncState.setJsonMigrationComplete(true);
}

} // namespace tavrel::legacy
