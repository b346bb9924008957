/*
 * Reads pull pages, snapshot pages and their envelopes from JSON text, then writes them back to
 * see what survives. incomingEnvelopeText builds a minimal valid envelope, readIncomingEnvelope
 * decodes it, and writtenIncoming encodes the result and parses it as plain JSON so that single
 * keys can be inspected. The tests separate what the decoder insists on, such as required keys,
 * types and identifiers, from what it lets through, such as unfamiliar kinds and odd numbers.
 */
#include "Foundation/DecodingError.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncJSON.h"

#include "TestValues.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::uuid;

// Given in upper case while the JSON texts below use lower case, so a match also shows that
// reading ignores the case of an identifier.
const QUuid kIncomingEntity = uuid("5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88");

// An envelope's text with the given members after its required ones.
std::string incomingEnvelopeText(const std::string &more = {})
{
    // A non-empty argument must begin with a comma, since it is pasted straight after the last
    // required member.
    return R"({"envelopeVersion":2,"kind":"deck","schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88")" +
           more + "}";
}

RawSyncEnvelope readIncomingEnvelope(const std::string &text)
{
    return SyncJSON::decoder().decode<RawSyncEnvelope>(text);
}

// Going through generic JSON lets a test tell a key that is missing from a key that holds null,
// which the typed envelope would not show.
nlohmann::json writtenIncoming(const RawSyncEnvelope &envelope)
{
    return nlohmann::json::parse(SyncJSON::encoder().encode(envelope));
}

TEST(SyncIncomingPages, CompatibilityReadsAsRequiredWhenAbsentOrNullAndFailsOnAnyOtherText)
{
    for (const std::string &more : {std::string(), std::string(R"(,"compatibility":null)")}) {
        const RawSyncEnvelope envelope = readIncomingEnvelope(incomingEnvelopeText(more));
        EXPECT_EQ(envelope.compatibility, SyncCompatibilityClass::required);
        // The default is written out explicitly, so a text that lacked the key gains it after one
        // round trip.
        EXPECT_EQ(writtenIncoming(envelope)["compatibility"], "required");
    }
    EXPECT_EQ(readIncomingEnvelope(incomingEnvelopeText(R"(,"compatibility":"optional")")).compatibility,
              SyncCompatibilityClass::optional);
    // The match is exact: a capital letter, an unfamiliar word and a number are all refused
    // instead of falling back to the default.
    for (const std::string bad : {R"("maybe")", R"("Optional")", R"(1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)readIncomingEnvelope(incomingEnvelopeText(R"(,"compatibility":)" + bad)), DecodingError);
        // The first change is good and the second is bad. One unreadable envelope fails the whole
        // page, so no partial list of changes comes out.
        const std::string page = R"({"changes":[)" + incomingEnvelopeText() + "," +
                                 incomingEnvelopeText(R"(,"compatibility":)" + bad) +
                                 R"(],"nextCursor":"c","hasMore":false})";
        EXPECT_THROW((void)SyncJSON::decoder().decode<SyncPullPageV2>(page), DecodingError);
    }
}

TEST(SyncIncomingPages, AnEnvelopeIsReadStructurallyOnlyAndWrittenBackAsRead)
{
    // Version 3, schema version -1, sequence 0 and revision -4 are all accepted, as is a payload
    // beside a deletion date. Reading checks types and not ranges or meaning, so code that uses an
    // envelope has to judge these values itself.
    const RawSyncEnvelope unknown = readIncomingEnvelope(
        R"({"envelopeVersion":3,"kind":"reviewState","schemaVersion":-1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88",)"
        R"("seq":0,"revision":-4,"payload":[1,"two"],"deletedAt":"2024-03-01T09:05:07Z","future":{"a":1}})");
    EXPECT_EQ(unknown.envelopeVersion, 3);
    EXPECT_EQ(unknown.kind, QStringLiteral("reviewState"));
    EXPECT_EQ(unknown.entityID, kIncomingEntity);
    const nlohmann::json written = writtenIncoming(unknown);
    EXPECT_EQ(written["envelopeVersion"], 3);
    EXPECT_EQ(written["kind"], "reviewState");
    EXPECT_EQ(written["entityId"], "5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88");
    // Members the envelope does not know are dropped on reading and cannot be written again.
    EXPECT_FALSE(written.contains("future"));
    // Holds although "future" was lost, because equality covers just what the envelope stores.
    EXPECT_EQ(SyncJSON::decoder().decode<RawSyncEnvelope>(written.dump()), unknown);
    // Equal envelopes have to hash alike to work as keys in a hash container.
    EXPECT_EQ(qHash(SyncJSON::decoder().decode<RawSyncEnvelope>(written.dump())), qHash(unknown));

    // A deletion carries null for its payload, sequence and parent. Null and a missing key both
    // read as no value.
    const RawSyncEnvelope deletion = readIncomingEnvelope(
        incomingEnvelopeText(R"(,"payload":null,"deletedAt":"2024-03-01T09:05:07.250Z","seq":null,"parentId":null)"));
    EXPECT_EQ(deletion.payload, std::nullopt);
    EXPECT_EQ(deletion.seq, std::nullopt);
    EXPECT_EQ(deletion.deletedAt, QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7, 250), QTimeZone::utc()));
    const nlohmann::json deletionWritten = writtenIncoming(deletion);
    // The first three were null in the text and the last two were never there; on writing, both
    // sorts are left out.
    for (const char *absent : {"payload", "seq", "parentId", "position", "revision"})
        EXPECT_FALSE(deletionWritten.contains(absent)) << absent;
}

