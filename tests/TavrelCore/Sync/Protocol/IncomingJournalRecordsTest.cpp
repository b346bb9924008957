#include "Foundation/DecodingError.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncJSON.h"

#include "TestValues.h"
#include "ThrownError.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

IncomingDelivery readJournalDelivery(const char *text)
{
    return SyncJSON::decoder().decode<IncomingDelivery>(text);
}

TEST(IncomingJournalRecords, DeliveryKeysNameTheFeedPositionOrTheSnapshotOrdinal)
{
    const IncomingDelivery delta = readJournalDelivery(R"({"delta":{"seq":42}})");
    ASSERT_NE(delta.asDelta(), nullptr);
    EXPECT_EQ(delta.asDelta()->seq, 42);
    EXPECT_EQ(delta.deliveryKey(), QStringLiteral("delta:42"));
    EXPECT_EQ(IncomingDelivery::snapshot(QStringLiteral("snap:1"), 0).deliveryKey(), QStringLiteral("snapshot:snap:1:0"));
    EXPECT_EQ(IncomingDelivery::snapshot(QStringLiteral("S"), -1).deliveryKey(), QStringLiteral("snapshot:S:-1"));
    EXPECT_EQ(IncomingDelivery::delta(-7).deliveryKey(), QStringLiteral("delta:-7"));

    const IncomingDelivery withExtra = readJournalDelivery(R"({"delta":{"seq":3},"note":"x"})");
    EXPECT_EQ(withExtra, IncomingDelivery::delta(3));
    const IncomingDelivery snapshot = IncomingDelivery::snapshot(QStringLiteral("S"), 9);
    EXPECT_EQ(SyncJSON::encoder().encode(snapshot), R"({"snapshot":{"id":"S","ordinal":9}})");
    EXPECT_EQ(readJournalDelivery(R"({"snapshot":{"id":"S","ordinal":9}})"), snapshot);
    EXPECT_NE(qHash(IncomingDelivery::delta(9)), qHash(snapshot));
}

TEST(IncomingJournalRecords, ADeliveryMustNameExactlyOneCaseWithItsWholeInnerObject)
{
    for (const char *text : {R"({"delta":{"seq":1},"snapshot":{"id":"S","ordinal":0}})", "{}", R"({"other":{}})"}) {
        SCOPED_TRACE(text);
        const auto error = testing::errorThrownBy<DecodingError>([&] { (void)readJournalDelivery(text); },
                                                                 DecodingError(DecodingError::Kind::keyNotFound, "", ""));
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
        EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
    }
    for (const char *text : {R"({"delta":{}})", R"({"snapshot":{"id":"S"}})", R"({"delta":5})", R"({"delta":null})", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)readJournalDelivery(text), DecodingError);
    }
}

TEST(IncomingJournalRecords, StatusesReadOnlyFromTheirExactRawTexts)
{
    EXPECT_EQ(allCases<IncomingApplyStatus>().size(), 7U);
    for (const IncomingApplyStatus status : allCases<IncomingApplyStatus>()) {
        IncomingJournalRecord record{IncomingDelivery::delta(1), {}, status};
        record.envelope.kind = QStringLiteral("deck");
        const std::string text = SyncJSON::encoder().encode(record);
        EXPECT_NE(text.find("\"status\":\"" + rawValue(status).toStdString() + "\""), std::string::npos) << text;
        EXPECT_EQ(SyncJSON::decoder().decode<IncomingJournalRecord>(text), record);
    }
    EXPECT_EQ(fromRawValue<IncomingApplyStatus>(u"blockedUnsupported"), IncomingApplyStatus::blockedUnsupported);
    for (const char *text : {"Pending", "blocked", "", "waiting_for_media"})
        EXPECT_EQ(fromRawValue<IncomingApplyStatus>(QString::fromLatin1(text)), std::nullopt) << text;
    EXPECT_THROW((void)SyncJSON::decoder().decode<IncomingJournalRecord>(
                     R"({"delivery":{"delta":{"seq":1}},"status":"Applied","envelope":{"envelopeVersion":2,"kind":"deck",)"
                     R"("schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"}})"),
                 DecodingError);
}

TEST(IncomingJournalRecords, ARecordIsIdentifiedByItsDeliveryAndComparedWhole)
{
    const auto record = SyncJSON::decoder().decode<IncomingJournalRecord>(
        R"({"delivery":{"snapshot":{"id":"S","ordinal":4}},"status":"parked","envelope":{"envelopeVersion":2,)"
        R"("kind":"deck","schemaVersion":1,"entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"}})");
    EXPECT_EQ(record.id(), QStringLiteral("snapshot:S:4"));
    EXPECT_EQ(record.envelope.compatibility, SyncCompatibilityClass::required);
    IncomingJournalRecord applied = record;
    applied.status = IncomingApplyStatus::applied;
    EXPECT_EQ(applied.id(), record.id());
    EXPECT_NE(applied, record);
    EXPECT_NE(qHash(applied), qHash(record));
    EXPECT_EQ((SyncBootstrapResumePoint{"S", "p2"}), (SyncBootstrapResumePoint{"S", "p2"}));
    EXPECT_NE((SyncBootstrapResumePoint{"S", "p2"}), (SyncBootstrapResumePoint{"S", "p3"}));
}

} // namespace
} // namespace tavrel
