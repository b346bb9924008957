#include "Sync/Protocol/ContentSyncMapper.h"

#include "CardContent/JSONValueCoding.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/Rfc3339.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/ReleaseDomain.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"
#include "Sync/Protocol/SyncJSON.h"

#include <algorithm>

namespace tavrel::ContentSyncMapper {

namespace {

// As rawAttachmentIDs finds them in the payload's JSON value: an "attachmentID" member holding a
// UUID's text, at any depth.
bool treeNamesAttachment(const nlohmann::json &tree)
{
    if (tree.is_array())
        return std::any_of(tree.cbegin(), tree.cend(), [](const nlohmann::json &element) {
            return treeNamesAttachment(element);
        });
    if (!tree.is_object())
        return false;
    for (auto member = tree.cbegin(); member != tree.cend(); ++member) {
        if (member.key() == "attachmentID" && member->is_string()
            && parseUuidText(QStringView(QString::fromStdString(member->get_ref<const std::string &>()))))
            return true;
        if (treeNamesAttachment(*member))
            return true;
    }
    return false;
}

// The record through the sync coder, so a value it refuses (text that is not UTF-8, a non-finite
// number) becomes the empty object instead of half a payload.
template <typename T>
EncodedPayload syncEncodedPayload(const T &record)
{
    try {
        const nlohmann::json tree = record;
        return {QByteArray::fromStdString(SyncJSON::encoder().encode(tree)), treeNamesAttachment(tree)};
    } catch (const std::exception &) {
        return {QByteArray::fromStdString(SyncJSON::encoder().encode(nlohmann::json::object())), false};
    }
}

template <typename T>
JSONValue checkedPayload(const T &record)
{
    try {
        const nlohmann::json tree = record;
        (void)SyncJSON::encoder().encode(tree);
        return JSONValue::fromJSON(tree);
    } catch (const std::exception &) {
        return JSONValue::object({});
    }
}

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
    return record;
}

Note noteRecordForCard(const Flashcard &card)
{
    Note record;
    record.id = card.noteID;
    record.deckID = card.deckId;
    record.noteType = rawValue(card.type);
    record.document = card.noteDocument();
    return record;
}

JSONValue archiveSeconds(const QDateTime &at)
{
    return JSONValue::number(double(at.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace

JSONValue activityEventPayload(const ActivityEvent &event)
{
    // An invalid date has no instant text: the sync coder refuses it, as it refuses broken text.
    if (!event.date.isValid())
        return JSONValue::object({});
    JSONValue::Object members{{QStringLiteral("schemaVersion"), JSONValue::integer(1)},
                              {QStringLiteral("id"), JSONValue::string(uuidUpperText(event.id))},
                              {QStringLiteral("kind"), JSONValue::string(rawValue(event.kind))},
                              {QStringLiteral("title"), JSONValue::string(event.title)},
                              {QStringLiteral("detail"), JSONValue::string(event.detail)},
                              {QStringLiteral("date"), JSONValue::string(formatRfc3339(event.date))}};
    if (event.count)
        members.insert_or_assign(QStringLiteral("count"), JSONValue::integer(*event.count));
    JSONValue payload = JSONValue::object(std::move(members));
    try {
        (void)SyncJSON::encoder().encode(payload.toJSON());
    } catch (const std::exception &) {
        return JSONValue::object({}); // text that is not UTF-8
    }
    return payload;
}

JSONValue folderPayload(const Folder &folder)
{
    JSONValue::Object members{{QStringLiteral("name"), JSONValue::string(folder.name)},
                              {QStringLiteral("symbolName"), JSONValue::string(folder.symbolName)},
                              {QStringLiteral("accent"), JSONValue::string(rawValue(folder.accent))}};
    if (folder.archivedAt)
        members.insert_or_assign(QStringLiteral("archivedAt"), archiveSeconds(*folder.archivedAt));
    return JSONValue::object(std::move(members));
}

JSONValue deckPayload(const Deck &deck)
{
    JSONValue::Object scheduler{
        {QStringLiteral("algorithmID"), JSONValue::string(rawValue(deck.scheduler.algorithmID))},
        {QStringLiteral("algorithmVersion"), JSONValue::integer(deck.scheduler.algorithmVersion)}};
    JSONValue::Object members{{QStringLiteral("title"), JSONValue::string(deck.title)},
                              {QStringLiteral("subtitle"), JSONValue::string(deck.subtitle)},
                              {QStringLiteral("symbolName"), JSONValue::string(deck.symbolName)},
                              {QStringLiteral("accent"), JSONValue::string(rawValue(deck.accent))},
                              {QStringLiteral("domainContractVersion"), JSONValue::integer(1)},
                              {QStringLiteral("scheduler"), JSONValue::object(std::move(scheduler))}};
    if (deck.archivedAt)
        members.insert_or_assign(QStringLiteral("archivedAt"), archiveSeconds(*deck.archivedAt));
    return JSONValue::object(std::move(members));
}

JSONValue cardPayload(const Flashcard &card)
{
    return checkedPayload(cardRecordOf(card));
}

EncodedPayload encodedCardPayload(const Flashcard &card)
{
    return syncEncodedPayload(cardRecordOf(card));
}

JSONValue notePayload(const QUuid &noteID, const QUuid &deckID, const QString &noteType,
                      const CardContentDocument &document)
{
    Note record;
    record.id = noteID;
    record.deckID = deckID;
    record.noteType = noteType;
    record.document = document;
    return checkedPayload(record);
}

JSONValue notePayloadForCard(const Flashcard &card)
{
    return checkedPayload(noteRecordForCard(card));
}

EncodedPayload encodedNotePayloadForCard(const Flashcard &card)
{
    return syncEncodedPayload(noteRecordForCard(card));
}

QSet<QUuid> attachmentIDs(const std::optional<JSONValue> &payload)
{
    if (!payload)
        return {};
    const std::vector<QUuid> found = rawAttachmentIDs(*payload);
    return QSet<QUuid>(found.cbegin(), found.cend());
}

} // namespace tavrel::ContentSyncMapper