TEST(SyncIncomingPages, AnEnvelopeWithAMissingOrBadRequiredValueDoesNotRead)
{
    // Each text has a single flaw: a missing version, a null kind, the fraction 2.5, 1e30 which no
    // 64-bit integer can hold, a shortened identifier, a date that is a word, and a version in
    // quotes. The date shows that an optional member may be absent but not malformed.
    const char *broken[] = {
        R"({"kind":"deck","schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"})",
        R"({"envelopeVersion":2,"kind":null,"schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"})",
        R"({"envelopeVersion":2.5,"kind":"deck","schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"})",
        R"({"envelopeVersion":2,"kind":"deck","schemaVersion":1e30,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"})",
        R"({"envelopeVersion":2,"kind":"deck","schemaVersion":1,"entityId":"5e1b6c2a"})",
        R"({"envelopeVersion":2,"kind":"deck","schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","deletedAt":"yesterday"})",
        R"({"envelopeVersion":"2","kind":"deck","schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"})",
    };
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)readIncomingEnvelope(text), DecodingError);
    }
}

TEST(SyncIncomingPages, APullPageNeedsItsCursorAndFlagEvenWhenItIsTheLast)
{
    const auto page = SyncJSON::decoder().decode<SyncPullPageV2>(R"({"changes":[],"nextCursor":"c9","hasMore":false})");
    EXPECT_TRUE(page.changes.empty());
    EXPECT_EQ(page.nextCursor, QStringLiteral("c9"));
    // Each of the first three texts drops one key and the fourth has a null cursor. The list, the
    // cursor and the flag are thus all required, even when hasMore is false and no page follows.
    for (const char *text : {R"({"changes":[],"hasMore":false})", R"({"changes":[],"nextCursor":"c9"})",
                             R"({"nextCursor":"c9","hasMore":false})", R"({"changes":[],"nextCursor":null,"hasMore":false})",
                             "{}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)SyncJSON::decoder().decode<SyncPullPageV2>(text), DecodingError);
    }
}

TEST(SyncIncomingPages, ASnapshotPageKeepsItsTextsAndNumbersItsChangesFromTheOffset)
{
    // The three envelopes are identical, so their content cannot tell their delivery keys apart.
    const std::string text = R"({"snapshotId":"S","expiresAt":"2024-03-01T09:05:07Z","coveredKinds":["deck","widget"],)"
                             R"("ordinalOffset":400,"changes":[)" +
                             incomingEnvelopeText() + "," + incomingEnvelopeText() + "," + incomingEnvelopeText() +
                             R"(],"unknown":1})";
    const auto page = SyncJSON::decoder().decode<SyncBootstrapPageV2>(text);
    // The covered kinds stay plain texts in the order received, so "widget" is kept.
    EXPECT_EQ(page.coveredKinds, (std::vector<QString>{QStringLiteral("deck"), QStringLiteral("widget")}));
    EXPECT_EQ(page.nextPageToken, std::nullopt);
    EXPECT_EQ(page.resumeCursor, std::nullopt);
    EXPECT_EQ(page.totalItems, std::nullopt);
    EXPECT_EQ(page.restoreEpoch, std::nullopt);
    ASSERT_EQ(page.changes.size(), 3U);
    EXPECT_EQ(page.changes[0].seq, std::nullopt);
    QStringList keys;
    for (std::size_t i = 0; i < page.changes.size(); ++i)
        keys << IncomingDelivery::snapshot(page, i).deliveryKey();
    // The number in the key is the page's ordinalOffset plus the index, 400 + 0 to 400 + 2.
    // Identical changes therefore still get distinct keys.
    EXPECT_EQ(keys, (QStringList{"snapshot:S:400", "snapshot:S:401", "snapshot:S:402"}));

    const nlohmann::json written = nlohmann::json::parse(SyncJSON::encoder().encode(page));
    EXPECT_FALSE(written.contains("unknown"));
    EXPECT_FALSE(written.contains("nextPageToken"));
    // The text came in without a fraction; writing puts in three digits for the milliseconds.
    EXPECT_EQ(written["expiresAt"], "2024-03-01T09:05:07.000Z");

    // Fills the four optional members that the first text lacked, to show that they survive a
    // round trip when present.
    SyncBootstrapPageV2 more = page;
    more.nextPageToken = QStringLiteral("p2");
    more.resumeCursor = QStringLiteral("c1");
    more.totalItems = 1200;
    more.restoreEpoch = 7;
    const auto again = SyncJSON::decoder().decode<SyncBootstrapPageV2>(SyncJSON::encoder().encode(more));
    EXPECT_EQ(again.nextPageToken, QStringLiteral("p2"));
    EXPECT_EQ(again.resumeCursor, QStringLiteral("c1"));
    EXPECT_EQ(again.totalItems, 1200);
    EXPECT_EQ(again.restoreEpoch, 7);
    EXPECT_EQ(again.changes, more.changes);

    // The missing key is expiresAt; the empty lists and the zero offset would be acceptable.
    EXPECT_THROW((void)SyncJSON::decoder().decode<SyncBootstrapPageV2>(
                     R"({"snapshotId":"S","coveredKinds":[],"ordinalOffset":0,"changes":[]})"),
                 DecodingError);
}

} // namespace
} // namespace tavrel
