#include "Stores/LocalStudyNoteRepository.h"

#include "Foundation/SyncEditBaseline.h"
#include "LearningHistory/LearningEventClock.h"
#include "Notes/StudyNoteText.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Persistence/Models/StudyNoteStoreChanges.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentRecordPayloads.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace tavrel {

using namespace persistence;

namespace {

// How many of a note's first blocks give its title and preview.
constexpr qsizetype kLeadingNoteBlocks = 4;

// Block order on stored rows: the order key's UTF-8 bytes, then the id's upper-case text (the order of
// its bytes), as StudyNoteBlock::orderPrecedes orders converted blocks.
bool noteBlockKeyPrecedes(QByteArrayView lhsKey, const QUuid &lhsID, QByteArrayView rhsKey, const QUuid &rhsID)
{
    if (const int order = lhsKey.compare(rhsKey); order != 0)
        return order < 0;
    return compareUUIDBytes(lhsID, rhsID) < 0;
}

// A later update first; equal instants by the id's upper-case text.
void sortStoredNoteSummaries(QList<StudyNoteSummary> &summaries)
{
    std::sort(summaries.begin(), summaries.end(), [](const StudyNoteSummary &lhs, const StudyNoteSummary &rhs) {
        if (lhs.updatedAt != rhs.updatedAt)
            return lhs.updatedAt > rhs.updatedAt;
        return compareUUIDBytes(lhs.id, rhs.id) < 0;
    });
}

// Up to four of a note's block rows that lead in block order, known by their row numbers until their
// payloads are read.
struct LeadingNoteBlocks {
    struct Candidate {
        QByteArray orderKey;
        QUuid id;
        std::int64_t row = 0;
        QByteArray payload;
    };
    std::array<Candidate, kLeadingNoteBlocks> kept;
    qsizetype count = 0;

    void offer(QByteArrayView orderKey, const QUuid &id, std::int64_t row, QByteArrayView payload = {})
    {
        // Insertion into a sorted array of at most four: rows mostly come in key order, so most are
        // turned away by the last comparison.
        qsizetype place = count;
        while (place > 0 && noteBlockKeyPrecedes(orderKey, id, kept[place - 1].orderKey, kept[place - 1].id))
            --place;
        if (place >= kLeadingNoteBlocks)
            return;
        const qsizetype last = std::min(count, kLeadingNoteBlocks - 1);
        for (qsizetype i = last; i > place; --i)
            kept[i] = std::move(kept[i - 1]);
        kept[place] = Candidate{orderKey.toByteArray(), id, row, payload.toByteArray()};
        count = std::min(count + 1, kLeadingNoteBlocks);
    }

    // The leading payloads that decode as card blocks, in order.
    [[nodiscard]] QList<CardBlock> cardBlocks() const
    {
        QList<CardBlock> blocks;
        for (qsizetype i = 0; i < count; ++i) {
            if (std::optional<CardBlock> block = decodeStudyNoteBlockPayload(kept[i].payload))
                blocks.append(std::move(*block));
        }
        return blocks;
    }
};

QString noteTitleOf(const QList<CardBlock> &leading)
{
    return StudyNoteTitle::fromFirstBlock(leading.isEmpty() ? std::nullopt : std::optional(leading.first()));
}

std::optional<QByteArray> presentNoteBytes(const store::SelectedRow &row, int column)
{
    const std::optional<QByteArrayView> bytes = row.presentBytes(column);
    return bytes ? std::optional(bytes->toByteArray()) : std::nullopt;
}

// From how many notes a listing decodes its notes on the thread pool.
constexpr std::size_t kNotesDecodedTogether = 32;

// One note of a listing as read, then decoded: its JSON columns and its leading payloads.
struct NoteSummaryWork {
    std::optional<QByteArray> linkedDeckIdsData;
    std::optional<QByteArray> tagsData;
    std::optional<QByteArray> propertiesData;
    LeadingNoteBlocks leading;

    QString title;
    QString preview;
    QList<QUuid> linkedDeckIDs;
    QList<StudyNoteTag> tags;
    StudyNoteProperties properties;

