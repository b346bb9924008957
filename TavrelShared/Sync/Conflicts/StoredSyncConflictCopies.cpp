// Keeping both versions of a conflicting item: before the cloud's version is applied, this device's
// version becomes a new item under a new id in the selected scope, staged as an upsert so that it
// reaches the cloud as an item of its own; the kinds without a copy of their own keep this device's
// version in a recovery copy row. Nothing here saves: the copy becomes durable with the resolution's
// one save, or goes with its rollback.
#include "Sync/Conflicts/StoredSyncConflictStore.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Uuid.h"
#include "Library/LibraryEntities.h"
#include "Media/MediaOwner.h"
#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteRecords.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Sync/Journal/StoredIncomingAppliers.h"
#include "Sync/Journal/StoredIncomingJournal.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Scope/StoredSyncScope.h"

#include <QSet>

namespace tavrel {

using namespace persistence;

namespace {

// " — Local copy": a space, U+2014, a space.
const QString &conflictCopySuffix()
{
    static const QString suffix = QStringLiteral(" \u2014 Local copy");
    return suffix;
}

// The payload references at least one image.
bool conflictCopyNamesAttachments(const JSONValue &payload)
{
    return !ContentSyncMapper::attachmentIDs(payload).isEmpty();
}

// The key a copied block takes among its note's blocks: the given one, or when a sibling holds it
// already, a key between that sibling and the next, so that no two blocks of one note share a key.
FractionalOrderKey conflictCopyBlockKey(const std::vector<PersistedStudyNoteBlock> &siblings,
                                        const FractionalOrderKey &given)
{
    bool held = false;
    std::optional<FractionalOrderKey> next;
    for (const PersistedStudyNoteBlock &sibling : siblings) {
        const std::optional<FractionalOrderKey> key = FractionalOrderKey::validating(sibling.orderKey());
        if (!key)
            continue;
        if (*key == given)
            held = true;
        else if (given < *key && (!next || *key < *next))
            next = key;
    }
    return held ? FractionalOrderKey::between(given, next) : given;
}

} // namespace

void StoredSyncConflictStore::copyFolder(const SyncLocalMutationSnapshot &local)
{
    const QUuid id = QUuid::createUuid();
    Folder folder = ContentSyncMapper::decodeFolder(id, local.parentID, local.payload);
    folder.name += conflictCopySuffix();
    folder.decks.clear();
    const std::int64_t order = StoredIncomingAppliers::orderFromPosition(local.position);
    // Written before the row exists: a folder without a JSON form is refused whole.
    JSONValue payload = ContentSyncMapper::folderPayload(folder);

    // The accent goes in as its stored raw value ("teal" for aqua), as every folder writer stores it.
    m_context.insert(makeFolderRow(m_context.schema(), selectedScope(), folder, order).record());

    m_outbox.stage({.kind = SyncKind::folder,
                    .entityId = id,
                    .parentId = folder.parentFolderId,
                    .position = QString::number(order),
                    .payload = std::move(payload)});
}

QUuid StoredSyncConflictStore::copyDeck(const SyncLocalMutationSnapshot &local)
{
    const QUuid id = QUuid::createUuid();
    Deck deck = ContentSyncMapper::decodeDeck(id, local.parentID, local.payload);
    deck.title += conflictCopySuffix();
    deck.cards.clear();
    deck.precomputedStats.reset();
    const std::int64_t order = StoredIncomingAppliers::orderFromPosition(local.position);
    JSONValue payload = ContentSyncMapper::deckPayload(deck);

    // Contract version 1 with the scheduler, or the repair at open would reset it.
    auto row = makeDeckRow(m_context.schema(), selectedScope(), deck, order);
    m_context.insert(row.record());
    // Linked like every stored deck.
    if (const PersistedFolder folder = deck.folderId ? m_journal.appliers().folderRow(*deck.folderId) : PersistedFolder())
        row.setFolder(folder);

    m_outbox.stage({.kind = SyncKind::deck,
                    .entityId = id,
                    .parentId = deck.folderId,
                    .position = QString::number(order),
                    .payload = std::move(payload)});
    return id;
}

void StoredSyncConflictStore::moveDeckCardsToCopy(const QUuid &deckID, const QUuid &copyID)
{
    // The cloud deletes the deck, and keeping both keeps what it still holds here: the cards its
    // deletion did not take (those it named are gone already), with their card notes. Left in the
    // original they would go with it.
    const QString scope = selectedScope();
    const PersistedDeck copy = m_journal.appliers().deckRow(copyID);
    std::vector<PersistedFlashcard> cards = fetchAll<PersistedFlashcard>(
        m_context, where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope)
                       && where<PersistedFlashcard>(PersistedFlashcard::Property::deckId, deckID));
    std::vector<QUuid> noteIDs;
    QSet<QUuid> seenNotes;
    for (PersistedFlashcard &card : cards) {
        card.setDeckId(copyID);
        card.setDeck(copy);
        if (const std::optional<QUuid> note = card.noteId(); note && !seenNotes.contains(*note)) {
            seenNotes.insert(*note);
            noteIDs.push_back(*note);
        }
    }
    for (const QUuid &noteID : noteIDs) {
        PersistedNote note = m_journal.appliers().noteRow(noteID);
        if (!note || note.deckId() != deckID)
            continue;
        const std::optional<CardContentDocument> document = decodeNoteDocument(note.documentData());
        if (!document)
            throw SyncError::decoding("a card note of the deleted deck does not read");
        note.setDeckId(copyID);
        JSONValue payload = ContentSyncMapper::notePayload(noteID, copyID, StoredSyncScope::cardTypeOfNote(note, scope), *document);
        const bool withImages = !ContentSyncMapper::attachmentIDs(payload).isEmpty();
        m_outbox.stage({.kind = SyncKind::note,
                        .entityId = noteID,
                        .parentId = copyID,
                        .payload = std::move(payload),
                        .deferredForMedia = withImages});
    }
    for (const PersistedFlashcard &card : cards)
        m_outbox.stage({.kind = SyncKind::card,
                        .entityId = card.id(),
                        .parentId = copyID,
                        .position = QString::number(card.order()),
                        .payload = ContentSyncMapper::cardPayload(toDomain(card))});
}

