/*
 * Checks how a scope's installation clock issues sequence numbers and event stamps, and how an
 * envelope becomes an outbox row. The fixture's wall clock is an integer that stands still, so
 * repeated stamps share one millisecond and must differ by logical counter. The tests call the
 * outbox, then read the clock row or outbox row back through the same context.
 */
#include "Foundation/DecodingError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredLearningOutbox.h"

#include <nlohmann/json.hpp>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;
using Code = store::ObjectStoreError::Code;

namespace {

class StoredLearningOutboxTest : public PersistenceTest {
protected:
    FixedSelectedScope selected{scope};
    InMemoryInstallationIdentity identity;
    std::int64_t nowMillis = 1'772'352'930'250;
    // Uses the members above, so it must stay declared after them. The lambda reads nowMillis at
    // call time.
    StoredLearningOutbox outbox{context, selected, identity,
                                [this] { return QDateTime::fromMSecsSinceEpoch(nowMillis, Qt::UTC); },
                                QTimeZone::utc()};

    // The result tests false while the scope has no clock row.
    PersistedInstallationClock clock() { return scopeRow<PersistedInstallationClock>(context, scope); }

    ReviewEvent review()
    {
        ReviewEvent event;
        event.id = QUuid::createUuid();
        event.memoryUnitID = QUuid::createUuid();
        event.occurredAt = QDateTime::fromMSecsSinceEpoch(nowMillis, Qt::UTC);
        return event;
    }
};

TEST_F(StoredLearningOutboxTest, TheFirstEventOfAScopeCreatesItsClock)
{
    const auto issued = outbox.nextClock();
    EXPECT_EQ(issued.deviceSeq, 1);
    EXPECT_EQ(issued.eventClock.physicalMillis, nowMillis);
    EXPECT_EQ(issued.eventClock.logicalCounter, 0u);
    ASSERT_TRUE(clock());
    EXPECT_EQ(clock().deviceSeq(), 1);
    EXPECT_EQ(clock().installationId(), identity.installationID(clock().storeInstanceNonce()));

    const auto second = outbox.nextClock(); // the same millisecond
    EXPECT_EQ(second.eventClock.physicalMillis, nowMillis);
    EXPECT_EQ(second.eventClock.logicalCounter, 1u);
    EXPECT_EQ(second.deviceSeq, 2);
}

TEST_F(StoredLearningOutboxTest, ARowMadeBySyncTakesTheProvidersIdentityAtTheFirstLocalEvent)
{
    auto row = PersistedInstallationClock::create(schema);
    row.setScopeId(scope);
    // The random installation id is not the one the provider gives for the row's nonce. The first
    // local event replaces it and restarts the numbering, so 41 is followed by 1 and not 42.
    writeClockRow(row, InstallationClockRow::fresh(scope, QUuid::createUuid(), QUuid::createUuid()));
    row.setDeviceSeq(41);
    context.insert(row.record());
    (void)outbox.nextClock();
    EXPECT_EQ(row.installationId(), identity.installationID(row.storeInstanceNonce()));
    EXPECT_EQ(row.deviceSeq(), 1);
}

TEST_F(StoredLearningOutboxTest, FailuresLeaveTheClockAsItWas)
{
    // A new clock row needs an installation id, so a failing provider must leave no half-made row
    // behind.
    identity.setFailing(true);
    EXPECT_THROW((void)outbox.nextClock(), InstallationIdentityUnavailable);
    EXPECT_FALSE(clock());
    identity.setFailing(false);

    (void)outbox.nextClock();
    // One below the limit leaves a single number to issue. The call after that throws and the row
    // stays at the limit.
    clock().setDeviceSeq(InstallationClock::maximumDeviceSeq - 1);
    EXPECT_EQ(outbox.nextClock().deviceSeq, InstallationClock::maximumDeviceSeq);
    EXPECT_THROW((void)outbox.nextClock(), LearningOutboxError);
    EXPECT_EQ(clock().deviceSeq(), InstallationClock::maximumDeviceSeq);

    container->failNextFetch(QStringLiteral("PersistedInstallationClock"));
    EXPECT_EQ(storeErrorOf([&] { (void)outbox.nextClock(); }), Code::fetchFailed);
}

TEST_F(StoredLearningOutboxTest, EnqueueStoresTheEnvelopesSyncJsonUnderItsEventKey)
{
    const auto envelope = outbox.makeReviewEventEnvelope(review(), std::nullopt);
    // The returned bytes are exactly what the row holds, so a caller can keep the same bytes
    // elsewhere.
    const QByteArray bytes = outbox.enqueueEnvelope(envelope);
    context.save();
    const auto rows = fetchAll<PersistedLearningOutboxEntry>(context);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().scopedEventKey(), ScopedKeys::scopedEventKey(scope, envelope.eventID));
    EXPECT_EQ(rows.front().clientMutationId(), envelope.clientMutationID);
    EXPECT_EQ(rows.front().envelopeData(), bytes);
    EXPECT_EQ(rows.front().terminalCode(), std::nullopt);
    const auto json = nlohmann::json::parse(bytes.toStdString());
    // The fraction .250 comes from the last three digits of nowMillis; encoding must not drop the
    // milliseconds.
    EXPECT_EQ(json["occurredAt"], "2026-03-01T08:15:30.250Z");
    EXPECT_EQ(json["deviceSeq"], 1);

    // The same event twice violates the unique key.
    EXPECT_EQ(storeErrorOf([&] { (void)outbox.enqueueEnvelope(envelope); }), Code::uniqueViolation);
}

} // namespace