    void decode()
    {
        linkedDeckIDs = decodeLinkedDeckIds(linkedDeckIdsData);
        tags = decodeStudyNoteTags(tagsData);
        properties = decodeStudyNoteProperties(propertiesData);
        const QList<CardBlock> blocks = leading.cardBlocks();
        title = noteTitleOf(blocks);
        preview = StudyNotePreview::text(blocks.mid(1));
    }
};

} // namespace

LocalStudyNoteRepository::LocalStudyNoteRepository(store::ModelContext context,
                                                   const persistence::SelectedScope &scopeProvider,
                                                   Collaborators collaborators)
    : m_context(std::move(context)), m_scope(scopeProvider), m_with(std::move(collaborators))
{
}

LocalStudyNoteRepository::NoteRow LocalStudyNoteRepository::fetchNoteRow(const QString &scope, const QUuid &id) const
{
    return fetchFirst<NoteRow>(m_context, where<NoteRow>(NoteRow::Property::scopedKey, ScopedKeys::scopedKey(scope, id)));
}

std::vector<LocalStudyNoteRepository::BlockRow> LocalStudyNoteRepository::fetchBlockRows(const QString &scope,
                                                                                       const QUuid &noteID) const
{
    return fetchAll<BlockRow>(m_context, where<BlockRow>(BlockRow::Property::scopeId, scope)
                                             && where<BlockRow>(BlockRow::Property::noteId, noteID));
}

QList<StudyNoteSummary> LocalStudyNoteRepository::noteSummaries() const { return summaries(std::nullopt); }

QList<StudyNoteSummary> LocalStudyNoteRepository::noteSummaries(const std::optional<QUuid> &folderID) const
{
    return summaries(std::optional<std::optional<QUuid>>(folderID));
}