void StoredSyncConflictStore::copyNote(const SyncLocalMutationSnapshot &local)
{
    const JSONValue *documentMember = local.payload ? local.payload->member(QStringLiteral("document")) : nullptr;
    if (!documentMember)
        throw SyncError::decoding("the note's local version has no document");
    CardContentDocument document;
    try {
        const JSONValue localized = m_journal.incomingMedia().mapAttachmentIDsToLocal(*documentMember);
        document = SyncJSON::decoder().value<CardContentDocument>(localized.toJSON());
    } catch (const DecodingError &) {
        throw SyncError::decoding("the note's local document does not read");
    }
    if (!local.parentID)
        throw SyncError::decoding("the note's local version has no deck");
    const QUuid deckID = *local.parentID;

    const QUuid id = QUuid::createUuid();
    const QString scope = selectedScope();
    std::vector<PersistedFlashcard> cards;
    try {
        cards = fetchAll<PersistedFlashcard>(m_context, cardsOfNotePredicate(scope, local.entityID));
    } catch (const store::ObjectStoreError &) {
        cards.clear();
    }

    // Encoded before the row exists: a document that cannot be written is refused, never stored empty.
    const QByteArray documentData = encodeNoteDocument(document, CardDirection::forward);
    QString noteType = QStringLiteral("basic");
    if (const JSONValue *given = local.payload->member(QStringLiteral("noteType")); given && given->stringValue())
        noteType = *given->stringValue();
    else if (!cards.empty())
        noteType = rawValue(readCardType(cards.front().typeRaw()));
    JSONValue payload = ContentSyncMapper::notePayload(id, deckID, noteType, document);
    const bool withImages = conflictCopyNamesAttachments(payload);

    m_context.insert(initNote(m_context.schema(), scope, id, deckID, documentData).record());
    m_outbox.stage({.kind = SyncKind::note,
                    .entityId = id,
                    .parentId = deckID,
                    .payload = payload,
                    .deferredForMedia = withImages});
    // Card images are owned by their note: the copy's note owns them too.
    m_journal.appliers().stageMedia(payload, MediaOwner::card(id));

    for (const PersistedFlashcard &card : cards)
        copyCardRow(card, id, document, deckID);
}

