/*
 * Checks the JSON form of the release snapshot types: the text the contract encoder writes, what
 * its decoder accepts or refuses, and how equality and hashing react to a changed field. One
 * sample snapshot, linked by fixed identifiers, is the starting point for the domain tests, which
 * encode it or turn it into a JSON tree, change one member and decode again. The last two tests
 * turn to timestamps, first through the plain conversion functions and then through the decoder.
 */
#include "Library/LibraryFixtures.h"

#include "Foundation/DecodingError.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "LearningHistory/ReleaseDomain.h"
#include "Library/ReviewState.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>

#include <string>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

QUuid releaseID(const char *text)
{
    return QUuid::fromString(QLatin1String(text));
}

// Each identifier begins with a byte that holds a hex letter, so upper-case and lower-case
// spellings differ in the written text and the case checks below can tell them apart.
const QUuid kReleaseDeckID = releaseID("0A000000-0000-4000-8000-000000000001");
const QUuid noteID = releaseID("0B000000-0000-4000-8000-000000000002");
const QUuid cardID = releaseID("0C000000-0000-4000-8000-000000000003");
const QUuid kReleaseUnitID = releaseID("0D000000-0000-4000-8000-000000000004");
const QUuid kReleaseTagID = releaseID("0E000000-0000-4000-8000-000000000005");

ReleaseDomainSnapshot sampleSnapshot()
{
    ReleaseDomainSnapshot snapshot;
    snapshot.decks.push_back(ReleaseDeck{1, kReleaseDeckID, QStringLiteral("Biologie"), SchedulerDescriptor::fsrs6()});
    snapshot.notes.push_back(Note{1, noteID, kReleaseDeckID, QStringLiteral("basicReverse"),
                                  CardContentDocument::fromLegacySides(sideOf({"Zelle"}), sideOf({"cell"}))});
    // Both tags share one identifier and differ in name. The second passes its normalized name
    // explicitly, which lets the round trip show that the stored key is read back and not lost.
    snapshot.cards.push_back(Card{1, cardID, noteID, kReleaseDeckID, 1, CardDirection::reverse, CardType::basicReverse,
                                  {CardTag::make(kReleaseTagID, QStringLiteral("Bio")),
                                   CardTag::make(kReleaseTagID, QStringLiteral("Zwei"), QStringLiteral("ZWEI"))}});
    ReviewState review = ReviewState::newState();
    review.repetitions = 3;
    // The due date below is 12 days after the review, 1 March to 13 March. Both carry 123
    // milliseconds, so an encoder that dropped the fraction would break the round trip.
    review.intervalDays = 12;
    review.lastReviewedAt = instant("2026-03-01T10:15:30.123Z");
    review.dueDate = instant("2026-03-13T10:15:30.123Z");
    snapshot.memoryUnits.push_back(MemoryUnit{1, kReleaseUnitID, cardID, SchedulerState::legacySM2(review)});
    return snapshot;
}

template <typename T>
T decoded(const std::string &text)
{
    return ReleaseContractJSON::makeDecoder().decode<T>(text);
}

// The description of the decoding failure `read` throws.
template <typename Read>
std::string decodingFailure(Read &&read)
{
    // Only a DecodingError is turned into text; another exception type escapes and fails the test.
    // If nothing is thrown, the fallback text below makes the caller's comparison fail with a
    // readable message.
    try {
        read();
    } catch (const DecodingError &error) {
        return error.description();
    }
    return "no failure";
}

} // namespace