QList<StudyNoteSummary> LocalStudyNoteRepository::summaries(const std::optional<std::optional<QUuid>> &folder) const
{
    const QString scope = m_scope.selectedScopeId();
    static const std::string noteColumns = R"(SELECT "id", "folderId", "linkedDeckIdsData", "tagsData",
            "propertiesData", "metadataUpdatedAt" FROM "PersistedStudyNote" WHERE "scopeId" = ?1)";
    // What a summary needs of all of a note's blocks, counted in the index of a note's blocks
    // without reading a block row.
    static const std::string blockFigures = R"(SELECT "noteId", count(*), max("updatedAt")
            FROM "PersistedStudyNoteBlock" WHERE "scopeId" = ?1 GROUP BY "noteId")";
    // Each note's first four blocks in block order (the key's bytes, then the id's), found in that
    // index, with their payloads.
    static const std::string leadingBlocks = R"(SELECT b."noteId", b."orderKey", b."id", b."payloadData"
            FROM "PersistedStudyNote" AS n JOIN "PersistedStudyNoteBlock" AS b ON b."_pk" IN (
                SELECT "_pk" FROM "PersistedStudyNoteBlock" WHERE "scopeId" = ?1 AND "noteId" = n."id"
                ORDER BY "orderKey", "id" LIMIT 4)
            WHERE n."scopeId" = ?1)";

    QList<StudyNoteSummary> summaries;
    // Each note's latest change in stored microseconds, turned into an instant once per note.
    std::vector<std::int64_t> latest;
    std::vector<NoteSummaryWork> work;
    QHash<QUuid, qsizetype> placeOf;
    try {
        m_context.selectEach(noteColumns, {store::Value(scope)}, 6, [&](const store::SelectedRow &row) {
            const std::optional<QUuid> folderID = row.uuid(1);
            if (folder && *folder != folderID)
                return;
            StudyNoteSummary summary;
            summary.id = row.uuid(0).value_or(QUuid());
            summary.folderID = folderID;
            NoteSummaryWork &read = work.emplace_back();
            read.linkedDeckIdsData = presentNoteBytes(row, 2);
            read.tagsData = presentNoteBytes(row, 3);
            read.propertiesData = presentNoteBytes(row, 4);
            latest.push_back(row.integer(5).value_or(0));
            placeOf.insert(summary.id, summaries.size());
            summaries.append(std::move(summary));
        });
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    if (summaries.isEmpty())
        return {};
    const std::vector<std::int64_t> metadataAt = latest;

    std::vector<qsizetype> blockCounts(std::size_t(summaries.size()), 0);
    try {
        m_context.selectEach(blockFigures, {store::Value(scope)}, 3, [&](const store::SelectedRow &row) {
            const qsizetype place = placeOf.value(row.uuid(0).value_or(QUuid()), -1);
            if (place < 0)
                return;
            blockCounts[std::size_t(place)] = qsizetype(row.integer(1).value_or(0));
            latest[std::size_t(place)] = std::max(latest[std::size_t(place)], row.integer(2).value_or(0));
        });
        // A note's rows mostly come together, so the last note found is asked first.
        QUuid lastNote;
        qsizetype lastPlace = -1;
        m_context.selectEach(leadingBlocks, {store::Value(scope)}, 4, [&](const store::SelectedRow &row) {
            const QUuid noteID = row.uuid(0).value_or(QUuid());
            if (lastPlace < 0 || noteID != lastNote) {
                lastNote = noteID;
                lastPlace = placeOf.value(noteID, -1);
            }
            if (lastPlace >= 0)
                work[std::size_t(lastPlace)].leading.offer(row.bytes(1), row.uuid(2).value_or(QUuid()), 0, row.bytes(3));
        });
    } catch (const store::ObjectStoreError &) {
        // A failed read counts as no block rows.
        for (NoteSummaryWork &note : work)
            note.leading = LeadingNoteBlocks();
        blockCounts.assign(blockCounts.size(), 0);
        latest = metadataAt;
    }
    // Decoding the JSON columns and leading payloads is most of the work, and each note's is its own.
    if (work.size() >= kNotesDecodedTogether)
        QtConcurrent::blockingMap(work, [](NoteSummaryWork &note) { note.decode(); });
    else
        std::for_each(work.begin(), work.end(), [](NoteSummaryWork &note) { note.decode(); });
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        const auto place = std::size_t(i);
        NoteSummaryWork &decoded = work[place];
        summaries[i].title = std::move(decoded.title);
        summaries[i].preview = std::move(decoded.preview);
        summaries[i].linkedDeckIDs = std::move(decoded.linkedDeckIDs);
        summaries[i].tags = std::move(decoded.tags);
        summaries[i].properties = std::move(decoded.properties);
        summaries[i].blockCount = blockCounts[place];
        summaries[i].updatedAt = store::dateTimeFromInstant(store::Instant(std::chrono::microseconds(latest[place])));
    }
    sortStoredNoteSummaries(summaries);
    return summaries;
}

std::optional<StudyNote> LocalStudyNoteRepository::note(const QUuid &id) const
{
    const QString scope = m_scope.selectedScopeId();
    try {
        const NoteRow row = fetchNoteRow(scope, id);
        if (!row)
            return std::nullopt;
        LeadingNoteBlocks leading;
        for (const BlockRow &block : fetchBlockRows(scope, id))
            leading.offer(block.orderKey().toUtf8(), block.id(), block.record().id().row, block.payloadData());
        return toDomain(row, noteTitleOf(leading.cardBlocks()));
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
}

std::optional<StudyNoteDocument> LocalStudyNoteRepository::document(const QUuid &noteID) const
{
    const QString scope = m_scope.selectedScopeId();
    try {
        const NoteRow row = fetchNoteRow(scope, noteID);
        if (!row)
            return std::nullopt;
        QList<StudyNoteBlock> blocks;
        for (const BlockRow &block : fetchBlockRows(scope, noteID)) {
            if (std::optional<StudyNoteBlock> converted = toDomain(block))
                blocks.append(std::move(*converted));
        }
        std::sort(blocks.begin(), blocks.end(), &StudyNoteBlock::orderPrecedes);
        const QString title =
            StudyNoteTitle::fromFirstBlock(blocks.isEmpty() ? std::nullopt : std::optional(blocks.first().block));
        return StudyNoteDocument(toDomain(row, title), std::move(blocks));
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
}

void LocalStudyNoteRepository::createNote(const StudyNote &note)
{
    const QString scope = m_scope.selectedScopeId();
    stageThenCommit(m_context, m_with.hooks, [&] {
        if (fetchNoteRow(scope, note.id))
            return false;
        // Encoded first: a column that cannot be written fails the write before a row exists.
        const StudyNoteMetadataColumns columns = StudyNoteMetadataColumns::encode(note);
        m_context.insert(makeStudyNoteRow(m_context.schema(), scope, note, columns).record());
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::studyNote,
                                  .entityId = note.id,
                                  .parentId = note.folderID,
                                  .payload = ContentSyncMapper::studyNotePayload(note)});
        return true;
    });
}