void StoredSyncConflictStore::copyCard(const SyncLocalMutationSnapshot &local)
{
    PersistedFlashcard card;
    try {
        card = fetchFirst<PersistedFlashcard>(m_context, cardByIDPredicate(selectedScope(), local.entityID));
    } catch (const store::ObjectStoreError &) {
        throw SyncError::decoding("the card could not be read");
    }
    if (!card)
        throw SyncError::decoding("the card is not on this device");
    const PersistedNote note = card.note();
    if (!note)
        throw SyncError::decoding("the card has no note");
    const CardContentDocument document = decodeNoteDocument(note.documentData())
                                             .value_or(CardContentDocument::fromLegacySides(
                                                 CardSide::withText(QString()), CardSide::withText(QString())));
    // A second card of the same note, in the same deck.
    copyCardRow(card, note.id(), document, card.deckId());
}

void StoredSyncConflictStore::copyCardRow(const PersistedFlashcard &source, const QUuid &noteID,
                                          const CardContentDocument &document, const QUuid &deckID)
{
    const PersistedDeck deck = deckRow(deckID);
    if (!deck)
        throw SyncError::decoding("the card's deck is not on this device");
    const PersistedNote note = noteRow(noteID);

    // Type, direction, tags, options and template ordinal as the stored card reads them; nothing of
    // its learning comes along: a new identity, a new memory unit and the initial review state.
    const Flashcard stored = toDomain(source);
    const Flashcard card = Flashcard::make(QUuid::createUuid(), deckID, noteID, stored.templateOrdinal, stored.direction,
                                           stored.tags, QUuid::createUuid(), stored.type,
                                           document.oriented(stored.direction), stored.options,
                                           ReviewState::newState(), std::nullopt);
    const std::int64_t order = source.order();
    JSONValue payload = ContentSyncMapper::cardPayload(card);

    const QString scope = selectedScope();
    auto row = initFlashcard(m_context.schema(), card, order, scope);
    auto state = initReviewState(m_context.schema(), card.reviewState, scope);
    row.setReviewState(state);
    // Linking the stored deck inserts the card, and its review state with it.
    row.setDeck(deck);
    m_context.insert(row.record());
    if (note)
        row.setNote(note);

    m_outbox.stage({.kind = SyncKind::card,
                    .entityId = card.id,
                    .parentId = deckID,
                    .position = QString::number(order),
                    .payload = std::move(payload)});
}

void StoredSyncConflictStore::copyStudyNote(const SyncLocalMutationSnapshot &local)
{
    const std::optional<StudyNoteSyncPayload> decoded = ContentSyncMapper::decodeStudyNote(local.payload);
    if (!decoded)
        throw SyncError::decoding("the study note's local version does not read");
    StudyNote note;
    note.id = QUuid::createUuid();
    note.title = QString();
    note.folderID = local.parentID ? local.parentID : decoded->folderID;
    note.linkedDeckIDs = decoded->linkedDeckIDs;
    note.tags = decoded->tags;
    note.properties = decoded->properties;
    note.createdAt = decoded->createdAt;
    note.metadataUpdatedAt = m_now();

    // Encoded first: a column that cannot be written fails the copy before a row exists.
    const StudyNoteMetadataColumns columns = StudyNoteMetadataColumns::encode(note);
    JSONValue payload = ContentSyncMapper::studyNotePayload(note);
    m_context.insert(makeStudyNoteRow(m_context.schema(), selectedScope(), note, columns).record());
    m_outbox.stage(
        {.kind = SyncKind::studyNote, .entityId = note.id, .parentId = note.folderID, .payload = std::move(payload)});

    for (const PersistedStudyNoteBlock &blockRow : studyNoteBlockRows(local.entityID)) {
        // A block that no longer reads is left out, as the note shows it.
        if (const std::optional<StudyNoteBlock> block = toDomain(blockRow))
            insertCopiedStudyNoteBlock(*block, note.id, blockRow.orderKey());
    }
}

void StoredSyncConflictStore::copyStudyNoteBlock(const SyncLocalMutationSnapshot &local)
{
    std::optional<JSONValue> payload = local.payload;
    if (payload)
        payload = m_journal.incomingMedia().mapAttachmentIDsToLocal(*payload);
    const std::optional<StudyNoteBlockSyncPayload> decoded = ContentSyncMapper::decodeStudyNoteBlock(payload);
    if (!decoded)
        throw SyncError::decoding("the block's local version does not read");
    const std::optional<StudyNoteBlock> block = decoded->makeBlock();
    if (!block)
        throw SyncError::decoding("the block's local version has no valid order key");
    const QUuid noteID = local.parentID.value_or(decoded->noteID);
    const QString orderKey = local.position.isEmpty() ? decoded->orderKey : local.position;
    // A further block of the same study note.
    insertCopiedStudyNoteBlock(*block, noteID, orderKey);
}

