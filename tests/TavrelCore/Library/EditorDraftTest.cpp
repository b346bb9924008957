/*
 * Checks how an unsaved editor draft is keyed, written as JSON, read back and kept in the
 * in-memory journal. sampleDraft() builds the same draft for a new or an existing card, with a key
 * that fits its IDs, and the tests change single fields of it or of its JSON. Reading is strict
 * about the fields a draft cannot do without and lenient about the rest.
 */
#include "CardContent/CardContentTestSupport.h"

#include "Foundation/DecodingError.h"
#include "Library/EditorDraft.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// The deck ID is given in lower case and has letters in it, so the expected upper-case form in the
// tests shows a conversion. The card ID has digits only and also serves as option, tag and owner
// ID.
const QUuid kDraftDeck = uuid("0f0e0d0c-0b0a-4908-8706-050403020100");
const QUuid kDraftCard = uuid("11111111-2222-4333-8444-555555555555");

EditorDraft sampleDraft(std::optional<QUuid> cardID)
{
    EditorDraft draft;
    draft.key = EditorDraft::keyFor(kDraftDeck, cardID);
    draft.deckID = kDraftDeck;
    draft.cardID = cardID;
    draft.cardType = CardType::multipleChoice;
    draft.document = CardContentDocument::fromLegacySides(CardSide::withText("Q"), CardSide::withText("A"));
    draft.options = {AnswerOption{kDraftCard, "yes", true}};
    draft.tags = {CardTag::make(kDraftCard, "Bio")};
    // The 250 milliseconds are there so that a format which drops fractions of a second fails the
    // round trip.
    draft.updatedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 250), Qt::UTC);
    return draft;
}

} // namespace

TEST(EditorDraft, Keys)
{
    // A new card has no ID yet, so its draft is keyed by the deck, which leaves one such key per
    // deck. An existing card is keyed by its own ID alone, and the deck makes no difference.
    EXPECT_EQ(EditorDraft::keyFor(kDraftDeck, std::nullopt), "newcard:0F0E0D0C-0B0A-4908-8706-050403020100");
    EXPECT_EQ(EditorDraft::keyFor(kDraftDeck, kDraftCard), "card:11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(EditorDraft::keyFor(kDraftCard, kDraftCard), EditorDraft::keyFor(kDraftDeck, kDraftCard));
}

TEST(EditorDraft, JSONForm)
{
    const EditorDraft newCard = sampleDraft(std::nullopt);
    const nlohmann::json json = newCard;
    EXPECT_FALSE(json.contains("cardID"));
    EXPECT_EQ(json.at("deckID"), "0F0E0D0C-0B0A-4908-8706-050403020100");
    EXPECT_EQ(json.at("cardType"), "multipleChoice");
    // The date is written as seconds since 2001-01-01 UTC: 9132 days of 86400 seconds give
    // 789004800, and 03:04:05.25 adds 11045.25.
    EXPECT_DOUBLE_EQ(json.at("updatedAt").get<double>(), 789015845.25);
    EXPECT_EQ(json.get<EditorDraft>(), newCard);
    const EditorDraft existing = sampleDraft(kDraftCard);
    EXPECT_EQ(readJSON<EditorDraft>(written(existing)), existing);
    EXPECT_EQ(qHash(readJSON<EditorDraft>(written(existing))), qHash(existing));

    // A missing list and a null list both read as empty, and a null cardID reads as a draft for a
    // new card.
    nlohmann::json lenient = json;
    lenient.erase("options");
    lenient["tags"] = nullptr;
    lenient["cardID"] = nullptr;
    const auto read = lenient.get<EditorDraft>();
    EXPECT_TRUE(read.options.isEmpty());
    EXPECT_TRUE(read.tags.isEmpty());
    EXPECT_FALSE(read.cardID);

    // Each round removes one key from a fresh copy, so the error is due to that key alone.
    for (const char *required : {"updatedAt", "document", "key", "deckID", "cardType"}) {
        SCOPED_TRACE(required);
        nlohmann::json missing = json;
        missing.erase(required);
        EXPECT_THROW((void)missing.get<EditorDraft>(), DecodingError);
    }
    nlohmann::json badType = json;
    // An unknown card type makes the read fail; it is not replaced by a default type.
    badType["cardType"] = "Basic";
    EXPECT_THROW((void)badType.get<EditorDraft>(), DecodingError);
}

TEST(EditorDraft, DraftOwnerIsAnOptionalKeyThatNeverCostsTheDraft)
{
    EditorDraft owned = sampleDraft(std::nullopt);
    owned.draftOwnerID = kDraftCard;
    const nlohmann::json json = owned;
    EXPECT_EQ(json.at("draftOwnerID"), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(json.get<EditorDraft>(), owned);
    // The two drafts differ in the owner alone, so the owner has to take part in the hash.
    EXPECT_NE(qHash(owned), qHash(sampleDraft(std::nullopt)));
    EXPECT_FALSE(nlohmann::json(sampleDraft(std::nullopt)).contains("draftOwnerID"));

    // A null, a text that is no ID and a number all read as no owner, and the rest of the draft
    // survives.
    for (const nlohmann::json &unreadable : {nlohmann::json(nullptr), nlohmann::json("not an id"), nlohmann::json(7)}) {
        SCOPED_TRACE(unreadable.dump());
        nlohmann::json damaged = json;
        damaged["draftOwnerID"] = unreadable;
        const auto read = damaged.get<EditorDraft>();
        EXPECT_FALSE(read.draftOwnerID);
        EXPECT_EQ(read.document, owned.document);
    }
}

TEST(EditorDraftJournal, KeepsTheLatestDraftPerKey)
{
    InMemoryEditorDraftJournal journal;
    EditorDraft first = sampleDraft(kDraftCard);
    EditorDraft second = first;
    second.cardType = CardType::cloze;
    journal.save(first);
    // Both drafts have the same key, so this save replaces the first one. The new-card draft below
    // has another key and stays apart.
    journal.save(second);
    journal.save(sampleDraft(std::nullopt));
    EXPECT_EQ(journal.draft(first.key), second);
    // Removing an unknown key does nothing, and removing a known one leaves the other draft in
    // place.
    journal.removeDraft("card:nothing");
    journal.removeDraft(first.key);
    EXPECT_FALSE(journal.draft(first.key));
    EXPECT_TRUE(journal.draft(EditorDraft::keyFor(kDraftDeck, std::nullopt)));
}