void LocalStudyNoteRepository::saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &editBaseline)
{
    const QString scope = m_scope.selectedScopeId();
    bool saved = false;
    stageThenCommit(m_context, m_with.hooks, [&] {
        NoteRow row = fetchNoteRow(scope, note.id);
        if (!row)
            return false;
        StudyNote kept = note;
        kept.tags.clear();
        for (const StudyNoteTag &tag : note.tags)
            StudyNoteTag::appendUnique(tag, kept.tags);
        // Encoded first: a column that cannot be written fails the save and the stored values stay.
        const StudyNoteMetadataColumns columns = StudyNoteMetadataColumns::encode(kept);
        updateStudyNoteRow(row, note, columns);
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::studyNote,
                                  .entityId = note.id,
                                  .parentId = row.folderId(),
                                  .payload = ContentSyncMapper::studyNotePayload(toDomain(row, QString())),
                                  .editedFrom = editBaseline});
        saved = true;
        return true;
    });
    if (saved)
        StudyNoteStoreChanges::post({note.id}, m_context);
}

void LocalStudyNoteRepository::deleteNote(const QUuid &id)
{
    const QString scope = m_scope.selectedScopeId();
    bool deleted = false;
    stageThenCommit(m_context, m_with.hooks, [&] {
        const NoteRow row = fetchNoteRow(scope, id);
        if (!row)
            return false;
        if (m_with.outbox)
            m_with.outbox->stage(
                {.kind = SyncKind::studyNote, .entityId = id, .op = SyncOp::remove, .parentId = row.folderId()});
        for (const BlockRow &block : fetchBlockRows(scope, id)) {
            if (m_with.outbox)
                m_with.outbox->stage(
                    {.kind = SyncKind::studyNoteBlock, .entityId = block.id(), .op = SyncOp::remove, .parentId = id});
            m_context.remove(block.record());
        }
        m_context.remove(row.record());
        deleted = true;
        return true;
    });
    if (deleted)
        StudyNoteStoreChanges::post({id}, m_context);
}

namespace {

// Whether a stored key (its UTF-8 bytes) makes an edit renumber the note's keys, judged without
// making a text: its bytes are widened one for one, which keeps the alphabet's bytes as they are and
// turns every other byte into a character outside it, as decoding the text would.
bool noteBlockKeyRenumbers(QByteArrayView utf8)
{
    if (utf8.size() > LocalStudyNoteRepository::longestOrderKey)
        return true;
    std::array<char16_t, LocalStudyNoteRepository::longestOrderKey> widened{};
    std::transform(utf8.begin(), utf8.end(), widened.begin(), [](char byte) { return char16_t(static_cast<unsigned char>(byte)); });
    return !FractionalOrderKey::isValid(QStringView(widened.data(), utf8.size()));
}

bool noteBlockKeyRenumbers(const QString &key)
{
    return key.size() > LocalStudyNoteRepository::longestOrderKey || !FractionalOrderKey::isValid(key);
}

// The block an operation names.
QUuid noteBlockOperationID(const StudyNoteBlockOperation &operation)
{
    return std::visit(
        [](const auto &named) {
            if constexpr (std::is_same_v<std::decay_t<decltype(named)>, StudyNoteBlockOperation::Insert>)
                return named.block.id();
            else
                return named.id;
        },
        operation.value);
}

} // namespace

