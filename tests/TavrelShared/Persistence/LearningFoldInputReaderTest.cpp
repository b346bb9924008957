/*
 * Checks what readLearningFoldInput collects for one scope, memory unit and deck from stored
 * review rows, policy rows and a checkpoint. Each test stores rows through the shared fixture,
 * calls read() and compares the events, order keys, time zones and checkpoint it returns. Event
 * rows are built in two steps: an outbox helper makes the transport envelope, then insertRecord
 * saves a row carrying it. Rows for another scope, unit or deck are added beside the wanted ones,
 * so a filter that is too wide shows up as an extra event or key.
 */
#include "DeckRepositoryContract.h"
#include "StoredLearningHistoryFixture.h"

#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/LearningFoldInputReader.h"
#include "Sync/Protocol/SyncJSON.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::contract;
using namespace tavrel::persistence;

namespace {

class LearningFoldInputReaderTest : public ::testing::Test {
protected:
    // Declared before fx, whose clock lambda reads it, and scope comes after fx because it is
    // taken from it: members are initialised in declaration order.
    QDateTime now = contractNow();
    tavrel::testing::StoredLearningHistoryFixture fx{[this] { return now; }};
    QString scope = fx.scope.selectedScopeId();
    QUuid unit = QUuid::createUuid();
    QUuid deckID = QUuid::createUuid();

    // The unit and deck are fixed for a test, so only the scope can vary between reads.
    LearningFoldInput read(const QString &inScope) { return readLearningFoldInput(fx.context, inScope, unit, deckID); }
    LearningFoldInput read() { return read(scope); }

    // Ids are fresh on each call while rating and time stay the same, so two reviews of one unit
    // differ in their ids.
    ReviewEvent review(const QUuid &memoryUnit)
    {
        ReviewEvent event;
        event.schemaVersion = 7; // the envelope's rebuilt event is always version 1
        event.id = QUuid::createUuid();
        event.memoryUnitID = memoryUnit;
        event.rating = ReviewRating::easy;
        event.sessionID = QUuid::createUuid();
        event.occurredAt = now;
        return event;
    }
    // A review record carrying the envelope's bytes, or none; its payload is a valid review either way.
    template <typename Row>
    void insertRecord(const QUuid &id, const QUuid &subject, const std::optional<LearningEventEnvelope> &envelope,
                      const QString &inScope)
    {
        // The subject is the deck for a policy row and the memory unit for a review row. It is
        // passed apart from the envelope, so a test can store a row whose envelope speaks of
        // something else.
        Row row = Row::create(fx.context.schema());
        row.setScopeId(inScope);
        // Keyed by a new UUID and not by the event id, so rows that repeat an event id still get
        // distinct scoped keys.
        row.setScopedKey(ScopedKeys::scopedKey(inScope, QUuid::createUuid()));
        row.setId(id);
        // Decided at compile time, so a row type needs only the setter of its own branch.
        if constexpr (std::is_same_v<Row, PersistedSchedulerPolicyEventRecord>)
            row.setDeckId(subject);
        else
            row.setMemoryUnitId(subject);
        row.setOccurredAt(now);
        // Even a policy row gets a review as payload. That review has its own new id and version
        // 7, so an event taken from the payload could not equal the one a test expects.
        row.setPayloadData(QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(review(subject))));
        if (envelope)
            row.setTransportEnvelopeData(QByteArray::fromStdString(SyncJSON::encoder().encode(*envelope)));
        fx.context.insert(row.record());
        fx.context.save();
    }
    LearningEventEnvelope reviewEnvelope(const ReviewEvent &event, const QString &zone = QStringLiteral("Asia/Tokyo"))
    {
        auto envelope = fx.learningOutbox.makeReviewEventEnvelope(event, zone);
        // The rollback also drops any other unsaved change in the context. Rows stored earlier
        // survive it because insertRecord saves each one.
        fx.context.rollback(); // keep the clock as it was; only the envelope is wanted
        return envelope;
    }
    LearningEventEnvelope policyEnvelope(const SchedulerPolicyEvent &event)
    {
        auto envelope = fx.learningOutbox.makeSchedulerPolicyEnvelope(event);
        fx.context.rollback();
        return envelope;
    }
};

