// The readers of incoming folder, deck and card payloads, and of the settings' single plan. A payload
// from another device or an older version may lack any member or hold it in another type: each member
// is read on its own and falls back to its default, so one odd member never loses the entity.

#include "Sync/Protocol/ContentSyncMapper.h"

#include "CardContent/CardTag.h"
#include "CardContent/JSONValueCoding.h"
#include "Foundation/TextEnum.h"
#include "Foundation/Uuid.h"
#include "Library/LibraryEntities.h"
#include "Study/DeckStudyPlan.h"
#include "Sync/Protocol/ContentSyncMapperCoding.h"

#include <QTimeZone>

#include <cmath>

namespace tavrel::ContentSyncMapper {

namespace {

// The members of an object payload; an absent payload or any other value reads as no members.
class PayloadMembers {
public:
    // An absent value and one that is not an object both become a null pointer here, so the
    // accessors need only one test and none of them can fail on the payload's shape.
    explicit PayloadMembers(const JSONValue *value) : m_value(value && value->objectValue() ? value : nullptr) {}
    // Points into the caller's optional without copying it, so the payload must outlive this
    // reader.
    explicit PayloadMembers(const std::optional<JSONValue> &payload) : PayloadMembers(payload ? &*payload : nullptr) {}

    // Null reads as missing, as everywhere in sync payloads.
    [[nodiscard]] const JSONValue *member(const char *key) const
    {
        const JSONValue *found = m_value ? m_value->member(QString::fromLatin1(key)) : nullptr;
        return found && !found->isNull() ? found : nullptr;
    }
    // None for a missing member and for one that is not text. Use this instead of text() where the
    // caller has to tell a missing member from an empty one.
    [[nodiscard]] std::optional<QString> string(const char *key) const
    {
        const JSONValue *found = member(key);
        return found ? found->stringValue() : std::nullopt;
    }
    // The fallback stands in for missing or mistyped members only; an empty string in the payload
    // is a value and is kept, even where the fallback is not empty.
    [[nodiscard]] QString text(const char *key, const QString &fallback = QString()) const
    {
        return string(key).value_or(fallback);
    }
    [[nodiscard]] std::optional<QUuid> uuid(const char *key) const
    {
        const std::optional<QString> found = string(key);
        return found ? parseUuidText(QStringView(*found)) : std::nullopt;
    }
    [[nodiscard]] std::optional<std::int64_t> integer(const char *key) const
    {
        const JSONValue *found = member(key);
        return found ? found->intValue() : std::nullopt;
    }
    [[nodiscard]] const JSONValue::Array *array(const char *key) const
    {
        const JSONValue *found = member(key);
        return found ? found->arrayValue() : nullptr;
    }

private:
    // Borrowed, and null when there are no members to read.
    const JSONValue *m_value;
};

// Blue answers for a missing accent, one that is not text and a name this build does not know,
// such as one added by a newer version.
DeckAccent payloadAccent(const PayloadMembers &members)
{
    const std::optional<QString> text = members.string("accent");
    return text ? fromRawValue<DeckAccent>(*text).value_or(DeckAccent::blue) : DeckAccent::blue;
}

// Seconds since 1970 as a number or an integer; anything else (RFC 3339 text included) is not archived.
std::optional<QDateTime> payloadArchiveInstant(const PayloadMembers &members)
{
    const JSONValue *value = members.member("archivedAt");
    // The kinds are tested before the conversion because the result of doubleValue() is
    // dereferenced without a check.
    if (!value || (value->kind() != JSONValue::Kind::number && value->kind() != JSONValue::Kind::integer))
        return std::nullopt;
    // Rounds because the product can fall just short of a whole number: 1.005 * 1000.0 gives
    // 1004.9999999999999, which the integer cast below would cut to 1004 instead of 1005.
    const double milliseconds = std::round(*value->doubleValue() * 1000.0);
    // QDateTime holds milliseconds in 64 bits; a value past that range has no instant.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= 9.2e18)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::int64_t(milliseconds), QTimeZone::utc());
}

// The first of the keys that is present decides: its UUID text, or none when it holds anything else.
std::optional<QUuid> firstPresentUuid(const PayloadMembers &members, const char *key, const char *otherKey)
{
    // With "noteID": 5 and a valid "noteId" the answer is none, as the first key is present and
    // wins; with "noteID": null the second key is read, since null counts as missing.
    return members.member(key) ? members.uuid(key) : members.uuid(otherKey);
}

// A missing side becomes an empty block list, so the caller gets a side document either way. The
// pointer is turned into an optional because that is what decodeLegacyBlocks takes.
CardSideDocument payloadLegacySide(const JSONValue *blocks, const QString &side)
{
    return CardSideDocument::fromLegacyBlocks(decodeLegacyBlocks(blocks ? std::optional(*blocks) : std::nullopt),
                                              side);
}

// Needs both "type" and "value" as text, and an unknown type gives none, which makes
// decodeLegacyBlocks drop the element. The text of an image reference is passed on as it stands,
// with no test that it is a UUID.
std::optional<CardContentBlock> payloadLegacyBlock(const JSONValue &value)
{
    const PayloadMembers members(&value);
    const std::optional<QString> type = members.string("type");
    const std::optional<QString> text = members.string("value");
    if (!type || !text)
        return std::nullopt;
    if (*type == u"text")
        return CardContentBlock::text(*text);
    if (*type == u"formula")
        return CardContentBlock::formula(*text);
    if (*type == u"imageReference")
        return CardContentBlock::imagePlaceholder(*text);
    return std::nullopt;
}

} // namespace

// The identifiers come from the arguments alone, so the payload cannot move or rename the entity's
// identity. With an absent payload the result is still a whole folder: empty name, default symbol,
// blue, not archived.
Folder decodeFolder(const QUuid &folderID, const std::optional<QUuid> &parentFolderID,
                    const std::optional<JSONValue> &payload)
{
    const PayloadMembers members(payload);
    Folder folder;
    folder.id = folderID;
    folder.parentFolderId = parentFolderID;
    folder.name = members.text("name");
    folder.symbolName = members.text("symbolName", QStringLiteral("folder.fill"));
    folder.accent = payloadAccent(members);
    folder.archivedAt = payloadArchiveInstant(members);
    return folder;
}

Deck decodeDeck(const QUuid &deckID, const std::optional<QUuid> &folderID, const std::optional<JSONValue> &payload)
{
    const PayloadMembers members(payload);
    // A missing scheduler, or one that is not an object, gives a reader without members, so the
    // lines below fall to their defaults without a special case.
    const PayloadMembers scheduler(members.member("scheduler"));
    // Accepts either spelling of the key. "algorithmID" wins whenever it holds text, even an
    // unknown name; "algorithmId" is used only when the first is missing or not text.
    const QString algorithm = scheduler.string("algorithmID").value_or(scheduler.text("algorithmId"));
    Deck deck;
    deck.id = deckID;
    deck.folderId = folderID;
    deck.title = members.text("title");
    deck.subtitle = members.text("subtitle");
    deck.symbolName = members.text("symbolName", QStringLiteral("square.stack.3d.up.fill"));
    deck.accent = payloadAccent(members);
    // Only the exact text "fsrs" selects that algorithm; an empty, unknown or differently cased
    // name gives sm2. The version is read on its own, so it is kept even when the algorithm fell
    // to its default.
    deck.scheduler = SchedulerDescriptor{
        algorithm == u"fsrs" ? SchedulerAlgorithmID::fsrs : SchedulerAlgorithmID::sm2,
        scheduler.integer("algorithmVersion").value_or(1)};
    deck.archivedAt = payloadArchiveInstant(members);
    return deck;
}

// Reads both card forms in one pass by trying the keys of each. What cannot be read is replaced or
// dropped piece by piece, so a card comes back even for an absent payload.
Flashcard decodeCard(const QUuid &cardID, const QUuid &deckID, const std::optional<JSONValue> &payload)
{
    const PayloadMembers members(payload);
    // The release-domain form names the type "cardType", the full form "type". Text that is no
    // known type ends as a basic card in the make call below.
    const QString typeText = members.string("cardType").value_or(members.text("type"));

    QList<AnswerOption> options;
    // An option without a usable id is skipped alone; the others keep their order. Tags are
    // treated the same way further down.
    if (const auto *elements = members.array("options"))
        for (const JSONValue &element : *elements)
            if (auto option = decodeAnswerOption(element))
                options.push_back(std::move(*option));

    std::optional<CardContentDocument> document;
    // A document that does not decode is treated like a missing one, so its exception must not
    // leave this block: the rest of the card would be lost with it.
    if (const JSONValue *given = members.member("document")) {
        try {
            document = given->decode<CardContentDocument>();
        } catch (const std::exception &) {
            // read from the legacy sides instead
        }
    }
    // A release-domain card has neither a document nor sides of its own, so it gets a document
    // with two sides made from empty block lists; its content comes with the note.
    if (!document)
        document = CardContentDocument{CardContentDocument::currentSchemaVersion,
                                       payloadLegacySide(members.member("front"), QStringLiteral("front")),
                                       payloadLegacySide(members.member("back"), QStringLiteral("back"))};

    QList<CardTag> tags;
    if (const auto *elements = members.array("tags"))
        for (const JSONValue &element : *elements)
            if (auto tag = decodeCardTag(element))
                tags.push_back(std::move(*tag));

    const std::optional<QString> direction = members.string("direction");
    // Only the exact text "reverse" turns the card around. The note and memory unit identifiers
    // are passed on as optionals, so a missing one reaches make as none and not as a null UUID.
    return Flashcard::make(cardID, deckID, firstPresentUuid(members, "noteID", "noteId"),
                           members.integer("templateOrdinal").value_or(0),
                           direction == u"reverse" ? CardDirection::reverse : CardDirection::forward, std::move(tags),
                           members.uuid("memoryUnitId"), fromRawValue<CardType>(typeText).value_or(CardType::basic),
                           std::move(*document), std::move(options), ReviewState::newState(), std::nullopt);
}

// The id is the one member without a default, since an invented one would not match the same
// option elsewhere. A missing text reads as empty and an unreadable "isCorrect" as false.
std::optional<AnswerOption> decodeAnswerOption(const JSONValue &value)
{
    const PayloadMembers members(&value);
    const std::optional<QUuid> id = members.uuid("id");
    if (!id)
        return std::nullopt;
    const JSONValue *isCorrect = members.member("isCorrect");
    return AnswerOption{*id, members.text("text"), isCorrect ? isCorrect->boolValue().value_or(false) : false};
}

std::optional<CardTag> decodeCardTag(const JSONValue &value)
{
    const PayloadMembers members(&value);
    const std::optional<QUuid> id = members.uuid("id");
    if (!id)
        return std::nullopt;
    // The normalised name goes on as an optional, so that make can tell a missing one, which it
    // derives from the name, from one that was given.
    return CardTag::make(*id, members.text("name"), members.string("normalizedName"));
}

// Anything but an array gives an empty list. Elements that do not read are left out, so the result
// can be shorter than the array and positions need not match.
std::vector<CardContentBlock> decodeLegacyBlocks(const std::optional<JSONValue> &value)
{
    std::vector<CardContentBlock> blocks;
    if (const auto *elements = value ? value->arrayValue() : nullptr)
        for (const JSONValue &element : *elements)
            if (auto block = payloadLegacyBlock(element))
                blocks.push_back(std::move(*block));
    return blocks;
}

std::optional<DeckStudyPlan> decodeStudyPlan(const std::optional<JSONValue> &payload)
{
    // Unlike the readers above, this fills in no defaults: a plan that its JSON form refuses is
    // dropped whole through decode(), and the caller sees none.
    const JSONValue *plan = payload ? payload->member(QStringLiteral("studyPlan")) : nullptr;
    return plan ? decode<DeckStudyPlan>(*plan) : std::nullopt;
}

} // namespace tavrel::ContentSyncMapper