struct LocalStudyNoteRepository::BlockSlot {
    // A block's content as an edit has just written it: its payload is staged from this JSON form,
    // not from the row's bytes read back.
    struct Written {
        nlohmann::json json;
        // The block as the row reads back (a block of a kind this version cannot read, or whose
        // payload does not read, comes back as kept raw JSON with an id derived from it); none when
        // it does not read at all, and the row stages nothing.
        std::optional<CardBlock> readBack;

        static Written of(const CardBlock &block)
        {
            Written written{nlohmann::json(block), std::nullopt};
            try {
                written.readBack = written.json.get<CardBlock>();
            } catch (const std::exception &) {
            }
            return written;
        }
    };

    store::RecordId row;
    QUuid id;
    QString orderKey; // as the call has left it
    BlockRow record;  // invalid until the call changes the row
    std::optional<Written> written; // none: the content is as stored
};

QHash<QUuid, LocalStudyNoteRepository::BlockSlot>
LocalStudyNoteRepository::fetchBlockSlots(const QString &scope, const QUuid &noteID, const QSet<QUuid> *only,
                                          QSet<QUuid> *renumbering) const
{
    // Only the id and the key, which the index of a note's blocks holds: an edit renumbers by the keys
    // alone and loads just the rows it changes.
    static const std::string slotColumns = R"(SELECT "_pk", "id", "orderKey" FROM "PersistedStudyNoteBlock"
            WHERE "scopeId" = ?1 AND "noteId" = ?2)";
    const int entity = m_context.schema()->requireEntity(BlockRow::entityName).index;
    QHash<QUuid, BlockSlot> held;
    held.reserve(only ? only->size() : 256);
    m_context.selectEach(slotColumns, {store::Value(scope), store::Value(noteID)}, 3, [&](const store::SelectedRow &row) {
        const std::optional<QUuid> id = row.uuid(1);
        const std::optional<QByteArrayView> key = row.presentBytes(2);
        if (!id || !key)
            return;
        if (renumbering && noteBlockKeyRenumbers(*key))
            renumbering->insert(*id);
        if (!only || only->contains(*id))
            held.insert(*id, BlockSlot{{entity, row.integer(0).value_or(0)}, *id, QString::fromUtf8(*key), BlockRow(), {}});
    });
    return held;
}

LocalStudyNoteRepository::BlockRow &LocalStudyNoteRepository::loadedRow(BlockSlot &slot) const
{
    if (!slot.record)
        slot.record = BlockRow(m_context.record(slot.row));
    return slot.record;
}

QSet<QUuid> LocalStudyNoteRepository::rebalanceOrderKeys(std::vector<BlockSlot *> &rows) const
{
    std::sort(rows.begin(), rows.end(), [](const BlockSlot *lhs, const BlockSlot *rhs) {
        return noteBlockKeyPrecedes(lhs->orderKey.toUtf8(), lhs->id, rhs->orderKey.toUtf8(), rhs->id);
    });
    const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(qsizetype(rows.size()));
    QSet<QUuid> changed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString &key = keys[qsizetype(i)].rawValue();
        if (rows[i]->orderKey == key)
            continue;
        BlockRow &row = loadedRow(*rows[i]);
        if (!row)
            continue;
        row.setOrderKey(key);
        rows[i]->orderKey = key;
        changed.insert(rows[i]->id);
    }
    return changed;
}

