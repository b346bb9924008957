/*
 * Checks the store that records reviews, practice attempts and scheduler policy events, each with
 * an outbox entry holding its transport envelope. Committing a review also updates the card's
 * scheduler and review states, and the whole set is saved once or rolled back. Tests compare a
 * snapshot of card, records, outbox and device clock before and after an operation. Committing a
 * review reports failure by returning false, while the append calls throw after rolling back.
 * Reads are limited to the selected scope, pass over payloads that do not decode, and have a fixed
 * order that does not depend on when rows were inserted.
 */
#include "DeckRepositoryContract.h"
#include "StoredLearningHistoryFixture.h"

#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ReviewSummaryTable.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Sync/Outbox/LearningOutbox.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

using namespace tavrel;
using namespace tavrel::contract;
using namespace tavrel::persistence;

namespace {

// The members build on one another in declaration order: the clock value, the fixture, the
// reference to its history store, the deck and then the card in that deck. Reordering them would
// make an initializer use a member that does not exist yet.
class StoredLearningHistoryStoreTest : public ::testing::Test {
protected:
    QDateTime now = contractNow();
    // The lambda reads the member at each call and does not copy it, so a test that assigns a new
    // instant changes the fixture's time as well.
    tavrel::testing::StoredLearningHistoryFixture fx{[this] { return now; }};
    StoredLearningHistoryStore &history = *fx.history;
    Deck deck = [this] {
        Deck made = contractDeck(QStringLiteral("Deck"));
        fx.repository->createDeck(made);
        return made;
    }();
    Flashcard card = [this] {
        Flashcard made = contractCard(deck.id);
        fx.repository->createFlashcard(made);
        return made;
    }();

    void SetUp() override
    {
        // The deck's own writes (its policy event through the stager) are not the history's.
        fx.syncWorthyCommits = 0;
    }

    // Makes a good review with a fresh identifier, so two calls with the same instant are still
    // two events. The resulting state has one repetition and is due three days after the given
    // instant.
    ReviewEvent review(const QDateTime &at, std::optional<QUuid> session = std::nullopt)
    {
        ReviewState after;
        after.repetitions = 1;
        after.intervalDays = 3;
        after.lastReviewedAt = at;
        after.dueDate = at.addDays(3);
        return ReviewEvent{1, QUuid::createUuid(), card.memoryUnitID, session, ReviewRating::good,
                           SchedulerState::legacySM2(card.reviewState), SchedulerState::legacySM2(after), at};
    }
    // Rebuilds the review state that review() puts into the event's result. The two must be
    // changed together, or the commits here would store a review state that disagrees with the
    // scheduler state.
    static ReviewState stateAfter(const ReviewEvent &event)
    {
        ReviewState state;
        state.repetitions = 1;
        state.intervalDays = 3;
        state.lastReviewedAt = event.occurredAt;
        state.dueDate = event.occurredAt.addDays(3);
        return state;
    }

