/*
 * Builds the payloads of folders, decks, cards, notes, activity events and the daily goal, and
 * finds or rewrites the attachment references inside payloads. Folder, deck and goal payloads are
 * put together as JSONValue directly; the others start from a record whose JSON tree goes through
 * checkedPayloadTree. Cards and notes can also be encoded straight to bytes, from the same records
 * as their JSONValue forms, so both ways carry the same members. What counts as a reference is
 * decided in three places, for trees, for collecting and for remapping, and these must change
 * together.
 */
#include "Sync/Protocol/ContentSyncMapper.h"

#include "CardContent/JSONValueCoding.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/ReleaseDomain.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"
#include "Sync/Protocol/ContentSyncMapperCoding.h"
#include "Sync/Protocol/StudyContentSyncPayloads.h"
#include "Sync/Protocol/SyncJSON.h"

#include <algorithm>

namespace tavrel::ContentSyncMapper {

// Since this never returns, a builder can end its catch block with it and needs no result after
// it. The text reads like "folder payload: the archive instant is invalid".
void refusePayload(const char *what, const std::string &reason)
{
    throw EncodingError(EncodingError::Kind::invalidValue, std::string(what) + " payload: " + reason);
}

// The encoded bytes are thrown away: the call only proves that the sync coder can write the tree,
// so a bad value fails here, with the payload's name, and not later when the change is encoded.
// fromJSON then refuses nesting that is too deep. Either failure leaves as the same EncodingError.
JSONValue checkedPayloadTree(const nlohmann::json &tree, const char *what)
{
    try {
        (void)SyncJSON::encoder().encode(tree);
        return JSONValue::fromJSON(tree);
    } catch (const Error &failure) {
        refusePayload(what, failure.what());
    }
}

namespace {

bool isImageReferenceType(const nlohmann::json &type)
{
    return type.is_string() && type.get_ref<const std::string &>() == "imageReference";
}

// The type test has to come first, because get_ref throws when the value is not a string.
bool namesUuid(const nlohmann::json &text)
{
    return text.is_string() && parseUuidText(std::string_view(text.get_ref<const std::string &>()));
}

// As attachmentIDs finds references in the payload's JSON value, on the tree the bytes are written from.
bool treeNamesAttachment(const nlohmann::json &tree)
{
    // Answers only whether there is a reference, so it stops at the first one, where
    // collectAttachmentIDs walks on to gather them all. If the two rules drift apart, a change
    // would be staged with a wrong `namesAttachments`.
    if (tree.is_array())
        return std::any_of(tree.cbegin(), tree.cend(), [](const nlohmann::json &element) {
            return treeNamesAttachment(element);
        });
    if (!tree.is_object())
        return false;
    // An imageReference whose value is no UUID does not settle the answer; the object's members
    // are still searched below.
    if (const auto type = tree.find("type"); type != tree.end() && isImageReferenceType(*type))
        if (const auto value = tree.find("value"); value != tree.end() && namesUuid(*value))
            return true;
    for (auto member = tree.cbegin(); member != tree.cend(); ++member) {
        if (member.key() == "attachmentID" && namesUuid(*member))
            return true;
        if (treeNamesAttachment(*member))
            return true;
    }
    return false;
}

// The record's bytes as the sync coder writes them; EncodingError when it cannot.
template <typename T>
EncodedPayload syncEncodedPayload(const T &record, const char *what)
{
    // One tree serves both the bytes and the attachment search, so the two cannot disagree about
    // the content. Encoding comes first in the braces, so a record the coder refuses is never
    // searched.
    const nlohmann::json tree = record;
    try {
        return {QByteArray::fromStdString(SyncJSON::encoder().encode(tree)), treeNamesAttachment(tree)};
    } catch (const Error &failure) {
        refusePayload(what, failure.what());
    }
}

// Shared by cardPayload and encodedCardPayload. The card's document is not copied, since it
// travels in the note; a new member of the card record has to be filled in here to reach either
// form.
Card cardRecordOf(const Flashcard &card)
{
    Card record;
    record.id = card.id;
    record.noteID = card.noteID;
    record.deckID = card.deckId;
    record.templateOrdinal = card.templateOrdinal;
    record.direction = card.direction;
    record.cardType = card.type;
    record.tags.assign(card.tags.cbegin(), card.tags.cend());
    record.options.assign(card.options.cbegin(), card.options.cend());
    return record;
}

// Takes noteDocument() and not the card's own document, so that a forward and a reverse card of
// one note give the same orientation.
Note noteRecordForCard(const Flashcard &card)
{
    Note record;
    record.id = card.noteID;
    record.deckID = card.deckId;
    record.noteType = rawValue(card.type);
    record.document = card.noteDocument();
    return record;
}

// Folder and deck payloads never pass checkedPayloadTree, so their free text is checked here, one
// member at a time. Without this, text that is not UTF-8 encodable would go into the payload
// unnoticed.
JSONValue payloadText(const QString &text, const char *what, const char *key)
{
    try {
        requireEncodableText(text, key);
    } catch (const Error &failure) {
        refusePayload(what, failure.what());
    }
    return JSONValue::string(text);
}

// Dividing by 1000.0 keeps the milliseconds as a fraction: 1500 ms becomes 1.5.
// payloadArchiveInstant reverses this by multiplying and rounding.
JSONValue archiveSeconds(const QDateTime &at, const char *what)
{
    if (!at.isValid())
        refusePayload(what, "the archive instant is invalid");
    return JSONValue::number(double(at.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace

JSONValue activityEventPayload(const ActivityEvent &event)
{
    // An invalid date has no instant text.
    if (!event.date.isValid())
        refusePayload("activityEvent", "the date is invalid");
    return payload(ActivityEventSyncPayload(event), "activityEvent");
}

JSONValue folderPayload(const Folder &folder)
{
    constexpr const char *what = "folder";
    JSONValue::Object members{{QStringLiteral("name"), payloadText(folder.name, what, "name")},
                              {QStringLiteral("symbolName"), payloadText(folder.symbolName, what, "symbolName")},
                              {QStringLiteral("accent"), JSONValue::string(rawValue(folder.accent))}};
    // The key is left out, not written as null, for a folder that is not archived; the reader
    // takes a missing key as not archived.
    if (folder.archivedAt)
        members.insert_or_assign(QStringLiteral("archivedAt"), archiveSeconds(*folder.archivedAt, what));
    return JSONValue::object(std::move(members));
}

JSONValue deckPayload(const Deck &deck)
{
    constexpr const char *what = "deck";
    // The algorithm and its version go out, but nothing of the deck's review progress; decodeDeck
    // reads the same two keys back.
    JSONValue::Object scheduler{
        {QStringLiteral("algorithmID"), JSONValue::string(rawValue(deck.scheduler.algorithmID))},
        {QStringLiteral("algorithmVersion"), JSONValue::integer(deck.scheduler.algorithmVersion)}};
    JSONValue::Object members{{QStringLiteral("title"), payloadText(deck.title, what, "title")},
                              {QStringLiteral("subtitle"), payloadText(deck.subtitle, what, "subtitle")},
                              {QStringLiteral("symbolName"), payloadText(deck.symbolName, what, "symbolName")},
                              {QStringLiteral("accent"), JSONValue::string(rawValue(deck.accent))},
                              {QStringLiteral("domainContractVersion"), JSONValue::integer(1)},
                              {QStringLiteral("scheduler"), JSONValue::object(std::move(scheduler))}};
    if (deck.archivedAt)
        members.insert_or_assign(QStringLiteral("archivedAt"), archiveSeconds(*deck.archivedAt, what));
    return JSONValue::object(std::move(members));
}

JSONValue cardPayload(const Flashcard &card)
{
    return payload(cardRecordOf(card), "card");
}

EncodedPayload encodedCardPayload(const Flashcard &card)
{
    return syncEncodedPayload(cardRecordOf(card), "card");
}

JSONValue notePayload(const QUuid &noteID, const QUuid &deckID, const QString &noteType,
                      const CardContentDocument &document)
{
    Note record;
    record.id = noteID;
    record.deckID = deckID;
    record.noteType = noteType;
    record.document = document;
    return payload(record, "note");
}

JSONValue notePayloadForCard(const Flashcard &card)
{
    return payload(noteRecordForCard(card), "note");
}

EncodedPayload encodedNotePayloadForCard(const Flashcard &card)
{
    return syncEncodedPayload(noteRecordForCard(card), "note");
}

JSONValue dailyGoalPayload(std::int64_t target)
{
    return JSONValue::object({{QStringLiteral("dailyGoal"), JSONValue::integer(target)}});
}

namespace {

// Takes a pointer so that the result of member() can be passed on unchecked: a missing member, a
// value that is not text and text that is no UUID all give none.
std::optional<QUuid> referencedUuid(const JSONValue *text)
{
    if (!text)
        return std::nullopt;
    const std::optional<QString> value = text->stringValue();
    return value ? parseUuidText(QStringView(*value)) : std::nullopt;
}

bool isImageReference(const JSONValue &object)
{
    const JSONValue *type = object.member(QStringLiteral("type"));
    return type && type->stringValue() == QStringLiteral("imageReference");
}

} // namespace

// Arrays only pass the search on to their elements; an object is tested for its own references
// first and then searched member by member, so a reference nested inside another image object is
// found too. Scalars end the recursion. As `into` is a set, an image used twice counts once.
void collectAttachmentIDs(const JSONValue &value, QSet<QUuid> &into)
{
    if (const auto *elements = value.arrayValue()) {
        for (const JSONValue &element : *elements)
            collectAttachmentIDs(element, into);
        return;
    }
    const auto *members = value.objectValue();
    if (!members)
        return;
    if (const auto id = referencedUuid(value.member(QStringLiteral("attachmentID"))))
        into.insert(*id);
    if (isImageReference(value))
        if (const auto id = referencedUuid(value.member(QStringLiteral("value"))))
            into.insert(*id);
    for (const auto &[key, member] : *members)
        collectAttachmentIDs(member, into);
}

QSet<QUuid> attachmentIDs(const std::optional<JSONValue> &payload)
{
    QSet<QUuid> found;
    if (payload)
        collectAttachmentIDs(*payload, found);
    return found;
}

// Builds a new value and leaves `payload` untouched. With a mapping of A to B, {"attachmentID":
// "A"} comes back holding B's upper-case text, while an identifier that is not a key of the
// mapping keeps its original spelling.
JSONValue remapAttachmentIDs(const JSONValue &payload, const QHash<QUuid, QUuid> &mapping)
{
    if (const auto *elements = payload.arrayValue()) {
        JSONValue::Array rewritten;
        rewritten.reserve(elements->size());
        for (const JSONValue &element : *elements)
            rewritten.push_back(remapAttachmentIDs(element, mapping));
        return JSONValue::array(std::move(rewritten));
    }
    const auto *members = payload.objectValue();
    if (!members)
        return payload;
    const bool imageReference = isImageReference(payload);
    JSONValue::Object rewritten;
    rewritten.reserve(members->size());
    for (const auto &[key, member] : *members) {
        // "value" counts only inside an imageReference object, so a UUID that merely stands as the
        // text of another block is not rewritten.
        const bool holdsReference = key == u"attachmentID" || (imageReference && key == u"value");
        if (holdsReference) {
            // A member in a reference position that is no UUID, or is not mapped, falls through to
            // the recursive call: text is copied as it is, and an object or array there is still
            // searched.
            if (const auto id = referencedUuid(&member); id && mapping.contains(*id)) {
                rewritten.emplace_hint(rewritten.end(), key, JSONValue::string(uuidUpperText(mapping.value(*id))));
                continue;
            }
        }
        // Keys are taken over unchanged in the source's order, so each new one belongs at the end,
        // which is what the hint says.
        rewritten.emplace_hint(rewritten.end(), key, remapAttachmentIDs(member, mapping));
    }
    return JSONValue::object(std::move(rewritten));
}

} // namespace tavrel::ContentSyncMapper