void LocalStudyNoteRepository::stageBlockUpsert(const BlockSlot &slot)
{
    if (!m_with.outbox)
        return;
    const BlockRow &row = slot.record;
    // Content the call wrote is staged from its JSON form; a key that does not read stages nothing,
    // as the row read back would.
    if (slot.written && slot.written->readBack && FractionalOrderKey::isValid(row.orderKey())) {
        const BlockSlot::Written &written = *slot.written;
        if (const std::optional<QByteArray> payload = ContentSyncMapper::studyNoteBlockPayloadData(
                written.readBack->id, row.noteId(), row.orderKey(), written.json, row.updatedAt())) {
            const bool waitsForMedia = !written.readBack->kind.attachmentIDs().empty();
            m_with.outbox->stage({.kind = SyncKind::studyNoteBlock,
                                  .entityId = row.id(),
                                  .parentId = row.noteId(),
                                  .position = row.orderKey(),
                                  .deferredForMedia = waitsForMedia,
                                  .payloadData = *payload});
            return;
        }
    }
    // A row that does not read is saved without an outbox row.
    const std::optional<StudyNoteBlock> block = toDomain(row);
    if (!block)
        return;
    const bool waitsForMedia = !block->block.kind.attachmentIDs().empty();
    m_with.outbox->stage({.kind = SyncKind::studyNoteBlock,
                          .entityId = row.id(),
                          .parentId = row.noteId(),
                          .position = row.orderKey(),
                          .payload = ContentSyncMapper::studyNoteBlockPayload(*block),
                          .deferredForMedia = waitsForMedia});
}

