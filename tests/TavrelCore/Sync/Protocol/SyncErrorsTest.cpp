/*
 * Turns HTTP answers into verdicts and checks how sync errors and outcomes compare and print.
 * syncCheckVerdict runs checkSyncResponse and folds what it throws into one SyncCheckVerdict, so a
 * table of statuses and bodies can be compared row by row, with describeSyncVerdict wording the
 * mismatches. Relative instants are counted from the fixed kResponseNow instead of the clock,
 * which keeps the expected values exact. The last test hands damaged bodies to the page and result
 * decoders, which must report them as SyncError.
 */
#include "Accounts/AuthModel.h"
#include "CardContent/JSONValue.h"
#include "Sync/Protocol/SyncAnswerDecoding.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncResponseCheck.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <variant>

namespace tavrel {
namespace {

// A whole second in UTC: the milliseconds are zero, so adding 999 ms stays within 09:05:07 and one
// added millisecond is a real difference.
const QDateTime kResponseNow(QDate(2024, 3, 1), QTime(9, 5, 7), QTimeZone::utc());

TEST(SyncErrors, ErrorsAndOutcomesCompareByCaseAndValues)
{
    EXPECT_EQ(SyncError::server(500, std::nullopt), SyncError::server(500, std::nullopt));
    EXPECT_NE(SyncError::server(500, std::nullopt), SyncError::server(500, QStringLiteral("invalid_cursor")));
    EXPECT_NE(SyncError::server(500, std::nullopt), SyncError::server(502, std::nullopt));
    // A rate limit without an instant is a different value from one that names an instant.
    EXPECT_NE(SyncError::rateLimited(std::nullopt), SyncError::rateLimited(kResponseNow));
    EXPECT_EQ(SyncError::feedRewound(7), SyncError::feedRewound(7));
    EXPECT_NE(SyncError::feedRewound(7), SyncError::feedRewound(0));
    // The text of a decoding error takes no part in equality, so two decoding failures compare
    // equal whatever their wording.
    EXPECT_EQ(SyncError::decoding("one"), SyncError::decoding("another"));
    EXPECT_NE(SyncError::mediaUnavailable(QStringLiteral("media_size_mismatch")),
              SyncError::mediaUnavailable(QStringLiteral("media_checksum_mismatch")));
    // The error is examined through an exception_ptr, so the caller need not rethrow it; an
    // AuthError held there is simply no match.
    EXPECT_TRUE(isSyncError(std::make_exception_ptr(SyncError::incomingJournalFull()), SyncError::Kind::incomingJournalFull));
    EXPECT_FALSE(isSyncError(std::make_exception_ptr(AuthError::network({})), SyncError::Kind::decoding));

    // The count is 2 on both sides, so only the case can make these outcomes differ.
    EXPECT_NE(SyncOutcome::attention(2), SyncOutcome::rejected(2));
    EXPECT_NE(SyncOutcome::attention(2), SyncOutcome::pending(2));
    EXPECT_EQ(SyncOutcome::cooldown(kResponseNow), SyncOutcome::cooldown(kResponseNow));
    EXPECT_NE(SyncOutcome::cooldown(kResponseNow), SyncOutcome::cooldown(kResponseNow.addMSecs(1)));
    EXPECT_EQ(SyncOutcome::synced(), SyncOutcome::synced());
}

TEST(SyncErrors, AnOutcomesTextNamesItsCaseAndLabelledValue)
{
    EXPECT_EQ(SyncOutcome::synced().description(), QStringLiteral("synced"));
    EXPECT_EQ(SyncOutcome::scopeSelectionRequired().description(), QStringLiteral("scopeSelectionRequired"));
    EXPECT_EQ(SyncOutcome::pending(3).description(), QStringLiteral("pending(3)"));
    EXPECT_EQ(SyncOutcome::attention(2).description(), QStringLiteral("attention(conflicts: 2)"));
    EXPECT_EQ(SyncOutcome::rejected(1).description(), QStringLiteral("rejected(items: 1)"));
    // The instant is 11:05:07.999 at offset +02:00. The text goes back to UTC, giving 09:05:07,
    // and cuts the 999 ms off instead of rounding up to 09:05:08.
    EXPECT_EQ(SyncOutcome::cooldown(kResponseNow.addMSecs(999).toTimeZone(QTimeZone(7200))).description(),
              QStringLiteral("cooldown(until: 2024-03-01 09:05:07 +0000)"));
}

TEST(SyncErrors, RetryAfterReadsSecondsOrAnHttpDateAndNothingElse)
{
    struct Row {
        std::optional<QByteArray> header;
        // Holds no value when the header gives no usable instant, whether it is absent, blank or
        // malformed.
        std::optional<QDateTime> instant;
    };
    // Numbers are read as decimal seconds after trimming, so " 7.5 \r\n" adds 7500 ms and "1e3"
    // adds 1000 s. The 2015 date lies before kResponseNow and still comes back unchanged, so a
    // past instant is not clamped. A value such as 1e300 is a finite double but yields nothing, as
    // do a negative number, trailing letters and a zone other than GMT.
    const Row rows[] = {
        {QByteArray("120"), kResponseNow.addSecs(120)},
        {QByteArray(" 7.5 \r\n"), kResponseNow.addMSecs(7500)},
        {QByteArray("0"), kResponseNow},
        {QByteArray("+3"), kResponseNow.addSecs(3)},
        {QByteArray("1e3"), kResponseNow.addSecs(1000)},
        {QByteArray("Wed, 21 Oct 2015 07:28:00 GMT"), QDateTime(QDate(2015, 10, 21), QTime(7, 28), QTimeZone::utc())},
        {QByteArray("-5"), std::nullopt},
        {QByteArray("soon"), std::nullopt},
        {QByteArray("inf"), std::nullopt},
        {QByteArray("nan"), std::nullopt},
        {QByteArray("1e300"), std::nullopt},
        {QByteArray("12abc"), std::nullopt},
        {QByteArray("+-1"), std::nullopt},
        {QByteArray("Wed, 32 Oct 2015 07:28:00 GMT"), std::nullopt},
        {QByteArray("Wed, 21 Oct 2015 07:28:00 UTC"), std::nullopt},
        {QByteArray("   "), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(retryAfterInstant(row.header, kResponseNow), row.instant) << row.header.value_or("(none)").constData();
}

// What the check throws: a SyncError, an AuthError kind, or nothing.
using SyncCheckVerdict = std::variant<std::monostate, SyncError, AuthError::Kind>;

// An omitted retryAfter means the answer had no such header. An exception of another type is not
// caught here and fails the calling test.
SyncCheckVerdict syncCheckVerdict(int status, const QByteArray &body, const std::optional<QByteArray> &retryAfter = {})
{
    try {
        checkSyncResponse(status, retryAfter, body, kResponseNow);
    } catch (const SyncError &error) {
        return error;
    } catch (const AuthError &error) {
        // Just the kind is kept, because the table has no expectation about the rest of an
        // AuthError.
        return error.kind();
    }
    // Returning normally is how checkSyncResponse reports success; monostate stands for that.
    return std::monostate{};
}

std::string describeSyncVerdict(const SyncCheckVerdict &verdict)
{
    if (const auto *error = std::get_if<SyncError>(&verdict))
        return error->what();
    if (const auto *kind = std::get_if<AuthError::Kind>(&verdict))
        return rawValue(*kind).toStdString();
    return "success";
}

TEST(SyncErrors, TheStatusTableTurnsEveryAnswerIntoSuccessOrOneFailure)
{
    // Used by the 409 row: the same body that means a rewound feed under 410 stays an ordinary
    // server error under 409.
    const QString rewound = QStringLiteral("sync_feed_rewound");
    struct Row {
        int status;
        QByteArray body;
        SyncCheckVerdict verdict;
    };
    // A 2xx body is not parsed, so "not json" passes, and 300 is already a failure. The code
    // inside "error" wins over the top-level one, which serves as fallback; the epoch is still
    // taken from "error" in that case, and is 0 when missing. An epoch of the wrong type, "7" in
    // quotes, costs the code as well, so that 410 becomes a server error with no code. Statuses
    // 401 and 429 keep their own failure whatever code the body carries.
    const Row rows[] = {
        {200, "", std::monostate{}},
        {204, "", std::monostate{}},
        {299, "not json", std::monostate{}},
        {300, "", SyncError::server(300, std::nullopt)},
        {401, R"({"error":{"code":"account_deleted"}})", AuthError::Kind::unauthorized},
        {410, R"({"error":{"code":"sync_feed_rewound","restoreEpoch":7}})", SyncError::feedRewound(7)},
        {410, R"({"code":"sync_feed_rewound"})", SyncError::feedRewound(0)},
        {410, R"({"error":{"restoreEpoch":3},"code":"sync_feed_rewound"})", SyncError::feedRewound(3)},
        {410, R"({"error":{"code":"snapshot_expired"}})", SyncError::server(410, QStringLiteral("snapshot_expired"))},
        {410, "<html>Gone</html>", SyncError::server(410, std::nullopt)},
        {410, R"({"error":{"code":"sync_feed_rewound","restoreEpoch":"7"}})", SyncError::server(410, std::nullopt)},
        {500, R"({"error":{"code":"invalid_cursor"},"code":"snapshot_expired"})",
         SyncError::server(500, QStringLiteral("invalid_cursor"))},
        {500, R"({"error":{},"code":"snapshot_expired"})", SyncError::server(500, QStringLiteral("snapshot_expired"))},
        {500, R"({"error":"invalid_cursor"})", SyncError::server(500, std::nullopt)},
        {500, R"({"code":7})", SyncError::server(500, std::nullopt)},
        {400, R"({"error":{"code":"invalid_cursor"}})", SyncError::server(400, QStringLiteral("invalid_cursor"))},
        {409, R"({"error":{"code":"sync_feed_rewound","restoreEpoch":7}})", SyncError::server(409, rewound)},
        {429, R"({"error":{"code":"sync_feed_rewound"}})", SyncError::rateLimited(std::nullopt)},
    };
    for (const Row &row : rows) {
        // No retry header is passed, so the 429 row expects a rate limit without an instant.
        const SyncCheckVerdict verdict = syncCheckVerdict(row.status, row.body);
        EXPECT_TRUE(verdict == row.verdict) << row.status << " " << row.body.constData() << ": "
                                            << describeSyncVerdict(verdict) << ", expected "
                                            << describeSyncVerdict(row.verdict);
    }
    // 120 seconds after 09:05:07 is 09:07:07, which shows that the header reaches the rate limit
    // error.
    EXPECT_TRUE(syncCheckVerdict(429, "", QByteArray("120")) ==
                SyncCheckVerdict(SyncError::rateLimited(kResponseNow.addSecs(120))));
}

TEST(SyncErrors, AnErrorBodyNestedPastTheJSONLimitReadsAsNoBody)
{
    const int depth = JSONValue::maximumDepth * 40;
    // Brackets and braces are balanced, so the nesting is the one unusual thing about this body.
    const QByteArray deep = R"({"error":{"code":"x","detail":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}}";
    EXPECT_TRUE(syncCheckVerdict(503, deep) == SyncCheckVerdict(SyncError::server(503, QStringLiteral("x"))));
}

TEST(SyncErrors, AnAnswerThatIsNotItsRecordIsADecodingFailure)
{
    // Just past the limit. The envelope around the payload has its required members, which leaves
    // the depth as the reason to fail.
    const int depth = JSONValue::maximumDepth + 10;
    const QByteArray deepPayload =
        R"({"changes":[{"envelopeVersion":2,"kind":"deck","schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","payload":)" +
        QByteArray(depth, '[') + QByteArray(depth, ']') + R"(}],"nextCursor":"c","hasMore":false})";
    // Ends in the middle of a key, as a broken transfer would leave it.
    const QByteArray cut = R"({"changes":[],"nextCursor":"c","hasM)";
    for (const QByteArray &body : {QByteArray("{}"), QByteArray(""), cut, deepPayload}) {
        // Written out instead of using EXPECT_THROW because the kind of the caught error matters,
        // not just its type.
        try {
            (void)decodeSyncPullPage(body);
            ADD_FAILURE() << "read: " << body.left(80).constData();
        } catch (const SyncError &error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::decoding) << body.left(80).constData();
        }
    }
    EXPECT_THROW((void)decodeSyncResults("{}"), SyncError);
    EXPECT_THROW((void)decodeSyncBootstrapPage(R"({"snapshotId":"S"})"), SyncError);
    // The counterpart: an empty change list is a valid page as long as the cursor and the flag are
    // there.
    EXPECT_EQ(decodeSyncPullPage(R"({"changes":[],"nextCursor":"c","hasMore":true})").nextCursor, QStringLiteral("c"));
}

} // namespace
} // namespace tavrel