TEST(ReleaseDomain, SnapshotRoundTripsWithSortedKeysAndUpperCaseIdentifiers)
{
    const ReleaseDomainSnapshot snapshot = sampleSnapshot();
    const std::string text = ReleaseContractJSON::makeEncoder().encode(snapshot);

    // Top-level members in sorted order, and the arrays' nested objects sorted too.
    EXPECT_EQ(text.rfind("{\"cards\":[{\"cardType\":\"basicReverse\",\"deckID\":", 0), 0u) << text;
    // The version is searched from the end because nested objects write a schemaVersion of their
    // own. The closing brace in the pattern, together with the length check below, shows that the
    // outer one is the last member.
    const auto cards = text.find("\"cards\""), decks = text.find("\"decks\""), units = text.find("\"memoryUnits\""),
               notes = text.find("\"notes\""), version = text.rfind("\"schemaVersion\":1}");
    EXPECT_LT(cards, decks);
    EXPECT_LT(decks, units);
    EXPECT_LT(units, notes);
    EXPECT_LT(notes, version);
    EXPECT_EQ(version + std::string("\"schemaVersion\":1}").size(), text.size());
    EXPECT_NE(text.find("\"memoryUnits\":[{\"cardID\":\"0C000000-0000-4000-8000-000000000003\",\"id\":"),
              std::string::npos);
    EXPECT_NE(text.find("\"dueAt\":\"2026-03-13T10:15:30.123Z\""), std::string::npos);
    // The encoder writes compact text on a single line.
    EXPECT_EQ(text.find('\n'), std::string::npos);

    const auto read = decoded<ReleaseDomainSnapshot>(text);
    EXPECT_EQ(read, snapshot);
    EXPECT_EQ(qHash(read), qHash(snapshot));
    EXPECT_EQ(read.cards.front().tags.at(1).normalizedName, "ZWEI"); // stored key kept as given
}