void LocalStudyNoteRepository::applyBlockOperations(const QList<StudyNoteBlockOperation> &operations,
                                                    const QUuid &noteID)
{
    if (operations.isEmpty())
        return;
    const QString scope = m_scope.selectedScopeId();
    bool applied = false;
    stageThenCommit(m_context, m_with.hooks, [&] {
        const NoteRow note = fetchNoteRow(scope, noteID);
        if (!note)
            return false;
        // Only the named blocks' rows are held; the others' keys are only checked, and read again
        // should the note need renumbering.
        QSet<QUuid> named;
        for (const StudyNoteBlockOperation &operation : operations)
            named.insert(noteBlockOperationID(operation));
        QSet<QUuid> storedToRenumber;
        QHash<QUuid, BlockSlot> rows;
        try {
            rows = fetchBlockSlots(scope, noteID, &named, &storedToRenumber);
        } catch (const store::ObjectStoreError &) {
            // A failed read counts as no rows: inserts still go in, other edits find nothing.
            storedToRenumber.clear();
        }
        // The slot of a block id the note holds, its row loaded; none for any other id.
        const auto heldRow = [&](const QUuid &id) -> BlockSlot * {
            const auto found = rows.find(id);
            if (found == rows.end())
                return nullptr;
            if (!loadedRow(*found)) {
                // Gone since the keys were read: the note no longer holds it.
                rows.erase(found);
                return nullptr;
            }
            return &*found;
        };
        QSet<QUuid> touched;
        for (const StudyNoteBlockOperation &operation : operations) {
            if (const auto *insert = std::get_if<StudyNoteBlockOperation::Insert>(&operation.value)) {
                const StudyNoteBlock &block = insert->block;
                BlockSlot::Written written = BlockSlot::Written::of(block.block);
                const EncodedStudyNoteBlock encoded = EncodedStudyNoteBlock::encode(written.json);
                if (BlockSlot *slot = heldRow(block.id())) {
                    store::RecordWriteGroup writes(slot->record.record());
                    applyContent(slot->record, encoded, block.updatedAt);
                    slot->record.setOrderKey(block.orderKey.rawValue());
                    writes.write();
                    slot->orderKey = block.orderKey.rawValue();
                    slot->written = std::move(written);
                } else {
                    // Under the call's note, whatever the block says.
                    BlockRow row = makeStudyNoteBlockRow(m_context.schema(), scope, block.id(), noteID,
                                                         block.orderKey.rawValue(), encoded, block.updatedAt);
                    row.setNote(note);
                    m_context.insert(row.record());
                    rows.insert(block.id(), BlockSlot{row.record().id(), block.id(), block.orderKey.rawValue(), row,
                                                      std::move(written)});
                }
                touched.insert(block.id());
            } else if (const auto *update = std::get_if<StudyNoteBlockOperation::Update>(&operation.value)) {
                if (BlockSlot *slot = heldRow(update->id)) {
                    BlockSlot::Written written = BlockSlot::Written::of(update->block);
                    applyContent(slot->record, EncodedStudyNoteBlock::encode(written.json), update->updatedAt);
                    slot->written = std::move(written);
                    touched.insert(update->id);
                }
            } else if (const auto *move = std::get_if<StudyNoteBlockOperation::Move>(&operation.value)) {
                if (BlockSlot *slot = heldRow(move->id)) {
                    store::RecordWriteGroup writes(slot->record.record());
                    slot->record.setOrderKey(move->orderKey.rawValue());
                    slot->record.setUpdatedAt(move->updatedAt);
                    writes.write();
                    slot->orderKey = move->orderKey.rawValue();
                    touched.insert(move->id);
                }
            } else if (const auto *remove = std::get_if<StudyNoteBlockOperation::Delete>(&operation.value)) {
                if (const auto found = rows.find(remove->id); found != rows.end()) {
                    if (found->record)
                        m_context.remove(found->record.record());
                    else
                        m_context.remove(found->row);
                    rows.erase(found);
                    touched.remove(remove->id);
                    if (m_with.outbox)
                        m_with.outbox->stage({.kind = SyncKind::studyNoteBlock,
                                              .entityId = remove->id,
                                              .op = SyncOp::remove,
                                              .parentId = noteID});
                }
            }
        }
        // Renumbered when a key the call leaves, its own or a stored one it did not touch, is too long
        // or no key.
        bool renumber = std::any_of(rows.cbegin(), rows.cend(),
                                    [](const BlockSlot &row) { return noteBlockKeyRenumbers(row.orderKey); });
        for (const QUuid &id : std::as_const(storedToRenumber))
            renumber = renumber || !named.contains(id);
        if (renumber) {
            bool complete = true;
            try {
                // The rows as the call has left them, the held ones as held.
                QHash<QUuid, BlockSlot> all = fetchBlockSlots(scope, noteID);
                for (auto slot = all.begin(); slot != all.end(); ++slot) {
                    if (!rows.contains(slot.key()))
                        rows.insert(slot.key(), std::move(*slot));
                }
            } catch (const store::ObjectStoreError &) {
                // Renumbering some rows only could give two blocks one key: the next edit renumbers.
                complete = false;
            }
            if (complete) {
                std::vector<BlockSlot *> left;
                left.reserve(std::size_t(rows.size()));
                for (BlockSlot &row : rows)
                    left.push_back(&row);
                touched.unite(rebalanceOrderKeys(left));
            }
        }
        // After every delete of the call, each touched block once, in its final state, their outbox
        // rows read ahead together.
        std::vector<StoredContentOutbox::EntityKey> staging;
        for (const QUuid &id : std::as_const(touched)) {
            if (rows.contains(id))
                staging.emplace_back(SyncKind::studyNoteBlock, id);
        }
        const auto stageTouched = [&] {
            for (const auto &[kind, id] : staging)
                stageBlockUpsert(*rows.find(id));
        };
        if (m_with.outbox && staging.size() > 1)
            m_with.outbox->withPrefetched(staging, stageTouched);
        else
            stageTouched();
        applied = true;
        return true;
    });
    if (applied)
        StudyNoteStoreChanges::post({noteID}, m_context);
}

std::optional<SyncEditBaseline> LocalStudyNoteRepository::editBaseline(const QUuid &noteID) const
{
    if (!m_with.outbox)
        return std::nullopt;
    try {
        if (!fetchNoteRow(m_scope.selectedScopeId(), noteID))
            return std::nullopt;
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
    // Only a revision the server gave (1 or more) is the edit's starting point.
    SyncEditBaseline baseline;
    if (const auto revision = m_with.outbox->baseRevision(SyncKind::studyNote, noteID); revision && *revision >= 1)
        baseline.setRevision(*revision, SyncKind::studyNote, noteID);
    return baseline;
}

std::shared_ptr<StudyNoteChangeObservation> LocalStudyNoteRepository::observeChanges(const QUuid &noteID,
                                                                                   std::function<void()> handler)
{
    return StudyNoteStoreChanges::observe(m_context, noteID, std::move(handler));
}

} // namespace tavrel