TEST_F(LearningFoldInputReaderTest, AnUnknownUnitHasAnEmptyInput)
{
    const LearningFoldInput input = read();
    EXPECT_TRUE(input.reviews.empty());
    EXPECT_TRUE(input.policyEvents.empty());
    EXPECT_TRUE(input.orderKeys.isEmpty());
    EXPECT_TRUE(input.timezoneIDs.isEmpty());
    EXPECT_FALSE(input.checkpoint);
}

TEST_F(LearningFoldInputReaderTest, EventsAreRebuiltFromTheirEnvelopesAlone)
{
    // Five rows follow, and only this one may produce a review.
    const ReviewEvent event = review(unit);
    const LearningEventEnvelope envelope = reviewEnvelope(event);
    insertRecord<PersistedReviewEventRecord>(event.id, unit, envelope, scope);
    // Without an envelope a record contributes nothing, though its payload decodes.
    insertRecord<PersistedReviewEventRecord>(QUuid::createUuid(), unit, std::nullopt, scope);
    // A practice envelope on a review record: a key and a zone, no review.
    PracticeAttempt attempt;
    attempt.id = QUuid::createUuid();
    attempt.memoryUnitID = unit;
    attempt.sessionID = QUuid::createUuid();
    attempt.occurredAt = now;
    const auto practice = fx.learningOutbox.makePracticeAttemptEnvelope(attempt);
    fx.context.rollback();
    insertRecord<PersistedReviewEventRecord>(attempt.id, unit, practice, scope);
    // Another scope's record and another unit's record stay out.
    insertRecord<PersistedReviewEventRecord>(QUuid::createUuid(), unit, reviewEnvelope(review(unit)), "account:x");
    // Both the row's unit and the unit inside the envelope differ from the one being read.
    insertRecord<PersistedReviewEventRecord>(QUuid::createUuid(), QUuid::createUuid(),
                                             reviewEnvelope(review(QUuid::createUuid())), scope);

    const LearningFoldInput input = read();
    ASSERT_EQ(input.reviews.size(), 1u);
    ReviewEvent expected = event;
    // The stored event had version 7; the one rebuilt from the envelope has 1, and everything else
    // must match.
    expected.schemaVersion = 1;
    EXPECT_EQ(input.reviews[0], expected);
    // Of the five rows, the review and the practice attempt give a key each. The row without an
    // envelope, the other scope's and the other unit's give none.
    EXPECT_EQ(input.orderKeys.size(), 2);
    EXPECT_EQ(input.orderKeys.value(event.id), envelope.orderKey());
    EXPECT_TRUE(input.orderKeys.contains(attempt.id));
    EXPECT_EQ(input.timezoneIDs.value(event.id), "Asia/Tokyo");
    // No zone was passed for the practice attempt, unlike the review with its default of
    // Asia/Tokyo.
    EXPECT_EQ(input.timezoneIDs.value(attempt.id), "UTC");
}

