#include "Sync/Protocol/ContentSyncMapper.h"

#include "CardContent/JSONValueCoding.h"
#include "Library/LibraryEntities.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace tavrel {
namespace {

const QUuid readerFolderID(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000101"));
const QUuid readerParentID(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000102"));
const QUuid readerCardID(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000103"));
const QUuid readerDeckID(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000104"));
const QUuid readerOtherID(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000105"));

JSONValue readerPayload(const char *text)
{
    return JSONValue::fromJSONText(text);
}

TEST(ContentSyncMapperReaders, FolderAndDeckPayloadsReadBackWhatTheBuildersWrite)
{
    Folder folder;
    folder.id = readerFolderID;
    folder.parentFolderId = readerParentID;
    folder.name = QStringLiteral("Chemistry");
    folder.symbolName = QStringLiteral("flask");
    folder.accent = DeckAccent::aqua;
    const JSONValue unarchived = ContentSyncMapper::folderPayload(folder);
    EXPECT_EQ(unarchived, readerPayload(R"({"name": "Chemistry", "symbolName": "flask", "accent": "teal"})"));
    folder.archivedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, QTimeZone::utc());
    const JSONValue archived = ContentSyncMapper::folderPayload(folder);
    EXPECT_EQ(*archived.member(QStringLiteral("archivedAt")), JSONValue::number(1'700'000'000.25));
    EXPECT_EQ(ContentSyncMapper::decodeFolder(folder.id, folder.parentFolderId, archived), folder);

    Deck deck = Deck::full(readerDeckID, readerFolderID, QStringLiteral("Acids"), QString(), QStringLiteral("drop"),
                           DeckAccent::orange, SchedulerDescriptor::sm2v1(), std::nullopt, {});
    EXPECT_EQ(ContentSyncMapper::deckPayload(deck),
              readerPayload(R"({"title": "Acids", "subtitle": "", "symbolName": "drop", "accent": "warm",
                                "domainContractVersion": 1,
                                "scheduler": {"algorithmID": "sm2", "algorithmVersion": 1}})"));
    deck.scheduler = SchedulerDescriptor::fsrs6();
    deck.archivedAt = folder.archivedAt;
    EXPECT_EQ(ContentSyncMapper::decodeDeck(deck.id, deck.folderId, ContentSyncMapper::deckPayload(deck)), deck);
}

TEST(ContentSyncMapperReaders, TheNoteOfAReverseCardHoldsItsSidesInTheNotesOrder)
{
    const CardContentDocument document = CardContentDocument::fromLegacySides(
        CardSide::withText(QStringLiteral("F")), CardSide::withText(QStringLiteral("B")));
    for (const CardDirection direction : {CardDirection::forward, CardDirection::reverse}) {
        const Flashcard card = Flashcard::make(readerCardID, readerDeckID, readerOtherID, 0, direction, {},
                                               std::nullopt, CardType::basicReverse, document);
        const JSONValue payload = ContentSyncMapper::notePayloadForCard(card);
        EXPECT_EQ(*payload.member(QStringLiteral("id")),
                  JSONValue::string(QStringLiteral("0A0B0C0D-0000-4000-8000-000000000105")));
        EXPECT_EQ(*payload.member(QStringLiteral("noteType")), JSONValue::string(QStringLiteral("basicReverse")));
        const CardContentDocument sent = payload.member(QStringLiteral("document"))->decode<CardContentDocument>();
        EXPECT_EQ(sent, direction == CardDirection::reverse ? document.oriented(CardDirection::reverse) : document);
        EXPECT_EQ(sent.schemaVersion, document.schemaVersion);
    }
}

TEST(ContentSyncMapperReaders, MissingAndMistypedFolderAndDeckMembersTakeTheirDefaults)
{
    for (const std::optional<JSONValue> &payload :
         {std::optional<JSONValue>(), std::optional(readerPayload("[1, 2]")),
          std::optional(readerPayload(R"({"name": 3, "symbolName": null, "accent": "Warm", "archivedAt": "2024-03-01T09:05:07Z"})"))}) {
        const Folder folder = ContentSyncMapper::decodeFolder(readerFolderID, std::nullopt, payload);
        EXPECT_EQ(folder.name, QString());
        EXPECT_EQ(folder.symbolName, QStringLiteral("folder.fill"));
        EXPECT_EQ(folder.accent, DeckAccent::blue);
        EXPECT_FALSE(folder.archivedAt);
        EXPECT_TRUE(folder.decks.isEmpty());

        const Deck deck = ContentSyncMapper::decodeDeck(readerDeckID, readerFolderID, payload);
        EXPECT_EQ(deck.folderId, readerFolderID);
        EXPECT_EQ(deck.title, QString());
        EXPECT_EQ(deck.symbolName, QStringLiteral("square.stack.3d.up.fill"));
        EXPECT_EQ(deck.accent, DeckAccent::blue);
        EXPECT_EQ(deck.scheduler, SchedulerDescriptor::sm2v1());
        EXPECT_FALSE(deck.archivedAt);
        EXPECT_TRUE(deck.cards.isEmpty());
        EXPECT_FALSE(deck.precomputedStats);
    }

    // An integer and the same value with a zero fraction are the same archive instant.
    const auto archivedAt = [](const char *text) {
        return ContentSyncMapper::decodeFolder(readerFolderID, std::nullopt, readerPayload(text)).archivedAt;
    };
    EXPECT_EQ(archivedAt(R"({"archivedAt": 1700000000})"), archivedAt(R"({"archivedAt": 1700000000.0})"));
    EXPECT_EQ(archivedAt(R"({"archivedAt": 1700000000})"),
              QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()));
    EXPECT_EQ(archivedAt(R"({"archivedAt": 1e300})"), std::nullopt);
    EXPECT_EQ(ContentSyncMapper::decodeFolder(readerFolderID, std::nullopt, readerPayload(R"({"accent": "warm"})")).accent,
              DeckAccent::orange);
}

TEST(ContentSyncMapperReaders, TheDeckSchedulerReadsEitherSpellingOfTheAlgorithmKey)
{
    const struct {
        const char *scheduler;
        SchedulerDescriptor expected;
    } cases[] = {
        {R"({"algorithmId": "fsrs"})", SchedulerDescriptor::fsrs1()},
        {R"({"algorithmID": "FSRS", "algorithmVersion": 6})", {SchedulerAlgorithmID::sm2, 6}},
        {R"({"algorithmID": 7, "algorithmId": "fsrs", "algorithmVersion": 6.9})", SchedulerDescriptor::fsrs6()},
        {R"({"algorithmID": "fsrs", "algorithmVersion": "6"})", SchedulerDescriptor::fsrs1()},
        {R"("fsrs")", SchedulerDescriptor::sm2v1()},
    };
    for (const auto &entry : cases) {
        const std::string payload = std::string(R"({"scheduler": )") + entry.scheduler + "}";
        EXPECT_EQ(ContentSyncMapper::decodeDeck(readerDeckID, std::nullopt, readerPayload(payload.c_str())).scheduler,
                  entry.expected)
            << entry.scheduler;
    }
}

TEST(ContentSyncMapperReaders, ACardReadsTheRecordFormWithoutItsLearningState)
{
    Flashcard card = Flashcard::make(readerCardID, readerDeckID, readerOtherID, 2, CardDirection::reverse,
                                     {CardTag::make(readerFolderID, QStringLiteral("Acids"))}, std::nullopt,
                                     CardType::cloze, CardContentDocument());
    const Flashcard read = ContentSyncMapper::decodeCard(card.id, card.deckId, ContentSyncMapper::cardPayload(card));
    EXPECT_EQ(read.noteID, readerOtherID);
    EXPECT_EQ(read.memoryUnitID, readerCardID);
    EXPECT_EQ(read.templateOrdinal, 2);
    EXPECT_EQ(read.direction, CardDirection::reverse);
    EXPECT_EQ(read.type, CardType::cloze);
    EXPECT_EQ(read.tags, card.tags);
    EXPECT_EQ(read.reviewState, ReviewState::newState());
    EXPECT_FALSE(read.schedulerState);

    const auto typeOf = [](const char *text) {
        return ContentSyncMapper::decodeCard(readerCardID, readerDeckID, readerPayload(text)).type;
    };
    EXPECT_EQ(typeOf(R"({"cardType": 3, "type": "cloze"})"), CardType::cloze);
    EXPECT_EQ(typeOf(R"({"cardType": "Cloze"})"), CardType::basic);
    EXPECT_EQ(typeOf(R"({"type": "multipleChoice"})"), CardType::multipleChoice);
}

// A multiple-choice card's answers travel with it, in order, the correct one marked; a card without
// options keeps the form it always had, so that a device that reads no options sees nothing new.
TEST(ContentSyncMapperReaders, ACardsAnswerOptionsTravelInItsPayloadAndACardWithoutThemKeepsItsForm)
{
    const QList<AnswerOption> options{
        {QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000201")), QStringLiteral("Na"), false},
        {QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000202")), QStringLiteral("K"), true},
        {QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000203")), QString(), false}};
    Flashcard card = Flashcard::make(readerCardID, readerDeckID, readerOtherID, 0, CardDirection::forward, {},
                                     std::nullopt, CardType::multipleChoice, CardContentDocument(), options);

    const JSONValue payload = ContentSyncMapper::cardPayload(card);
    const JSONValue *sent = payload.member(QStringLiteral("options"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->toJSON(), nlohmann::json::parse(R"([
        {"id": "0A0B0C0D-0000-4000-8000-000000000201", "text": "Na", "isCorrect": false},
        {"id": "0A0B0C0D-0000-4000-8000-000000000202", "text": "K", "isCorrect": true},
        {"id": "0A0B0C0D-0000-4000-8000-000000000203", "text": "", "isCorrect": false}])"));
    EXPECT_EQ(ContentSyncMapper::decodeCard(card.id, card.deckId, payload).options, options);
    // The bytes a new card is staged with say the same.
    EXPECT_EQ(JSONValue::fromJSONText(ContentSyncMapper::encodedCardPayload(card).bytes.toStdString()), payload);

    card.type = CardType::basic;
    card.options.clear();
    const JSONValue plain = ContentSyncMapper::cardPayload(card);
    std::set<std::string> keys;
    for (const auto &[key, value] : *plain.objectValue())
        keys.insert(key.toStdString());
    EXPECT_EQ(keys, (std::set<std::string>{"schemaVersion", "id", "noteID", "deckID", "templateOrdinal", "direction",
                                           "cardType", "tags"}));
}

TEST(ContentSyncMapperReaders, CardIdentitiesFallBackToTheCardsOwnId)
{
    const std::string other = "\"" + readerOtherID.toString(QUuid::WithoutBraces).toStdString() + "\"";
    const struct {
        std::string payload;
        QUuid noteID;
        QUuid memoryUnitID;
    } cases[] = {
        {"{}", readerCardID, readerCardID},
        {R"({"noteID": 5, "noteId": )" + other + "}", readerCardID, readerCardID},
        {R"({"noteID": null, "noteId": )" + other + "}", readerOtherID, readerCardID},
        {R"({"noteId": )" + other + R"(, "memoryUnitId": )" + other + "}", readerOtherID, readerOtherID},
        {R"({"noteID": "not a uuid", "memoryUnitId": "0a0b"})", readerCardID, readerCardID},
    };
    for (const auto &entry : cases) {
        const Flashcard card = ContentSyncMapper::decodeCard(readerCardID, readerDeckID, readerPayload(entry.payload.c_str()));
        EXPECT_EQ(card.id, readerCardID) << entry.payload;
        EXPECT_EQ(card.deckId, readerDeckID) << entry.payload;
        EXPECT_EQ(card.noteID, entry.noteID) << entry.payload;
        EXPECT_EQ(card.memoryUnitID, entry.memoryUnitID) << entry.payload;
    }

    const auto ordinalOf = [](const char *text) {
        return ContentSyncMapper::decodeCard(readerCardID, readerDeckID, readerPayload(text)).templateOrdinal;
    };
    EXPECT_EQ(ordinalOf(R"({"templateOrdinal": 2.9})"), 2);
    EXPECT_EQ(ordinalOf(R"({"templateOrdinal": -2.9})"), -2);
    EXPECT_EQ(ordinalOf(R"({"templateOrdinal": 1e30})"), 0);
    EXPECT_EQ(ordinalOf(R"({"templateOrdinal": "3"})"), 0);
}

TEST(ContentSyncMapperReaders, TheFullCardFormReadsItsContentAndFallsBackToTheLegacySides)
{
    CardContentDocument document = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q")),
                                                                        CardSide::withText(QStringLiteral("A")));
    const JSONValue full = JSONValue::object({
        {QStringLiteral("type"), JSONValue::string(QStringLiteral("multipleChoice"))},
        {QStringLiteral("document"), JSONValue::encoding(document)},
        {QStringLiteral("direction"), JSONValue::string(QStringLiteral("Reverse"))},
        {QStringLiteral("options"),
         readerPayload(R"([{"id": "0a0b0c0d-0000-4000-8000-000000000201", "text": "H2O", "isCorrect": true},
                           {"text": "no id"},
                           {"id": "0A0B0C0D-0000-4000-8000-000000000202", "isCorrect": "yes"},
                           "not an object"])")},
    });
    const Flashcard card = ContentSyncMapper::decodeCard(readerCardID, readerDeckID, full);
    EXPECT_EQ(card.type, CardType::multipleChoice);
    EXPECT_EQ(card.document, document);
    EXPECT_EQ(card.direction, CardDirection::forward);
    ASSERT_EQ(card.options.size(), 2);
    EXPECT_EQ(card.options[0], (AnswerOption{QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000201")),
                                             QStringLiteral("H2O"), true}));
    EXPECT_EQ(card.options[1], (AnswerOption{QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000202")), QString(),
                                             false}));

    // A document that does not read: the legacy sides, with blocks of unknown types dropped.
    const Flashcard legacy = ContentSyncMapper::decodeCard(readerCardID, readerDeckID, readerPayload(R"({
        "document": {"front": 1},
        "front": [{"type": "text", "value": "What is pH?"}],
        "back": [{"type": "formula", "value": "-\\log[H^+]"}, {"type": "video", "value": "x"}]})"));
    EXPECT_EQ(legacy.document.schemaVersion, 2);
    EXPECT_EQ(legacy.document,
              CardContentDocument::fromLegacySides(
                  CardSide{{CardContentBlock::text(QStringLiteral("What is pH?"))}},
                  CardSide{{CardContentBlock::formula(QStringLiteral("-\\log[H^+]"))}}));
    const Flashcard empty = ContentSyncMapper::decodeCard(readerCardID, readerDeckID, readerPayload(R"({"document": null})"));
    EXPECT_TRUE(empty.document.front.blocks.isEmpty());
    EXPECT_TRUE(empty.document.back.blocks.isEmpty());
}

TEST(ContentSyncMapperReaders, LegacyBlocksAndTagsDropWhatDoesNotRead)
{
    EXPECT_EQ(ContentSyncMapper::decodeLegacyBlocks(readerPayload(R"([
                  {"type": "imageReference", "value": "diagram.png"}, {"type": "text"}, {"type": "text", "value": 1},
                  {"value": "x"}, [], {"type": "text", "value": ""}])")),
              (std::vector<CardContentBlock>{CardContentBlock::imagePlaceholder(QStringLiteral("diagram.png")),
                                             CardContentBlock::text(QString())}));
    EXPECT_TRUE(ContentSyncMapper::decodeLegacyBlocks(readerPayload(R"({"type": "text", "value": "x"})")).empty());
    EXPECT_TRUE(ContentSyncMapper::decodeLegacyBlocks(std::nullopt).empty());

    const auto tag = ContentSyncMapper::decodeCardTag(
        readerPayload(R"({"id": "0a0b0c0d-0000-4000-8000-000000000301", "name": " Organic CHEM\n"})"));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name, QStringLiteral(" Organic CHEM\n"));
    EXPECT_EQ(tag->normalizedName, QStringLiteral("organic chem"));
    const auto kept = ContentSyncMapper::decodeCardTag(
        readerPayload(R"({"id": "0a0b0c0d-0000-4000-8000-000000000301", "name": "A", "normalizedName": "As Sent"})"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->normalizedName, QStringLiteral("As Sent"));
    EXPECT_FALSE(ContentSyncMapper::decodeCardTag(readerPayload(R"({"id": 7, "name": "A"})")));
    EXPECT_FALSE(ContentSyncMapper::decodeAnswerOption(readerPayload(R"({"id": "nope", "text": "A"})")));
}

} // namespace
} // namespace tavrel