TEST(ReleaseDomain, EqualityAndHashingCoverEveryField)
{
    const ReleaseDomainSnapshot base = sampleSnapshot();
    // Each entry changes a fresh copy of the sample in one way. Swapping the two tags keeps the
    // same set of tags, so that case shows that their order counts.
    const std::function<void(ReleaseDomainSnapshot &)> changes[] = {
        [](auto &s) { s.schemaVersion = 2; },
        [](auto &s) { s.decks[0].title = QStringLiteral("other"); },
        [](auto &s) { s.decks[0].scheduler = SchedulerDescriptor::sm2v1(); },
        [](auto &s) { s.notes[0].noteType = QStringLiteral("basic"); },
        [](auto &s) { s.notes[0].deckID = cardID; },
        [](auto &s) { s.cards[0].templateOrdinal = 0; },
        [](auto &s) { s.cards[0].direction = CardDirection::forward; },
        [](auto &s) { std::swap(s.cards[0].tags[0], s.cards[0].tags[1]); },
        [](auto &s) { s.memoryUnits[0].state.scheduler.algorithmVersion = 2; },
        [](auto &s) { s.memoryUnits[0].cardID = noteID; },
        [](auto &s) { s.decks.clear(); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        ReleaseDomainSnapshot changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
        // This asks for more than the hash contract, which lets unequal values collide. It shows
        // that the changed part really feeds the hash.
        EXPECT_NE(qHash(changed), qHash(base));
    }
}

TEST(ReleaseDomain, DecodingIsStrictAboutMembersAndEnumerations)
{
    // The conversion gives a JSON tree whose members can be edited one at a time; dump() turns it
    // back into the text the decoder reads.
    const nlohmann::json card = sampleSnapshot().cards.front();
    EXPECT_EQ(decoded<Card>(card.dump()), sampleSnapshot().cards.front());

    nlohmann::json lowerCase = card;
    // Identifiers are written in upper case but read in either case, and both spellings give the
    // same QUuid.
    lowerCase["id"] = "0c000000-0000-4000-8000-000000000003";
    lowerCase["extra"] = true; // unknown keys are ignored
    EXPECT_EQ(decoded<Card>(lowerCase.dump()).id, cardID);

    // Every case damages one member of a card that is known to decode, so the failure can be put
    // down to that member. Enumeration texts are matched with their case, which is why "Forward"
    // with a capital is refused.
    const struct {
        const char *name;
        std::function<void(nlohmann::json &)> damage;
    } cases[] = {
        {"missing tags", [](auto &j) { j.erase("tags"); }},
        {"unknown direction", [](auto &j) { j["direction"] = "Forward"; }},
        {"unknown card type", [](auto &j) { j["cardType"] = "essay"; }},
        {"bad uuid", [](auto &j) { j["noteID"] = "not-a-uuid"; }},
        {"ordinal as text", [](auto &j) { j["templateOrdinal"] = "1"; }},
        {"null deck", [](auto &j) { j["deckID"] = nullptr; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json damaged = card;
        c.damage(damaged);
        EXPECT_THROW((void)decoded<Card>(damaged.dump()), DecodingError);
    }
    // With only an id and a title, the deck lacks its schemaVersion and its scheduler; it is
    // refused and not completed with defaults.
    EXPECT_THROW((void)decoded<ReleaseDeck>(R"({"id":"0A000000-0000-4000-8000-000000000001","title":"t"})"),
                 DecodingError);
}

TEST(ReleaseDomain, MemoryUnitStateIsReadStrictlyButKeepsItsVersion)
{
    nlohmann::json unit = sampleSnapshot().memoryUnits.front();

    nlohmann::json version2 = unit;
    // The decoder hands back the version it read: 2 is neither refused nor reset to 1.
    version2["state"]["schemaVersion"] = 2;
    // An unknown state version is the reader's to interpret, while unknown member names carry no
    // meaning here; this extra one leaves the decoded card unaffected.
    EXPECT_EQ(decoded<MemoryUnit>(version2.dump()).state.schemaVersion, 2);

    // The same state without a payload fails the unit and any snapshot holding it...
    nlohmann::json noPayload = unit;
    noPayload["state"].erase("payload");
    EXPECT_THROW((void)decoded<MemoryUnit>(noPayload.dump()), DecodingError);
    nlohmann::json snapshot = sampleSnapshot();
    snapshot["memoryUnits"][0] = noPayload;
    EXPECT_THROW((void)decoded<ReleaseDomainSnapshot>(snapshot.dump()), DecodingError);
    // ...while a review event keeps it whole.
    const nlohmann::json holder = {{"state", noPayload["state"]}};
    // The lenient reader takes the enclosing object and the key. It returns a state where the
    // strict one throws, and sets `unrecognized` to mark it.
    EXPECT_EQ(SchedulerState::decodeLenient(holder, "state").unrecognized.has_value(), true);

    nlohmann::json unknownAlgorithm = unit;
    unknownAlgorithm["state"]["scheduler"]["algorithmID"] = "leitner";
    EXPECT_THROW((void)decoded<MemoryUnit>(unknownAlgorithm.dump()), DecodingError);

    nlohmann::json badDate = unit;
    // A date without a time is not a timestamp. The failure text quotes the offending value, so
    // the comparison also proves which member was refused.
    badDate["state"]["dueAt"] = "2026-03-13";
    EXPECT_EQ(decodingFailure([&] { (void)decoded<MemoryUnit>(badDate.dump()); }),
              "Expected an RFC3339 timestamp, got 2026-03-13");
}

TEST(ReleaseContractJSON, InstantTextForms)
{
    const QDateTime midnight(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(ReleaseContractJSON::string(midnight), "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(ReleaseContractJSON::date(u"2026-01-01T00:00:00.000Z"), midnight);
    // Written in UTC whatever the instant's own zone; parts below the millisecond are never written.
    EXPECT_EQ(ReleaseContractJSON::string(QDateTime(QDate(2026, 1, 1), QTime(2, 0, 0, 5), QTimeZone(7200))),
              "2026-01-01T00:00:00.005Z");

    // Seconds are required and a fraction is optional. The zone must be Z or an offset with a
    // colon: 02:00 at +02:00 is midnight UTC, while +0200 and a missing zone give no value.
    // Failure is reported as nullopt, not as an exception.
    const struct {
        const char16_t *text;
        std::optional<QDateTime> instant;
    } cases[] = {
        {u"2026-01-01T00:00:00Z", midnight},
        {u"2026-01-01T02:00:00+02:00", midnight},
        {u"2026-01-01T02:00:00.250+02:00", midnight.addMSecs(250)},
        {u"2026-01-01", std::nullopt},
        {u"2026-01-01T00:00:00", std::nullopt},
        {u"2026-01-01T00:00:00+0200", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(ReleaseContractJSON::date(c.text), c.instant);
    }
}

TEST(ReleaseContractJSON, DecoderReportsANonTimestampAndRefusesBadText)
{
    const auto decoder = ReleaseContractJSON::makeDecoder();
    EXPECT_EQ(decoder.decode<QDateTime>("\"2026-01-01T00:00:00.000Z\""),
              QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(decodingFailure([&] { (void)decoder.decode<QDateTime>("\"2026-01-01\""); }),
              "Expected an RFC3339 timestamp, got 2026-01-01");
    // A bare number is valid JSON but not a string, so it fails on its type before any timestamp
    // is parsed.
    EXPECT_THROW((void)decoder.decode<QDateTime>("12"), DecodingError);
    // Text that breaks off is a syntax error in the JSON itself, and it reaches the caller as the
    // same exception type as a wrong member.
    EXPECT_THROW((void)decoder.decode<ReleaseDeck>("{\"schemaVersion\":"), DecodingError);
}