    // Counts rows across scopes, including corrupt ones, which the store's own reads leave out.
    std::int64_t count(QStringView entity) { return fx.context.count(entity.toString()); }
    // A scope without a clock row reads as 0. That makes "no clock yet" and "unchanged" comparable
    // in a snapshot, without creating the row.
    std::int64_t deviceSeq()
    {
        const auto clock = scopeRow<PersistedInstallationClock>(fx.context, fx.scope.selectedScopeId());
        return clock ? clock.deviceSeq() : 0;
    }
    PersistedFlashcard cardRow()
    {
        return fetchFirst<PersistedFlashcard>(fx.context,
                                              where<PersistedFlashcard>(PersistedFlashcard::Property::id, card.id));
    }
    // What a failed operation must leave: the card, the history, the outbox and the clock as before.
    struct Snapshot {
        std::optional<QByteArray> schedulerStateData;
        std::optional<ReviewState> reviewState;
        std::int64_t records = 0;
        std::int64_t outboxRows = 0;
        std::int64_t seq = 0;
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };
    // Copies the row's values, since the row objects would follow later changes. The sequence
    // number is that of the selected scope, so both snapshots of a comparison have to be taken
    // under the same scope.
    Snapshot snapshot()
    {
        const auto row = cardRow();
        const auto state = row.reviewState();
        return {row.schedulerStateData(), state ? std::optional(toDomain(state)) : std::nullopt,
                count(u"PersistedReviewEventRecord"), count(u"PersistedLearningOutboxEntry"), deviceSeq()};
    }
    // Stores a review whose payload is cut-off JSON but whose scope, unit and instant are valid.
    // The row matches the same queries as a good one and fails only when it is decoded.
    void insertCorruptReview(const QString &scope, const QUuid &unit)
    {
        auto row = initReviewEventRecord(fx.context.schema(), scope, QUuid::createUuid(), unit, now, "{not json");
        fx.context.insert(row.record());
        fx.context.save();
    }
};

TEST_F(StoredLearningHistoryStoreTest, CommitReviewSavesStatesRecordAndOutboxRowOnce)
{
    // The card has no review-state row yet: the commit makes one, linked both ways.
    fx.context.remove(cardRow().reviewState().record());
    fx.context.save();

    const ReviewEvent event = review(now, QUuid::createUuid());
    const ReviewState after = stateAfter(event);
    ASSERT_TRUE(history.commitReview(event, event.resultingState, after, card, deck.id, "Europe/Berlin"));

    const auto row = cardRow();
    EXPECT_EQ(row.schedulerStateData(), encodeSchedulerState(event.resultingState));
    ASSERT_TRUE(row.reviewState());
    EXPECT_EQ(toDomain(row.reviewState()), after);
    // The back link and the scope have to be set on the new row too; a row linked from the card
    // alone would pass the value check above.
    EXPECT_EQ(row.reviewState().card(), row);
    EXPECT_EQ(row.reviewState().scopeId(), fx.scope.selectedScopeId());

    const auto records = fetchAll<PersistedReviewEventRecord>(fx.context);
    const auto outbox = fetchAll<PersistedLearningOutboxEntry>(fx.context);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(records[0].scopedKey(), ScopedKeys::scopedKey(fx.scope.selectedScopeId(), event.id));
    // The record and the outbox entry hold identical envelope bytes, so what is kept in the
    // history is exactly what is queued for sending.
    EXPECT_EQ(records[0].transportEnvelopeData(), outbox[0].envelopeData());
    const auto envelope = LearningEventEnvelope::fromJSON(nlohmann::json::parse(outbox[0].envelopeData().toStdString()));
    EXPECT_EQ(envelope.timezoneName, "Europe/Berlin");
    // The scope's first envelope takes sequence number 1, and its clock row is made within the
    // same commit.
    EXPECT_EQ(deviceSeq(), 1);
    EXPECT_EQ(fx.historyCommits, 1);
    EXPECT_EQ(history.reviewEvents(std::nullopt), std::vector<ReviewEvent>{event});
    EXPECT_EQ(history.reviewSummaries(), std::vector<ReviewEventSummary>{ReviewEventSummary::of(event)});

    // The same event again, whatever it now carries: true, and nothing is touched.
    const Snapshot before = snapshot();
    // The repeat carries different states and an empty time zone name, to show that the event's
    // identifier alone decides. An interval of 99 days reaching the card would change the
    // snapshot.
    ReviewState other = after;
    other.intervalDays = 99;
    EXPECT_TRUE(history.commitReview(event, SchedulerState::legacySM2(other), other, card, deck.id, {}));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(fx.historyCommits, 1);
}

TEST_F(StoredLearningHistoryStoreTest, CommitReviewOfACardOutsideTheDeckOrScopeWritesNothing)
{
    const ReviewEvent event = review(now);
    const Snapshot before = snapshot();
    // The card exists but not in the deck given, so the commit is refused.
    EXPECT_FALSE(history.commitReview(event, event.resultingState, stateAfter(event), card, QUuid::createUuid(), {}));
    fx.scope.select(QStringLiteral("account:other"));
    EXPECT_FALSE(history.commitReview(event, event.resultingState, stateAfter(event), card, deck.id, {}));
    // Back to the first scope before the comparison, because the snapshot reads the clock of
    // whichever scope is selected.
    fx.scope.select(QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11"));
    EXPECT_EQ(snapshot(), before);
    // Counted over both scopes: a refused review must not use up a sequence number or leave a
    // clock behind in the other scope.
    EXPECT_EQ(count(u"PersistedInstallationClock"), 0);
    EXPECT_EQ(fx.historyCommits, 0);
    EXPECT_FALSE(fx.context.hasChanges());
}

TEST_F(StoredLearningHistoryStoreTest, AFailedCommitLeavesNoTraceOfTheReview)
{
    // Each case names one way for a commit to fail and holds the action that sets it up.
    struct Case {
        const char *name;
        std::function<void()> arm;
    };
    // The exhausted sequence comes last because it stores a clock at its maximum, which would make
    // any case after it fail for that reason instead of its own.
    const Case cases[] = {
        {"fault before the save", [this] { fx.historyFaultAt = S3DomainCommitFaultPoint::beforeSave; }},
        {"failing save", [this] { fx.container->failNextSave(); }},
        {"installation identity unavailable", [this] { fx.identity.setFailing(true); }},
        {"sequence exhausted",
         [this] {
             (void)fx.learningOutbox.nextClock();
             scopeRow<PersistedInstallationClock>(fx.context, fx.scope.selectedScopeId())
                 .setDeviceSeq(InstallationClock::maximumDeviceSeq);
             fx.context.save();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Arming comes before the snapshot, as the last case saves a changed clock. Taken the
        // other way round, the comparison would blame the commit for that change.
        c.arm();
        const Snapshot before = snapshot();
        const ReviewEvent event = review(now);
        EXPECT_FALSE(history.commitReview(event, event.resultingState, stateAfter(event), card, deck.id, {}));
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(fx.context.hasChanges());
        EXPECT_EQ(fx.historyCommits, 0);
        // Clears the lasting faults before the next case. The failing save applies to one save and
        // has been used up by the commit.
        fx.historyFaultAt.reset();
        fx.identity.setFailing(false);
    }

    // A failure after the save changes nothing: the review stays saved.
    scopeRow<PersistedInstallationClock>(fx.context, fx.scope.selectedScopeId()).setDeviceSeq(1);
    fx.context.save();
    fx.historyFaultAt = S3DomainCommitFaultPoint::afterSave;
    const ReviewEvent event = review(now);
    // The result is true although the hook failed, since the data was already stored. Returning
    // false would invite the caller to record the review again.
    EXPECT_TRUE(history.commitReview(event, event.resultingState, stateAfter(event), card, deck.id, {}));
    EXPECT_EQ(history.reviewEvents(std::nullopt).size(), 1u);
}

TEST_F(StoredLearningHistoryStoreTest, AStateWithoutJsonFormIsStoredAbsentAndTheCommitStands)
{
    const ReviewEvent event = review(now);
    SchedulerState broken = event.resultingState;
    // Infinity has no JSON form, so this scheduler state cannot be encoded, while the event itself
    // still can.
    broken.payload = JSONValue::object({{QStringLiteral("stability"), JSONValue::number(std::numeric_limits<double>::infinity())}});
    ASSERT_TRUE(history.commitReview(event, broken, stateAfter(event), card, deck.id, {}));
    // The card's scheduler state becomes absent and does not keep its former value, which would
    // belong to the time before this review. The review state is stored as usual.
    EXPECT_EQ(cardRow().schedulerStateData(), std::nullopt);
    EXPECT_EQ(toDomain(cardRow().reviewState()), stateAfter(event));
}

TEST_F(StoredLearningHistoryStoreTest, AppendsRecordOnceAndThrowAfterRollingBack)
{
    const ReviewEvent event = review(now);
    history.appendReviewEvent(event);
    // The second append of the same identifier is neither an error nor a commit: one record, one
    // outbox entry and one commit remain.
    history.appendReviewEvent(event);
    EXPECT_EQ(count(u"PersistedReviewEventRecord"), 1);
    EXPECT_EQ(count(u"PersistedLearningOutboxEntry"), 1);
    EXPECT_EQ(fx.historyCommits, 1);

    // An event for a unit or deck without a row is stored all the same.
    const SchedulerPolicyEvent policy{QUuid::createUuid(), QUuid::createUuid(), now, SchedulerPolicyPayloadV1::sm2Default()};
    history.appendSchedulerPolicyEvent(policy);
    history.appendSchedulerPolicyEvent(policy);
    EXPECT_EQ(history.schedulerPolicyEvents(std::nullopt), std::vector<SchedulerPolicyEvent>{policy});
    EXPECT_EQ(fx.historyCommits, 2);

    // Failures are rolled back, then reported to the caller.
    const auto failed = [&](const std::function<void()> &append) {
        const Snapshot before = snapshot();
        const std::int64_t policies = count(u"PersistedSchedulerPolicyEventRecord");
        bool threw = false;
        try {
            append();
        } catch (const std::exception &) {
            threw = true;
        }
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(count(u"PersistedSchedulerPolicyEventRecord"), policies);
        EXPECT_FALSE(fx.context.hasChanges());
        return threw;
    };
    // Applies to the next save alone, so it must be set right before the call it is meant for.
    fx.container->failNextSave();
    EXPECT_TRUE(failed([&] { history.appendReviewEvent(review(now)); }));
    fx.historyFaultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_TRUE(failed([&] {
        history.appendSchedulerPolicyEvent({QUuid::createUuid(), deck.id, now, SchedulerPolicyPayloadV1::sm2Default()});
    }));
    fx.historyFaultAt.reset();
    // The appends above have already made the clock row. Once it is at the maximum, both the
    // review and the practice attempt below must fail, as each needs a number for its envelope.
    scopeRow<PersistedInstallationClock>(fx.context, fx.scope.selectedScopeId())
        .setDeviceSeq(InstallationClock::maximumDeviceSeq);
    fx.context.save();
    EXPECT_TRUE(failed([&] { history.appendReviewEvent(review(now)); }));
    PracticeAttempt attempt;
    attempt.id = QUuid::createUuid();
    attempt.memoryUnitID = card.memoryUnitID;
    attempt.sessionID = QUuid::createUuid();
    attempt.occurredAt = now;
    EXPECT_TRUE(failed([&] { history.appendPracticeAttempt(attempt); }));
    // Still the two commits from the successful appends; the four failures added none.
    EXPECT_EQ(fx.historyCommits, 2);
}

TEST_F(StoredLearningHistoryStoreTest, StagingLeavesTheSaveToTheCaller)
{
    const SchedulerPolicyEvent policy{QUuid::createUuid(), deck.id, now, SchedulerPolicyPayloadV1::fsrsDefault()};
    // The stager adds to the shared context and leaves it unsaved, so that a caller can save the
    // policy event together with its own changes.
    history.policyStager().appendSchedulerPolicyEvent(policy);
    EXPECT_TRUE(fx.context.hasChanges());
    EXPECT_EQ(fx.historyCommits, 0);
    // Stands for a caller that gives up. The event and its outbox entry must both vanish, which
    // shows that staging stored neither of them on its own.
    fx.context.rollback();
    EXPECT_TRUE(history.schedulerPolicyEvents(deck.id).empty());
    EXPECT_EQ(count(u"PersistedLearningOutboxEntry"), 0);
}

TEST_F(StoredLearningHistoryStoreTest, ReadsKeepToTheScopeAndSkipWhatDoesNotDecode)
{
    const ReviewEvent late = review(now.addSecs(60), QUuid::createUuid());
    const ReviewEvent early = review(now);
    // Appended in reverse of their instants, so a read that returned rows in insertion order would
    // fail.
    history.appendReviewEvent(late);
    history.appendReviewEvent(early);
    insertCorruptReview(fx.scope.selectedScopeId(), card.memoryUnitID);
    PracticeAttempt attempt;
    attempt.id = QUuid::createUuid();
    attempt.memoryUnitID = card.memoryUnitID;
    attempt.sessionID = QUuid::createUuid();
    attempt.occurredAt = now;
    history.appendPracticeAttempt(attempt);

    fx.scope.select(QStringLiteral("account:other"));
    // A review of the same card under another scope. It is the one event seen there and must not
    // appear once the first scope is selected again.
    history.appendReviewEvent(review(now));
    EXPECT_EQ(history.reviewEvents(std::nullopt).size(), 1u);
    fx.scope.select(QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11"));

    EXPECT_EQ(history.reviewEvents(std::nullopt), (std::vector<ReviewEvent>{early, late}));
    EXPECT_EQ(history.reviewEvents(card.memoryUnitID), (std::vector<ReviewEvent>{early, late}));
    EXPECT_TRUE(history.reviewEvents(QUuid::createUuid()).empty());
    EXPECT_EQ(history.practiceAttempts(card.memoryUnitID), std::vector<PracticeAttempt>{attempt});
    // Summaries follow the same order as the events and leave out the corrupt row too.
    EXPECT_EQ(history.reviewSummaries(),
              (std::vector<ReviewEventSummary>{ReviewEventSummary::of(early), ReviewEventSummary::of(late)}));
    // The corrupt row is left where it is.
    EXPECT_EQ(count(u"PersistedReviewEventRecord"), 4);

    // A failing fetch gives an empty list and does not throw, so a caller cannot tell it from an
    // empty history.
    fx.container->failNextFetch(QStringLiteral("PersistedReviewEventRecord"));
    EXPECT_TRUE(history.reviewEvents(std::nullopt).empty());
}

TEST_F(StoredLearningHistoryStoreTest, PolicyEventsFollowTheirOrderKeysThenUnkeyedByInstant)
{
    // Recorded in this order, so their keys ascend, though their instants disagree.
    const SchedulerPolicyEvent first{QUuid::createUuid(), deck.id, now.addDays(2), SchedulerPolicyPayloadV1::sm2Default()};
    const SchedulerPolicyEvent second{QUuid::createUuid(), deck.id, now, SchedulerPolicyPayloadV1::fsrsDefault()};
    history.appendSchedulerPolicyEvent(first);
    history.appendSchedulerPolicyEvent(second);
    // Two without a readable envelope, out of instant order.
    const auto unkeyed = [&](const QDateTime &at, std::optional<QByteArray> envelope) {
        const SchedulerPolicyEvent event{QUuid::createUuid(), deck.id, at, SchedulerPolicyPayloadV1::sm2Default()};
        auto row = initSchedulerPolicyEventRecord(fx.context.schema(), fx.scope.selectedScopeId(), event.id, deck.id,
                                                  at, QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(event)));
        row.setTransportEnvelopeData(envelope);
        fx.context.insert(row.record());
        fx.context.save();
        return event;
    };
    // One envelope parses but lacks its fields, and the other is absent; both count as unkeyed.
    // The later instant goes in first, so insertion order cannot produce the expected result.
    const SchedulerPolicyEvent later = unkeyed(now.addDays(-1), QByteArray("{}"));
    const SchedulerPolicyEvent earlier = unkeyed(now.addDays(-3), std::nullopt);

    std::vector<QUuid> ids;
    for (const SchedulerPolicyEvent &event : history.schedulerPolicyEvents(deck.id))
        ids.push_back(event.id);
    // Sorting by instant alone would give earlier (-3 days), later (-1), second (0), first (+2).
    // The keyed events come first in the order they were recorded, then the unkeyed ones by
    // instant.
    EXPECT_EQ(ids, (std::vector<QUuid>{first.id, second.id, earlier.id, later.id}));
}

TEST_F(StoredLearningHistoryStoreTest, SummariesOfRowsStoredBeforeTheSummaryTableAreFilledAtOpen)
{
    // Two openings of one store need a file on disk that outlives the first container.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("store.sqlite")));
    const QString scope = fx.scope.selectedScopeId();
    const ReviewEvent intro = review(now);
    ReviewEvent repeat = review(now.addSecs(5), QUuid::createUuid());
    // Another rating, a session and a previous state equal to the resulting one give this event a
    // summary unlike that of the first, so mixed-up fields would show.
    repeat.rating = ReviewRating::hard;
    repeat.previousState = repeat.resultingState;
    {
        // The derived tables are not declared for this opening, so the rows are stored without
        // summaries. The block ends the container's life before the file is opened again.
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        auto container = store::ModelContainer::open(location, fx.schema(), nullptr, options);
        auto context = container->mainContext();
        for (const ReviewEvent &event : {intro, repeat}) {
            auto row = initReviewEventRecord(context.schema(), scope, event.id, event.memoryUnitID, event.occurredAt,
                                             QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(event)));
            context.insert(row.record());
        }
        // A payload that cannot be decoded must not stop the filling at the next opening; it
        // simply has no summary.
        auto corrupt = initReviewEventRecord(context.schema(), scope, QUuid::createUuid(), card.memoryUnitID, now,
                                             "[1,");
        context.insert(corrupt.record());
        context.save();
    }
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    // Declaring the derived tables is what differs from the first opening, and it makes the
    // container fill in summaries for the rows already there.
    options.derivedTables = currentDerivedTables();
    auto container = store::ModelContainer::open(location, fx.schema(), nullptr, options);
    // These objects stand in for the fixture's, whose history store works on another container.
    // Only the scope text, the schema and the card come from the fixture.
    persistence::FixedSelectedScope selected(scope);
    InMemoryInstallationIdentity identity;
    StoredLearningOutbox outbox(container->mainContext(), selected, identity, [this] { return now; },
                                QTimeZone::utc());
    StoredLearningHistoryStore reopened(container->mainContext(), selected, outbox);
    EXPECT_EQ(reopened.reviewSummaries(),
              (std::vector<ReviewEventSummary>{ReviewEventSummary::of(intro), ReviewEventSummary::of(repeat)}));

    // A scope move carries the summaries along with the records.
    auto context = container->mainContext();
    // Writes the scope straight to the record rows, without the history store. The corrupt row
    // moves along with the two good ones.
    for (auto row : fetchAll<PersistedReviewEventRecord>(context))
        row.setScopeId(QStringLiteral("account:moved"));
    context.save();
    EXPECT_TRUE(reopened.reviewSummaries().empty());
    selected.select(QStringLiteral("account:moved"));
    // Three rows moved, but the corrupt one still has no summary, which leaves two.
    EXPECT_EQ(reopened.reviewSummaries().size(), 2u);
}

} // namespace
