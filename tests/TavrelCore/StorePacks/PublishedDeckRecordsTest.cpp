/*
 * Checks how the published deck records travel between JSON text and values, and how those values
 * compare. Valid input is decoded, encoded and decoded again, and the written text is compared
 * character by character with the expected form. Broken input must raise a DecodingError of a
 * particular kind. The remaining tests work without JSON on equality and hashing, and on the exact
 * texts of the two listing enums.
 */
#include "Foundation/DecodingError.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "StorePacks/PublishedDeckRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

using namespace tavrel;

namespace {

// The text a record reads as and writes back as, through the release contract's coders.
template <typename Record>
std::string publishedRoundTrip(const std::string &text)
{
    // A decoding failure throws out of this helper, so the calling test fails instead of comparing
    // a half-read record.
    const Record record = ReleaseContractJSON::makeDecoder().decode<Record>(text);
    // The encoder's text is returned for an exact comparison, while the second decode guards
    // against output that looks right but loses a value.
    const std::string written = ReleaseContractJSON::makeEncoder().encode(record);
    // What was written reads as the same record again.
    EXPECT_EQ(ReleaseContractJSON::makeDecoder().decode<Record>(written), record) << written;
    // EXPECT_EQ above does not stop the helper, so the caller still gets the text and can report a
    // wrong form as well.
    return written;
}

// Already in the upper-case form that the encoder writes, so these can stand in expected output
// unchanged.
const char *const publishedIDA = "A0000000-0000-4000-8000-00000000000A";
const char *const publishedIDB = "B0000000-0000-4000-8000-00000000000B";

// Builds an installation with only the two varying parts open. The timestamp is placed inside
// quotes, but cardIDs is inserted as raw JSON, so a caller passes "[]" for an empty list or "null"
// for a JSON null, and must quote each id itself.
std::string installationJSON(const std::string &installedAt, const std::string &cardIDs)
{
    return R"({"schemaVersion":1,"id":"C0000000-0000-4000-8000-00000000000C","listingID":")" + std::string(publishedIDA) +
           R"(","publishedVersionID":")" + publishedIDB +
           R"(","localDeckID":"D0000000-0000-4000-8000-00000000000D","installedAt":")" + installedAt +
           R"(","locallyModifiedCardIDs":)" + cardIDs + "}";
}

} // namespace