TEST_F(LearningFoldInputReaderTest, PolicyEventsOfTheDeckOnlyAndTheFirstKeyOfAnIdWins)
{
    const SchedulerPolicyEvent policy{QUuid::createUuid(), deckID, now, SchedulerPolicyPayloadV1::sm2Default()};
    insertRecord<PersistedSchedulerPolicyEventRecord>(policy.id, deckID, policyEnvelope(policy), scope);
    const SchedulerPolicyEvent otherDeck{QUuid::createUuid(), QUuid::createUuid(), now,
                                         SchedulerPolicyPayloadV1::sm2Default()};
    insertRecord<PersistedSchedulerPolicyEventRecord>(otherDeck.id, otherDeck.deckID, policyEnvelope(otherDeck), scope);
    // Same event id and deck as the first row, so only the scope keeps it out. Let in, it would
    // make a third policy event.
    insertRecord<PersistedSchedulerPolicyEventRecord>(policy.id, deckID, policyEnvelope(policy), "account:x");
    // A policy record whose envelope is about a memory unit: keys, no policy event.
    const ReviewEvent stray = review(unit);
    // The row is filed under the deck and so is read, but the envelope decides what kind of event
    // comes out.
    insertRecord<PersistedSchedulerPolicyEventRecord>(stray.id, deckID, reviewEnvelope(stray), scope);
    // The same event id on a review row (read first) and on a policy row: the review row's key wins.
    const ReviewEvent shared = review(unit);
    // A zone other than the helper's default makes it visible which row supplied the entry for the
    // shared id.
    const auto reviewSide = reviewEnvelope(shared, QStringLiteral("Europe/Paris"));
    insertRecord<PersistedReviewEventRecord>(shared.id, unit, reviewSide, scope);
    auto policySide = policyEnvelope({shared.id, deckID, now, SchedulerPolicyPayloadV1::fsrsDefault()});
    insertRecord<PersistedSchedulerPolicyEventRecord>(shared.id, deckID, policySide, scope);

    const LearningFoldInput input = read();
    // Policy and shared remain out of five policy rows. Losing the key to the review row does not
    // remove the shared policy event itself. Both carry the same time, and they are expected in
    // the order they were inserted.
    ASSERT_EQ(input.policyEvents.size(), 2u);
    EXPECT_EQ(input.policyEvents[0], policy);
    EXPECT_EQ(input.policyEvents[1].id, shared.id);
    EXPECT_EQ(input.orderKeys.value(shared.id), reviewSide.orderKey());
    EXPECT_EQ(input.timezoneIDs.value(shared.id), "Europe/Paris");
    EXPECT_TRUE(input.orderKeys.contains(stray.id));
    EXPECT_FALSE(input.orderKeys.contains(otherDeck.id));
    // One key each for policy, stray and shared; the shared id counts once although two rows carry
    // it.
    EXPECT_EQ(input.orderKeys.size(), 3);
}

TEST_F(LearningFoldInputReaderTest, ACheckpointThatDoesNotDecodeIsNoneAndStays)
{
    // The JSON breaks off before its closing brace, so decoding must fail.
    auto row = initStateCheckpoint(fx.context.schema(), scope, unit, "{\"memoryUnitID\": 3");
    fx.context.insert(row.record());
    fx.context.save();
    EXPECT_FALSE(read().checkpoint);
    // Reading treats the checkpoint as absent but must not delete the row, which is used again
    // below.
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedStateCheckpoint")), 1);

    StateCheckpoint checkpoint;
    checkpoint.memoryUnitID = unit;
    checkpoint.foldTime = now;
    checkpoint.state = SchedulerState::legacySM2(ReviewState());
    checkpoint.currentPolicy = SchedulerPolicyPayloadV1::sm2Default();
    // The same row gets a valid payload, so the difference between the two reads comes from the
    // bytes alone.
    row.setPayloadData(QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(checkpoint)));
    fx.context.save();
    EXPECT_EQ(read().checkpoint, checkpoint);
    EXPECT_FALSE(read("account:x").checkpoint);
}

TEST_F(LearningFoldInputReaderTest, AFailedFetchIsThrown)
{
    for (const char *entity : {"PersistedReviewEventRecord", "PersistedSchedulerPolicyEventRecord",
                               "PersistedStateCheckpoint"}) {
        SCOPED_TRACE(entity);
        // The failure is armed for one fetch of the named entity. Going through all three shows
        // that none of the reader's fetches turns an error into an empty result.
        fx.container->failNextFetch(QString::fromLatin1(entity));
        EXPECT_THROW((void)read(), store::ObjectStoreError);
    }
}

} // namespace