void StoredSyncConflictStore::insertCopiedStudyNoteBlock(const StudyNoteBlock &block, const QUuid &noteID,
                                                         const QString &orderKey)
{
    const std::optional<FractionalOrderKey> given = FractionalOrderKey::validating(orderKey);
    if (!given)
        throw SyncError::decoding("the block's order key is not valid");
    const QUuid id = QUuid::createUuid();
    CardBlock content = block.block;
    content.id = id;
    // Encoded first: a block without a stored form is the copy's failure, with nothing inserted.
    const EncodedStudyNoteBlock encoded = EncodedStudyNoteBlock::encode(content);
    const FractionalOrderKey key = conflictCopyBlockKey(studyNoteBlockRows(noteID), *given);

    const QString scope = selectedScope();
    auto row = makeStudyNoteBlockRow(m_context.schema(), scope, id, noteID, key.rawValue(), encoded, m_now());
    m_context.insert(row.record());
    // Linked to its note when that is here, as the other block writers link theirs.
    if (const PersistedStudyNote owner = m_journal.appliers().studyNoteRow(noteID))
        row.setNote(owner);

    const std::optional<StudyNoteBlock> copied = toDomain(row);
    if (!copied)
        throw SyncError::decoding("the copied block does not read back");
    JSONValue payload = ContentSyncMapper::studyNoteBlockPayload(*copied);
    const bool withImages = conflictCopyNamesAttachments(payload);
    m_outbox.stage({.kind = SyncKind::studyNoteBlock,
                    .entityId = id,
                    .parentId = noteID,
                    .position = key.rawValue(),
                    .payload = payload,
                    .deferredForMedia = withImages});
    m_journal.appliers().stageMedia(payload, MediaOwner::studyNote(noteID));
}

void StoredSyncConflictStore::copyCalendarItem(const SyncLocalMutationSnapshot &local, const QString &kind)
{
    const JSONValue::Object *members = local.payload ? local.payload->objectValue() : nullptr;
    if (!members)
        throw SyncError::decoding("the calendar entry's local version is not an object");
    const QUuid id = QUuid::createUuid();
    JSONValue::Object rewritten = *members;
    rewritten.insert_or_assign(QStringLiteral("id"), JSONValue::string(uuidUpperText(id)));
    JSONValue payload = JSONValue::object(std::move(rewritten));

    const QString scope = selectedScope();
    const QDateTime now = m_now();
    const auto schema = m_context.schema();
    std::optional<QUuid> parentID;
    SyncKind syncKind = SyncKind::calendarEvent;
    if (kind == u"calendarEvent") {
        const auto event = ContentSyncMapper::decodeCalendarEvent(payload);
        if (!event)
            throw SyncError::decoding("the calendar event's local version does not read");
        m_context.insert(initPersonalCalendarEvent(schema, *event, now, scope).record());
    } else if (kind == u"classSchedule") {
        const auto schedule = ContentSyncMapper::decodeClassSchedule(payload);
        if (!schedule)
            throw SyncError::decoding("the class schedule's local version does not read");
        m_context.insert(initClassSchedule(schema, *schedule, now, scope).record());
        syncKind = SyncKind::classSchedule;
    } else {
        const auto exception = ContentSyncMapper::decodeClassScheduleException(payload);
        if (!exception)
            throw SyncError::decoding("the schedule exception's local version does not read");
        m_context.insert(initClassScheduleException(schema, *exception, now, scope).record());
        syncKind = SyncKind::classScheduleException;
        parentID = exception->scheduleID;
    }
    m_outbox.stage({.kind = syncKind, .entityId = id, .parentId = parentID, .payload = std::move(payload)});
}

void StoredSyncConflictStore::keepRecoveryCopy(const SyncLocalMutationSnapshot &local, const QString &kind)
{
    const std::optional<QByteArray> payloadData = storedPayloadData(local.payload);
    // Nothing is staged: the cloud's version is applied, and this device's survives in this row alone.
    m_context.insert(initSyncRecoveryCopy(m_context.schema(), QUuid::createUuid(), selectedScope(), kind,
                                          local.entityID, payloadData, m_now())
                         .record());
}

} // namespace tavrel