TEST(PublishedDeckRecords, EveryRecordRoundTripsInTheContractForm)
{
    using RoundTrip = std::function<std::string(const std::string &)>;
    // The written form has its keys in alphabetical order, its UUIDs in upper case and its
    // optionals left out when they hold nothing. A null currentVersionID therefore reads like an
    // absent one, and an unknown key is dropped. Numbers are not range-checked: a schema version
    // of -4 and a card count of -1 pass through unchanged.
    const struct Row {
        const char *label;
        // Holds one instantiation of publishedRoundTrip, which lets rows for different record
        // types share one table.
        RoundTrip roundTrip;
        std::string input;
        // Instants are written in UTC with three fraction digits. For example, 11:30:00.250+02:00
        // becomes 09:30:00.250Z, 04:30:00.5-05:00 becomes 09:30:00.500Z, and 09:30:00Z gains
        // ".000". Card ids are not sorted: B before A on input stays B before A.
        std::string written;
    } rows[] = {
        {"deck without a current version", publishedRoundTrip<PublishedDeck>,
         R"({"id":"a0000000-0000-4000-8000-00000000000a","schemaVersion":0,"authoringDeckID":"b0000000-0000-4000-8000-00000000000b"})",
         R"({"authoringDeckID":"B0000000-0000-4000-8000-00000000000B","id":"A0000000-0000-4000-8000-00000000000A","schemaVersion":0})"},
        {"deck with a null current version and an unknown key", publishedRoundTrip<PublishedDeck>,
         R"({"id":"A0000000-0000-4000-8000-00000000000A","schemaVersion":-4,"authoringDeckID":"B0000000-0000-4000-8000-00000000000B","currentVersionID":null,"extra":true})",
         R"({"authoringDeckID":"B0000000-0000-4000-8000-00000000000B","id":"A0000000-0000-4000-8000-00000000000A","schemaVersion":-4})"},
        {"deck with a current version", publishedRoundTrip<PublishedDeck>,
         R"({"id":"A0000000-0000-4000-8000-00000000000A","schemaVersion":2,"authoringDeckID":"B0000000-0000-4000-8000-00000000000B","currentVersionID":"c0000000-0000-4000-8000-00000000000c"})",
         R"({"authoringDeckID":"B0000000-0000-4000-8000-00000000000B","currentVersionID":"C0000000-0000-4000-8000-00000000000C","id":"A0000000-0000-4000-8000-00000000000A","schemaVersion":2})"},
        {"version published at an offset, zero and negative counts", publishedRoundTrip<PublishedDeckVersion>,
         R"({"schemaVersion":1,"id":"A0000000-0000-4000-8000-00000000000A","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","version":0,"contentChecksum":"","cardCount":-1,"publishedAt":"2025-03-01T11:30:00.250+02:00"})",
         R"({"cardCount":-1,"contentChecksum":"","id":"A0000000-0000-4000-8000-00000000000A","publishedAt":"2025-03-01T09:30:00.250Z","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","schemaVersion":1,"version":0})"},
        {"listing with empty texts and no optionals", publishedRoundTrip<StoreListing>,
         R"({"schemaVersion":1,"id":"A0000000-0000-4000-8000-00000000000A","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","title":"","description":"","category":"","authorName":"Ana","moderationState":"approved","visibility":"hidden"})",
         R"({"authorName":"Ana","category":"","description":"","id":"A0000000-0000-4000-8000-00000000000A","moderationState":"approved","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","schemaVersion":1,"title":"","visibility":"hidden"})"},
        {"listing with every optional", publishedRoundTrip<StoreListing>,
         R"({"schemaVersion":1,"id":"A0000000-0000-4000-8000-00000000000A","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","title":"Verbs","description":"d","category":"Languages","coverAssetID":"c0000000-0000-4000-8000-00000000000c","authorName":"Ana","sourceLanguage":"de","targetLanguage":"en","moderationState":"rejected","visibility":"publicListing"})",
         R"({"authorName":"Ana","category":"Languages","coverAssetID":"C0000000-0000-4000-8000-00000000000C","description":"d","id":"A0000000-0000-4000-8000-00000000000A","moderationState":"rejected","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","schemaVersion":1,"sourceLanguage":"de","targetLanguage":"en","title":"Verbs","visibility":"publicListing"})"},
        {"installation without a fraction and an empty list", publishedRoundTrip<DeckInstallation>,
         installationJSON("2025-03-01T09:30:00Z", "[]"),
         R"({"id":"C0000000-0000-4000-8000-00000000000C","installedAt":"2025-03-01T09:30:00.000Z","listingID":"A0000000-0000-4000-8000-00000000000A","localDeckID":"D0000000-0000-4000-8000-00000000000D","locallyModifiedCardIDs":[],"publishedVersionID":"B0000000-0000-4000-8000-00000000000B","schemaVersion":1})"},
        {"installation at an offset with cards in stored order", publishedRoundTrip<DeckInstallation>,
         installationJSON("2025-03-01T04:30:00.5-05:00",
                          R"(["b0000000-0000-4000-8000-00000000000b","a0000000-0000-4000-8000-00000000000a"])"),
         R"({"id":"C0000000-0000-4000-8000-00000000000C","installedAt":"2025-03-01T09:30:00.500Z","listingID":"A0000000-0000-4000-8000-00000000000A","localDeckID":"D0000000-0000-4000-8000-00000000000D","locallyModifiedCardIDs":["B0000000-0000-4000-8000-00000000000B","A0000000-0000-4000-8000-00000000000A"],"publishedVersionID":"B0000000-0000-4000-8000-00000000000B","schemaVersion":1})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // Exact text comparison, so a change in key order or spacing fails here even when the JSON
        // would mean the same.
        EXPECT_EQ(row.roundTrip(row.input), row.written);
    }
}

TEST(PublishedDeckRecords, AFailedReadIsATypedDecodingError)
{
    using Read = std::function<void(const std::string &)>;
    // The decoded value is discarded because only the exception matters. The lambda also hides the
    // record type, so both readers fit one function type.
    const Read readInstallation = [](const std::string &text) {
        (void)ReleaseContractJSON::makeDecoder().decode<DeckInstallation>(text);
    };
    const Read readListing = [](const std::string &text) {
        (void)ReleaseContractJSON::makeDecoder().decode<StoreListing>(text);
    };
    // An unfinished object that ends in a comma. Rows append the moderation state, the visibility
    // and the closing brace, which leaves those two fields as the only difference between them.
    const std::string listing =
        R"({"schemaVersion":1,"id":"A0000000-0000-4000-8000-00000000000A","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","title":"t","description":"d","category":"c","authorName":"Ana",)";
    const struct Row {
        const char *label;
        Read read;
        std::string text;
        // The kinds separate four situations: a required key that is absent, a key present with
        // null, a value of the wrong JSON type such as "1" for a number, and a value of the right
        // type whose text cannot be accepted, such as "card-1" for a UUID.
        DecodingError::Kind kind;
        std::string description; // empty: not checked
    } rows[] = {
        {"no card list",
         readInstallation,
         R"({"schemaVersion":1,"id":"C0000000-0000-4000-8000-00000000000C","listingID":"A0000000-0000-4000-8000-00000000000A","publishedVersionID":"B0000000-0000-4000-8000-00000000000B","localDeckID":"D0000000-0000-4000-8000-00000000000D","installedAt":"2025-03-01T09:30:00Z"})",
         DecodingError::Kind::keyNotFound,
         {}},
        {"a null card list", readInstallation, installationJSON("2025-03-01T09:30:00Z", "null"),
         DecodingError::Kind::valueNotFound, {}},
        {"an instant that is not RFC 3339", readInstallation, installationJSON("2025-03-01 09:30", "[]"),
         DecodingError::Kind::dataCorrupted, "Expected an RFC3339 timestamp, got 2025-03-01 09:30"},
        {"a card id that is not a UUID", readInstallation, installationJSON("2025-03-01T09:30:00Z", R"(["card-1"])"),
         DecodingError::Kind::dataCorrupted, {}},
        {"a listing id that is not a UUID", readListing,
         R"({"schemaVersion":1,"id":"listing","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","title":"t","description":"d","category":"c","authorName":"Ana","moderationState":"draft","visibility":"hidden"})",
         DecodingError::Kind::dataCorrupted, {}},
        {"a moderation state in other letter case", readListing,
         listing + R"("moderationState":"Approved","visibility":"hidden"})", DecodingError::Kind::dataCorrupted, {}},
        {"a visibility that is no case", readListing, listing + R"("moderationState":"draft","visibility":"public"})",
         DecodingError::Kind::dataCorrupted, {}},
        {"a schema version as text", readListing,
         R"({"schemaVersion":"1","id":"A0000000-0000-4000-8000-00000000000A","publishedDeckID":"B0000000-0000-4000-8000-00000000000B","title":"t","description":"d","category":"c","authorName":"Ana","moderationState":"draft","visibility":"hidden"})",
         DecodingError::Kind::typeMismatch, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        try {
            row.read(row.text);
            // Reached only if decoding accepted the text. The failure is recorded without leaving
            // the loop, so the later rows still run.
            ADD_FAILURE() << "read without failing";
        } catch (const DecodingError &error) {
            // The description is printed on a mismatch to show which problem the decoder met
            // instead of the expected one.
            EXPECT_EQ(error.kind(), row.kind) << error.description();
            // Just the timestamp row fixes its wording, including the rejected text at the end.
            // For the others the kind alone is the contract tested here.
            if (!row.description.empty()) {
                EXPECT_EQ(error.description(), row.description);
            }
        }
    }
}

TEST(PublishedDeckRecords, EqualityAndHashingCoverEveryFieldAndTheListOrder)
{
    const QUuid a = QUuid::fromString(QLatin1String(publishedIDA));
    const QUuid b = QUuid::fromString(QLatin1String(publishedIDB));
    // The trailing Z makes this a UTC value, and the milliseconds format accepts the ".000"
    // fraction.
    const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-01T09:30:00.000Z"), Qt::ISODateWithMs);
    // The card list starts as a, b with two different ids, so swapping them gives a list with the
    // same members in another order.
    const DeckInstallation installation{1, a, a, b, b, at, {a, b}};
    // Each entry alters one thing in a fresh copy. The new value has to differ from the starting
    // one, or the inequality checks below would fail.
    const std::function<void(DeckInstallation &)> changes[] = {
        [&](DeckInstallation &r) { std::swap(r.locallyModifiedCardIDs[0], r.locallyModifiedCardIDs[1]); },
        [&](DeckInstallation &r) { r.locallyModifiedCardIDs.removeLast(); },
        [&](DeckInstallation &r) { r.installedAt = at.addMSecs(1); },
        [&](DeckInstallation &r) { r.schemaVersion = 2; },
        [&](DeckInstallation &r) { r.localDeckID = a; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // Copying inside the loop keeps the changes from piling up, so a failure points to a
        // single change.
        DeckInstallation changed = installation;
        changes[i](changed);
        EXPECT_NE(changed, installation);
        // Hash functions may in general give unequal values the same hash. This check relies on
        // these particular values not colliding, so a new entry could fail here even though
        // equality is correct.
        EXPECT_NE(qHash(changed), qHash(installation));
    }
    // The same instant in another zone is the same value.
    DeckInstallation elsewhere = installation;
    // 3600 seconds is one hour, so 09:30 UTC is now expressed as 10:30 at +01:00. Only the
    // representation moves, not the instant.
    elsewhere.installedAt = at.toOffsetFromUtc(3600);
    EXPECT_EQ(elsewhere, installation);
    // Equal values must have equal hashes, or a hash-based container could miss a record stored
    // under the other zone.
    EXPECT_EQ(qHash(elsewhere), qHash(installation));

    // An absent optional equals only an absent one.
    const StoreListing listing{1, a, b, QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("c"), std::nullopt,
                               QStringLiteral("Ana"), std::nullopt, std::nullopt, ListingModerationState::draft,
                               ListingVisibility::hidden};
    StoreListing withLanguage = listing;
    // Puts a default-constructed string in the optional. It has no characters, but the optional
    // now holds a value, and that alone must make the listing differ in both equality and hash.
    withLanguage.sourceLanguage = QString();
    EXPECT_NE(withLanguage, listing);
    EXPECT_NE(qHash(withLanguage), qHash(listing));
    const PublishedDeck deck{1, a, b, std::nullopt};
    // The parentheses shield the commas inside the braces from the macro. In the hash check below,
    // the parentheses of the qHash call already do that.
    EXPECT_NE((PublishedDeck{1, a, b, a}), deck);
    EXPECT_NE(qHash(PublishedDeck{1, a, b, a}), qHash(deck));
}

TEST(PublishedDeckRecords, EnumerationsReadTheirExactRawTexts)
{
    // Collected in the order allCases yields them, so the comparison fixes the set of cases, their
    // order and their texts at once. Adding or reordering a case means updating this list.
    QStringList states;
    for (ListingModerationState state : allCases<ListingModerationState>())
        states.append(rawValue(state));
    EXPECT_EQ(states, (QStringList{QStringLiteral("draft"), QStringLiteral("approved"), QStringLiteral("rejected")}));
    QStringList visibilities;
    for (ListingVisibility visibility : allCases<ListingVisibility>())
        visibilities.append(rawValue(visibility));
    EXPECT_EQ(visibilities, (QStringList{QStringLiteral("hidden"), QStringLiteral("publicListing")}));
    EXPECT_EQ(fromRawValue<ListingModerationState>(u"approved"), ListingModerationState::approved);
    // Reading is case-sensitive, as in the decoding test, where "Approved" counts as corrupted
    // data; called directly, the lookup reports it as an empty optional rather than an exception.
    EXPECT_EQ(fromRawValue<ListingModerationState>(u"Approved"), std::nullopt);
    EXPECT_EQ(fromRawValue<ListingVisibility>(u"publicListing"), ListingVisibility::publicListing);
    // A prefix is not enough: "public" does not select publicListing.
    EXPECT_EQ(fromRawValue<ListingVisibility>(u"public"), std::nullopt);
}
