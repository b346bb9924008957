// Learning events from other devices: stored once, and the unit's card state, review state and
// checkpoint (and the deck's scheduler) rebuilt from the whole history, whatever the arrival order.

#include "Engine/BridgedLearningEngine.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/LearningEventFold.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Journal/StoredIncomingAppliers.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/StoredPersonalSync.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;

// Named, not anonymous: unity batches put the journal tests into one unit.
namespace incomingLearningTest {

// Fixed ids, so a failing run repeats exactly and a stored row can be looked up by the same value
// that went into its envelope. The tests share one deck, one card and one memory unit; review,
// policy and practice events have separate ids because the event id is what makes a second
// delivery a duplicate.
const QUuid deckID = QUuid::fromString(QLatin1String("d0000000-0000-4000-8000-000000000001"));
const QUuid cardID = QUuid::fromString(QLatin1String("c0000000-0000-4000-8000-000000000001"));
const QUuid unitID = QUuid::fromString(QLatin1String("a0000000-0000-4000-8000-000000000001"));
const QUuid deviceA = QUuid::fromString(QLatin1String("0a000000-0000-4000-8000-00000000000a"));
const QUuid deviceB = QUuid::fromString(QLatin1String("0b000000-0000-4000-8000-00000000000b"));
const QUuid review1 = QUuid::fromString(QLatin1String("e0000000-0000-4000-8000-000000000001"));
const QUuid review2 = QUuid::fromString(QLatin1String("e0000000-0000-4000-8000-000000000002"));
const QUuid review3 = QUuid::fromString(QLatin1String("e0000000-0000-4000-8000-000000000003"));
const QUuid policy1 = QUuid::fromString(QLatin1String("f0000000-0000-4000-8000-000000000001"));
const QUuid policy2 = QUuid::fromString(QLatin1String("f0000000-0000-4000-8000-000000000002"));
const QUuid practice1 = QUuid::fromString(QLatin1String("b0000000-0000-4000-8000-000000000001"));

const qint64 dayMillis = 86'400'000;
// The instant is 08:00 UTC on that day, so adding whole multiples of dayMillis stays at 08:00 and
// moves the UTC date by exactly that many days: startMillis + 9 * dayMillis falls on 2026-03-10.
const qint64 startMillis = 1'772'352'000'000; // 2026-03-01

// The UTC spec matters for more than the instant, since learningEnvelope takes the calendar date
// from this value and labels it with the UTC time zone name.
QDateTime at(qint64 millis) { return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC); }

// Shared builder behind the review, policy and practice helpers. It fills every field from its
// arguments and reads no clock or random source, so two calls with equal arguments describe the
// same event, which the redelivery tests depend on.
LearningEventEnvelope learningEnvelope(const QUuid &eventID, LearningEventKind kind, LearningEventSubject subject,
                                       qint64 millis, const QUuid &device, std::int64_t seq, LearningEventPayload payload)
{
    LearningEventEnvelope envelope;
    envelope.clientMutationID = eventID;
    envelope.eventID = eventID;
    envelope.kind = kind;
    // The version has to agree with the payload type passed in: policy events carry a V1 payload,
    // while reviews and practice attempts carry V2 payloads.
    envelope.schemaVersion = kind == LearningEventKind::schedulerPolicyEvent ? 1 : 2;
    envelope.subject = subject;
    envelope.occurredAt = at(millis);
    envelope.deviceInstallationID = device;
    envelope.deviceSeq = seq;
    // The event clock repeats the occurrence time with a zero second part. Events at different
    // times are therefore ordered the same way by clock and by occurredAt, and the tests can speak
    // of earlier and later events by day alone.
    envelope.eventClock = {millis, 0};
    envelope.activityLocalDate = at(millis).date().toString(Qt::ISODate);
    envelope.timezoneName = QStringLiteral("UTC");
    envelope.payload = std::move(payload);
    return envelope;
}

// The defaults describe a first review from deviceA about the shared unit. A test that sends
// several reviews passes its own device and sequence number, so that two events of one device do
// not claim the same position.
LearningEventEnvelope reviewEnvelope(const QUuid &eventID, qint64 millis, ReviewRating rating,
                                     const QUuid &device = deviceA, std::int64_t seq = 1, const QUuid &unit = unitID)
{
    ReviewEventPayloadV2 payload;
    payload.rating = rating;
    // Both states in the payload are the untouched initial FSRS 6 state, whatever the rating. A
    // test that expects three repetitions or a later review date therefore cannot be satisfied by
    // copying resultingState; the values have to come from folding the ratings.
    payload.previousState = LearningEventFold::initialState(SchedulerAlgorithmID::fsrs, 6);
    payload.resultingState = payload.previousState;
    return learningEnvelope(eventID, LearningEventKind::reviewEvent, LearningEventSubject::memoryUnit(unit), millis,
                            device, seq, payload);
}

// Policies come from deviceB by default while reviews come from deviceA, so the histories mix
// devices and sequence number 1 can occur once on each side without a clash.
LearningEventEnvelope policyEnvelope(const QUuid &eventID, qint64 millis, SchedulerPolicyPayloadV1 policy,
                                     const QUuid &device = deviceB, std::int64_t seq = 1)
{
    return learningEnvelope(eventID, LearningEventKind::schedulerPolicyEvent, LearningEventSubject::deck(deckID),
                            millis, device, seq, std::move(policy));
}

// The answer details are distinctive values that the practice test reads back from the stored
// record. Sequence number 9 keeps the attempt clear of the low numbers that reviews from deviceA
// use.
LearningEventEnvelope practiceEnvelope(const QUuid &eventID, qint64 millis)
{
    PracticeAttemptPayloadV2 payload;
    payload.sessionID = QUuid::fromString(QLatin1String("5e000000-0000-4000-8000-000000000001"));
    payload.mode = PracticeMode::test;
    payload.isCorrect = true;
    payload.responseTimeMilliseconds = 1500;
    payload.hintsUsed = 1;
    return learningEnvelope(eventID, LearningEventKind::practiceAttempt, LearningEventSubject::memoryUnit(unitID),
                            millis, deviceA, 9, payload);
}

// Wraps an event as the journal delivers it: the kind as its raw string, the event id as the row's
// entity and the whole envelope as JSON payload. The two ids agree here, and the mismatch case has
// to change entityID afterwards. The row's seq is the same for each event, so arrival order is
// given by the order of the apply calls.
RawSyncEnvelope journalRow(const LearningEventEnvelope &envelope)
{
    RawSyncEnvelope raw;
    raw.seq = 1;
    raw.kind = rawValue(envelope.kind);
    raw.entityID = envelope.eventID;
    raw.payload = envelope.toJSON().get<JSONValue>();
    return raw;
}

// Starts from the SM-2 defaults and changes the retention alone, so algorithm, version and
// parameters remain an accepted combination.
SchedulerPolicyPayloadV1 sm2Policy(double retention = 0.9)
{
    SchedulerPolicyPayloadV1 policy = SchedulerPolicyPayloadV1::sm2Default();
    policy.desiredRetention = retention;
    return policy;
}

// Starts from the FSRS defaults, with their full parameter list. The retention is not checked
// here, which lets tests build rejected policies such as 0.65 or 1.0.
SchedulerPolicyPayloadV1 fsrsPolicy(double retention = 0.9)
{
    SchedulerPolicyPayloadV1 policy = SchedulerPolicyPayloadV1::fsrsDefault();
    policy.desiredRetention = retention;
    return policy;
}

// What a refold derives, as stored.
struct DerivedRows {
    // Scheduler state and checkpoint are kept as raw bytes, so comparing two snapshots also
    // demands identical encoding, not merely equal decoded values. An empty optional means that
    // the row or the column had no value, and it differs from any stored one.
    std::optional<QByteArray> schedulerState;
    std::optional<ReviewState> reviewState;
    std::optional<QByteArray> checkpoint;
    std::optional<QString> deckAlgorithm;
    std::optional<std::int64_t> deckVersion;

    friend bool operator==(const DerivedRows &, const DerivedRows &) = default;
};

// One library of one scope over an in-memory store, with the real engine behind the fold.
class LearningLibrary {
public:
    // Members are initialised in declaration order, and this order is needed: the container takes
    // the schema, the context comes from the container, and persistence at the end takes context
    // and provider. Moving one above something it uses would read an object that is not built yet.
    std::shared_ptr<const store::Schema> schema = currentSchema();
    // A random store name per instance keeps libraries apart, which matters where one test holds
    // two or more of them and compares their results.
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::inMemory(QUuid::createUuid().toString()), schema);
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{
        LocalDataScope::anonymous(QUuid::fromString(QStringLiteral("6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11")))};
    // Tests may assign this between calls to let time pass; the retirement test moves it by a day.
    QDateTime now = at(startMillis);
    // Declared after now because the collaborators hold a function that reads it through this
    // object.
    StoredPersonalSync persistence{context, provider, collaborators()};

    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.learningEngine = std::make_shared<BridgedLearningEngine>();
        // The lambda captures this and reads now at each call, so a later assignment takes effect
        // at once. It also ties the library to its address: a copied or moved instance would still
        // refer to the old object's clock.
        given.now = [this] { return now; };
        return given;
    }

    StoredIncomingAppliers &appliers() { return persistence.incoming().appliers(); }
    QString scope() const { return provider.selectedScopeId(); }

    // A journal row through the dispatch, as the apply loop takes it: save when it returns, roll back
    // when it throws.
    void apply(const LearningEventEnvelope &envelope) { apply(journalRow(envelope)); }
    // The rollback discards all unsaved changes in the context, not just those of the failed row,
    // so the insert helpers save their rows before a test gets here. The exception is passed on so
    // that failureOf can inspect it, and the store can then be checked for leftovers.
    void apply(const RawSyncEnvelope &raw)
    {
        try {
            appliers().applyEnvelope(raw);
        } catch (...) {
            context.rollback();
            throw;
        }
        context.save();
    }

    // The scheduler columns are left unset. A deck that later names an algorithm has thus received
    // it from a refold or a policy refresh, not from this fixture.
    PersistedDeck insertDeck(const QUuid &id = deckID)
    {
        auto deck = PersistedDeck::create(schema);
        deck.setScopedKey(ScopedKeys::scopedKey(scope(), id));
        deck.setScopeId(scope());
        deck.setId(id);
        deck.setOrder(0);
        deck.setTitle(QStringLiteral("Deck"));
        deck.setSubtitle(QString());
        deck.setSymbolName(QStringLiteral("deck"));
        deck.setAccentRaw(QStringLiteral("blue"));
        context.insert(deck.record());
        context.save();
        return deck;
    }

    // Writes the row directly, without the card applier, so no refold happens here. Events already
    // stored for the unit have no effect on the card until a test asks for a refold.
    void insertCard(const QUuid &id = cardID, const std::optional<QUuid> &unit = unitID)
    {
        const Flashcard flashcard = Flashcard::make(id, deckID, std::nullopt, 0, CardDirection::forward, {}, unit,
                                                    CardType::basic, CardContentDocument());
        PersistedFlashcard row = initFlashcard(schema, flashcard, 0, scope());
        // Clears the column explicitly, so that a card requested without a unit has none whatever
        // the initialiser wrote.
        if (!unit)
            row.setMemoryUnitId(std::nullopt);
        context.insert(row.record());
        context.save();
    }

    // Looks up by card id without the scope, which is enough because a library holds a single
    // scope. The result tests as false when there is no such row.
    PersistedFlashcard card(const QUuid &id = cardID)
    {
        return fetchFirst<PersistedFlashcard>(
            context, where<PersistedFlashcard>(PersistedFlashcard::Property::id, id));
    }

    PersistedDeck deck()
    {
        return fetchFirst<PersistedDeck>(
            context, where<PersistedDeck>(PersistedDeck::Property::scopedKey, ScopedKeys::scopedKey(scope(), deckID)));
    }

    // Finds the checkpoint by the key built from scope and unit, so it concerns the shared unit
    // alone.
    PersistedStateCheckpoint checkpoint()
    {
        return fetchFirst<PersistedStateCheckpoint>(
            context, where<PersistedStateCheckpoint>(PersistedStateCheckpoint::Property::scopedMemoryUnitKey,
                                                     ScopedKeys::scopedMemoryUnitKey(scope(), unitID)));
    }

    // Counts rows of the type across the whole store, without a filter by unit or scope, so a
    // duplicate under an unexpected key shows up as well.
    template <typename Row>
    std::size_t count()
    {
        return fetchAll<Row>(context).size();
    }

    // Takes a snapshot by value from the card, its review state, the checkpoint and the deck. A
    // missing row leaves its fields empty instead of failing, so the snapshot also works before
    // the first refold, and later changes to the rows do not alter it.
    DerivedRows derived()
    {
        DerivedRows rows;
        if (const PersistedFlashcard row = card()) {
            rows.schedulerState = row.schedulerStateData();
            if (const PersistedReviewState state = row.reviewState())
                rows.reviewState = toDomain(state);
        }
        if (const PersistedStateCheckpoint row = checkpoint())
            rows.checkpoint = row.payloadData();
        if (const PersistedDeck row = deck()) {
            rows.deckAlgorithm = row.schedulerAlgorithmRaw();
            rows.deckVersion = row.schedulerAlgorithmVersion();
        }
        return rows;
    }
};

// Goes through the domain conversion, so the result is the decoded state, where DerivedRows holds
// the bytes.
std::optional<SchedulerState> storedState(LearningLibrary &library)
{
    return toDomain(library.card()).schedulerState;
}

// An absent checkpoint gives an empty result, while bytes that do not decode throw and fail the
// test. The two cases stay distinguishable.
std::optional<StateCheckpoint> storedCheckpoint(const DerivedRows &rows)
{
    if (!rows.checkpoint)
        return std::nullopt;
    return ReleaseContractJSON::makeDecoder().decode<StateCheckpoint>(rows.checkpoint->toStdString());
}

// Runs the call and returns the expected exception by value, so its kind or case can be checked
// afterwards. Another standard exception is recorded and rethrown, which ends the test with the
// real cause in its output.
template <typename Failure>
Failure failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Failure &failure) {
        return failure;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "another failure: " << other.what();
        throw;
    }
    ADD_FAILURE() << "no failure";
    // Something must be thrown because there is no Failure to return. This stands outside the try
    // block, so the handlers above do not take it for an error of the call.
    throw std::logic_error("no failure");
}


TEST(IncomingLearningAppliersTest, ReviewsInEitherOrderGiveTheInOrderStateAndCheckpoint)
{
    // Reviews on days 0, 3 and 9, with the middle one from the other device. Arrival order, device
    // and time therefore disagree in the shuffled runs.
    const std::vector<LearningEventEnvelope> reviews{
        reviewEnvelope(review1, startMillis, ReviewRating::good, deviceA, 1),
        reviewEnvelope(review2, startMillis + 3 * dayMillis, ReviewRating::hard, deviceB, 1),
        reviewEnvelope(review3, startMillis + 9 * dayMillis, ReviewRating::good, deviceA, 2)};

    LearningLibrary inOrder;
    inOrder.insertDeck();
    inOrder.insertCard();
    ASSERT_FALSE(inOrder.card().reviewState()); // the first refold makes it
    for (const auto &review : reviews)
        inOrder.apply(review);
    const DerivedRows expected = inOrder.derived();

    ASSERT_TRUE(expected.reviewState);
    EXPECT_EQ(expected.reviewState->repetitions, 3);
    EXPECT_EQ(expected.reviewState->lastReviewedAt, at(startMillis + 9 * dayMillis));
    const std::optional<StateCheckpoint> checkpoint = storedCheckpoint(expected);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->eventCount, 3);
    // The checkpoint has to end at the day 9 review, the greatest order key in the history.
    EXPECT_EQ(checkpoint->through.orderKey(), reviews[2].orderKey());
    // No policy event was sent and the fixture left these columns empty, so FSRS 6 is what the
    // fold falls back to.
    EXPECT_EQ(expected.deckAlgorithm, QStringLiteral("fsrs"));
    EXPECT_EQ(expected.deckVersion, 6);
    const std::optional<SchedulerState> state = storedState(inOrder);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->lastReviewedAt, at(startMillis + 9 * dayMillis));

    // The orders cover a full reversal, the earliest event arriving last, and the middle one
    // arriving last. With {2, 1, 0} the day 9 review is folded first and the day 3 and day 0
    // reviews must then be placed before it; merely applying each arrival on top would end on day
    // 0.
    for (const std::vector<int> &order : {std::vector<int>{2, 1, 0}, std::vector<int>{1, 2, 0}, std::vector<int>{0, 2, 1}}) {
        LearningLibrary shuffled;
        shuffled.insertDeck();
        shuffled.insertCard();
        for (int index : order)
            shuffled.apply(reviews[std::size_t(index)]);
        EXPECT_EQ(shuffled.derived(), expected) << "order " << order[0] << order[1] << order[2];
        // Three refolds ran, so a count of one shows that the later ones updated the existing row
        // instead of adding another.
        EXPECT_EQ(shuffled.count<PersistedStateCheckpoint>(), 1u);
        EXPECT_EQ(shuffled.count<PersistedReviewState>(), 1u);
    }
}

TEST(IncomingLearningAppliersTest, AReviewIsRecordedOnceAndARedeliveryChangesNothing)
{
    LearningLibrary library;
    library.insertDeck();
    library.insertCard();
    const LearningEventEnvelope review = reviewEnvelope(review1, startMillis, ReviewRating::good);
    library.apply(review);

    using Row = PersistedReviewEventRecord;
    const Row stored = fetchFirst<Row>(library.context, where<Row>(Row::Property::scopedKey,
                                                                   ScopedKeys::scopedKey(library.scope(), review1)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.scopeId(), library.scope());
    EXPECT_EQ(stored.memoryUnitId(), unitID);
    EXPECT_EQ(stored.occurredAt(), at(startMillis));
    // The transport form is the payload as the sync coder writes it, and reads back as the envelope.
    ASSERT_TRUE(stored.transportEnvelopeData());
    EXPECT_EQ(LearningEventEnvelope::fromJSON(nlohmann::json::parse(stored.transportEnvelopeData()->toStdString())),
              review);
    const ReviewEvent event =
        ReleaseContractJSON::makeDecoder().decode<ReviewEvent>(stored.payloadData().toStdString());
    // The envelope was sent with schema version 2, yet the event in payloadData reads as version
    // 1. The record holds two forms of the same review, and the transport form above is the one
    // that equals what arrived.
    EXPECT_EQ(event.schemaVersion, 1);
    EXPECT_EQ(event.id, review1);
    EXPECT_EQ(event.memoryUnitID, unitID);
    EXPECT_EQ(event.rating, ReviewRating::good);
    EXPECT_EQ(event.occurredAt, at(startMillis));

    // A redelivery must not refold: a marker in the card's state survives it.
    PersistedFlashcard card = library.card();
    // These bytes are no valid state, so a refold would either replace them or fail on them. Their
    // survival shows that the duplicate was recognised before folding.
    card.setSchedulerStateData(QByteArray("marker"));
    library.context.save();
    const DerivedRows before = library.derived();
    // Calls the applier directly, since apply would save and leave hasChanges false even if the
    // redelivery had touched a row.
    library.appliers().applyLearningEvent(journalRow(review));
    EXPECT_FALSE(library.context.hasChanges());
    EXPECT_EQ(library.derived(), before);
    EXPECT_EQ(library.count<Row>(), 1u);
}

TEST(IncomingLearningAppliersTest, AReviewBeforeItsCardIsStoredAndCountsWhenTheCardArrives)
{
    LearningLibrary library;
    library.insertDeck();
    library.apply(reviewEnvelope(review1, startMillis, ReviewRating::good));
    EXPECT_EQ(library.count<PersistedReviewEventRecord>(), 1u);
    // Without a card there is nothing to fold onto: the event is kept, but no checkpoint or review
    // state is made and the deck gets no scheduler.
    EXPECT_EQ(library.count<PersistedStateCheckpoint>(), 0u);
    EXPECT_EQ(library.count<PersistedReviewState>(), 0u);
    EXPECT_FALSE(library.deck().schedulerAlgorithmRaw());

    // The card applier's refold, once the card is here.
    library.insertCard();
    // No event is delivered again here. The repetition counted below comes from the review record
    // saved before the card existed.
    library.appliers().refoldMemoryUnit(unitID);
    library.context.save();
    const DerivedRows rows = library.derived();
    ASSERT_TRUE(rows.reviewState);
    EXPECT_EQ(rows.reviewState->repetitions, 1);
    EXPECT_EQ(rows.reviewState->lastReviewedAt, at(startMillis));
    EXPECT_TRUE(rows.checkpoint);
}

TEST(IncomingLearningAppliersTest, ACardAppliedAfterItsReviewsTakesTheirStateAndRevivesItsUnit)
{
    LearningLibrary library;
    library.insertDeck();
    library.context.insert(initNote(library.schema, library.scope(), cardID, deckID, QByteArray("{}")).record());
    library.context.save();
    // The unit is retired before any of its reviews arrive, so the test covers events for a
    // retired unit as well as the later return of its card.
    library.appliers().retireMemoryUnit(unitID, cardID);
    library.context.save();
    // The later review arrives first, and neither has a card yet. Both must be stored for the
    // checkpoint below to count two events, ending with the one on day 4.
    library.apply(reviewEnvelope(review2, startMillis + 4 * dayMillis, ReviewRating::good, deviceA, 2));
    library.apply(reviewEnvelope(review1, startMillis, ReviewRating::again, deviceA, 1));

    RawSyncEnvelope card;
    card.seq = 2;
    card.kind = QStringLiteral("card");
    card.entityID = cardID;
    card.revision = 1;
    card.parentID = deckID;
    // The unit id in the payload is what links the new card to the stored reviews and to the
    // retirement record. No refold is requested by the test; applying the card has to trigger it.
    card.payload = JSONValue::object({{"memoryUnitId", JSONValue::string(unitID.toString(QUuid::WithoutBraces))}});
    library.apply(card);

    const DerivedRows rows = library.derived();
    ASSERT_TRUE(rows.reviewState);
    EXPECT_EQ(rows.reviewState->lastReviewedAt, at(startMillis + 4 * dayMillis));
    const std::optional<StateCheckpoint> checkpoint = storedCheckpoint(rows);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->eventCount, 2);
    // A unit in use by a card must not stay marked as retired, so the record has to be gone after
    // the card is applied.
    EXPECT_FALSE(library.appliers().retiredMemoryUnitRow(unitID));
    EXPECT_EQ(library.count<PersistedReviewState>(), 1u);
}

TEST(IncomingLearningAppliersTest, APracticeAttemptIsRecordedAndChangesNoSchedulingState)
{
    LearningLibrary library;
    library.insertDeck();
    library.insertCard();
    library.apply(reviewEnvelope(review1, startMillis, ReviewRating::good));
    const DerivedRows before = library.derived();

    // The attempt is for the same unit and a day after the review. If practice counted as a
    // review, the last review date and the checkpoint would move and the snapshots would differ.
    library.apply(practiceEnvelope(practice1, startMillis + dayMillis));
    EXPECT_EQ(library.derived(), before);

    using Row = PersistedPracticeAttemptRecord;
    const Row stored = fetchFirst<Row>(library.context, where<Row>(Row::Property::id, practice1));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.memoryUnitId(), unitID);
    EXPECT_TRUE(stored.transportEnvelopeData());
    const PracticeAttempt attempt =
        ReleaseContractJSON::makeDecoder().decode<PracticeAttempt>(stored.payloadData().toStdString());
    EXPECT_EQ(attempt.schemaVersion, 1);
    EXPECT_EQ(attempt.mode, PracticeMode::test);
    EXPECT_EQ(attempt.isCorrect, true);
    EXPECT_EQ(attempt.responseTimeMilliseconds, 1500);
    EXPECT_EQ(attempt.hintsUsed, 1);
    EXPECT_EQ(attempt.occurredAt, at(startMillis + dayMillis));

    // The same event again: practice attempts follow the same rule as reviews, one record per
    // event id.
    library.apply(practiceEnvelope(practice1, startMillis + dayMillis));
    EXPECT_EQ(library.count<Row>(), 1u);
}

TEST(IncomingLearningAppliersTest, EnvelopesThatDoNotFitAreDecodingFailuresAndStoreNothing)
{
    // Each of these two envelopes is well formed by itself, but its subject does not suit its
    // kind: a review needs a memory unit and a policy needs a deck.
    LearningEventEnvelope deckReview = reviewEnvelope(review1, startMillis, ReviewRating::good);
    deckReview.subject = LearningEventSubject::deck(deckID);
    LearningEventEnvelope unitPolicy = policyEnvelope(policy1, startMillis, fsrsPolicy());
    unitPolicy.subject = LearningEventSubject::memoryUnit(unitID);

    RawSyncEnvelope noPayload = journalRow(reviewEnvelope(review1, startMillis, ReviewRating::good));
    noPayload.payload.reset();
    // Copied from the row without payload, so kind and entity id remain valid and the payload is
    // the sole reason for the rejection.
    RawSyncEnvelope notAnEnvelope = noPayload;
    notAnEnvelope.payload = JSONValue::object({{"eventId", JSONValue::string(review1.toString(QUuid::WithoutBraces))}});
    RawSyncEnvelope otherEntity = journalRow(reviewEnvelope(review1, startMillis, ReviewRating::good));
    // The payload still names review1 while the row names review2. Accepting it would leave
    // unclear which id guards against a second delivery.
    otherEntity.entityID = review2;
    LearningEventEnvelope optional = reviewEnvelope(review1, startMillis, ReviewRating::good);
    optional.compatibility = SyncCompatibilityClass::optional;

    const struct {
        const char *name;
        RawSyncEnvelope raw;
    } cases[] = {
        {"no payload", noPayload},
        {"not a learning envelope", notAnEnvelope},
        {"event id differs from the row's entity", otherEntity},
        {"optional learning event", journalRow(optional)},
        {"review about a deck", journalRow(deckReview)},
        {"policy about a memory unit", journalRow(unitPolicy)},
    };
    // A new library for each case keeps a row left by one from being counted in the next. Deck and
    // card are present, so a missing parent cannot be the reason for a failure.
    for (const auto &entry : cases) {
        LearningLibrary library;
        library.insertDeck();
        library.insertCard();
        const SyncError failure = failureOf<SyncError>([&] { library.apply(entry.raw); });
        EXPECT_EQ(failure.kind(), SyncError::Kind::decoding) << entry.name;
        EXPECT_EQ(library.count<PersistedReviewEventRecord>(), 0u) << entry.name;
        EXPECT_EQ(library.count<PersistedSchedulerPolicyEventRecord>(), 0u) << entry.name;
        EXPECT_FALSE(library.card().reviewState()) << entry.name;
    }
}

TEST(IncomingLearningAppliersTest, OnlyPoliciesThisDeviceCanScheduleWithAreTaken)
{
    using Case = LearningEventFoldError::Case;
    // Two kinds of refusal are told apart below: unsupportedPolicy for an algorithm version or
    // parameter count that cannot be scheduled with, and invalidPolicy for a retention out of
    // range. An empty parameter list is accepted for FSRS 6, but a list of 20 is not.
    SchedulerPolicyPayloadV1 fsrs21 = fsrsPolicy();
    // Guards the cases built from this default: removing one entry gives 20 parameters only if it
    // starts with 21.
    ASSERT_EQ(fsrs21.parameters.size(), 21u);
    SchedulerPolicyPayloadV1 fsrsNone = fsrsPolicy();
    fsrsNone.parameters.clear();
    SchedulerPolicyPayloadV1 fsrs20 = fsrsPolicy();
    fsrs20.parameters.pop_back();
    SchedulerPolicyPayloadV1 sm2With = sm2Policy();
    sm2With.parameters = {1.0};
    SchedulerPolicyPayloadV1 fsrs5 = fsrsPolicy();
    fsrs5.algorithmVersion = 5;

    const struct {
        const char *name;
        SchedulerPolicyPayloadV1 policy;
        std::optional<Case> failure;
    } cases[] = {
        {"FSRS 6 with 21 parameters", fsrs21, std::nullopt},
        {"FSRS 6 without parameters", fsrsNone, std::nullopt},
        {"SM-2 1 without parameters", sm2Policy(), std::nullopt},
        {"FSRS 6 with 20 parameters", fsrs20, Case::unsupportedPolicy},
        {"SM-2 1 with a parameter", sm2With, Case::unsupportedPolicy},
        {"FSRS 5", fsrs5, Case::unsupportedPolicy},
        {"retention 0.65", fsrsPolicy(0.65), Case::invalidPolicy},
        {"retention 1.0", fsrsPolicy(1.0), Case::invalidPolicy},
    };
    for (const auto &entry : cases) {
        LearningLibrary library;
        library.insertDeck();
        library.insertCard();
        // A review is folded first, so the card has real derived state that a refused policy could
        // damage.
        library.apply(reviewEnvelope(review1, startMillis, ReviewRating::good));
        const DerivedRows before = library.derived();
        const LearningEventEnvelope policy = policyEnvelope(policy1, startMillis + dayMillis, entry.policy);
        if (!entry.failure) {
            library.apply(policy);
            EXPECT_EQ(library.count<PersistedSchedulerPolicyEventRecord>(), 1u) << entry.name;
            EXPECT_EQ(library.deck().schedulerAlgorithmRaw(), rawValue(entry.policy.algorithmID)) << entry.name;
            continue;
        }
        const auto failure = failureOf<LearningEventFoldError>([&] { library.apply(policy); });
        EXPECT_EQ(failure.errorCase(), *entry.failure) << entry.name;
        // The rollback in apply has cleared pending changes; the count and the snapshot below then
        // show that nothing was saved before the failure either.
        EXPECT_FALSE(library.context.hasChanges()) << entry.name;
        EXPECT_EQ(library.count<PersistedSchedulerPolicyEventRecord>(), 0u) << entry.name;
        EXPECT_EQ(library.derived(), before) << entry.name;
    }
}

TEST(IncomingLearningAppliersTest, AnInvalidPolicyFailsAlthoughItsEventIsAlreadyStored)
{
    LearningLibrary library;
    library.insertDeck();
    library.apply(policyEnvelope(policy1, startMillis, fsrsPolicy()));
    // Same event id as the stored policy, but with retention 0.65. The check of the policy has to
    // come before the test for duplicates, otherwise this delivery would be dropped silently as
    // already known.
    const auto failure =
        failureOf<LearningEventFoldError>([&] { library.apply(policyEnvelope(policy1, startMillis, fsrsPolicy(0.65))); });
    EXPECT_EQ(failure.errorCase(), LearningEventFoldError::Case::invalidPolicy);
    EXPECT_EQ(library.count<PersistedSchedulerPolicyEventRecord>(), 1u);
}

TEST(IncomingLearningAppliersTest, PoliciesInReverseOrderLeaveTheNewestOnTheDeckAndFoldInOrder)
{
    // The timeline is a review on day 0, SM-2 from day 1, FSRS with retention 0.85 from day 2 and
    // a review on day 5. The fold thus has to change algorithm twice between the two reviews.
    const LearningEventEnvelope review = reviewEnvelope(review1, startMillis, ReviewRating::good);
    const LearningEventEnvelope later = reviewEnvelope(review2, startMillis + 5 * dayMillis, ReviewRating::good,
                                                       deviceA, 2);
    const LearningEventEnvelope first = policyEnvelope(policy1, startMillis + dayMillis, sm2Policy(), deviceB, 1);
    const LearningEventEnvelope second = policyEnvelope(policy2, startMillis + 2 * dayMillis, fsrsPolicy(0.85),
                                                        deviceB, 2);

    const auto run = [&](const std::vector<LearningEventEnvelope> &events) {
        // Held by pointer so that the library keeps its address when returned; its clock function
        // refers to the object itself.
        auto library = std::make_unique<LearningLibrary>();
        library->insertDeck();
        library->insertCard();
        for (const auto &event : events)
            library->apply(event);
        return library;
    };
    const auto inOrder = run({review, first, second, later});
    // The SM-2 policy arrives last although it is the older one. Writing each arriving policy
    // straight to the deck would leave sm2 there, and the day 5 review would be folded under the
    // wrong policy.
    const auto reversed = run({review, later, second, first});

    const DerivedRows expected = inOrder->derived();
    EXPECT_EQ(expected.deckAlgorithm, QStringLiteral("fsrs"));
    EXPECT_EQ(expected.deckVersion, 6);
    EXPECT_EQ(reversed->derived(), expected);
    const std::optional<StateCheckpoint> checkpoint = storedCheckpoint(expected);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->currentPolicy, fsrsPolicy(0.85));
    // The epoch is named after the policy event in force at the end of the history, here the one
    // from day 2.
    EXPECT_EQ(checkpoint->policyEpochID, policy2);

    // Only the older policy: the deck follows it, and the fold converts the card to SM-2.
    const auto older = run({review, first});
    EXPECT_EQ(older->derived().deckAlgorithm, QStringLiteral("sm2"));
    EXPECT_EQ(older->derived().deckVersion, 1);
    ASSERT_TRUE(storedState(*older));
    // No review follows the switch, so the conversion comes from the policy event itself and does
    // not wait for the next rating.
    EXPECT_EQ(storedState(*older)->scheduler.algorithmID, SchedulerAlgorithmID::sm2);
}

TEST(IncomingLearningAppliersTest, APolicyBeforeItsDeckIsStoredAndSetsTheDeckWhenItArrives)
{
    LearningLibrary library;
    // The newer policy is delivered first: SM-2 from day 1, then FSRS from day 0. Taking the last
    // arrival would give fsrs below, whereas the order key gives sm2.
    library.apply(policyEnvelope(policy2, startMillis + dayMillis, sm2Policy(), deviceB, 2));
    library.apply(policyEnvelope(policy1, startMillis, fsrsPolicy(), deviceB, 1));
    EXPECT_EQ(library.count<PersistedSchedulerPolicyEventRecord>(), 2u);
    EXPECT_EQ(library.count<PersistedDeck>(), 0u);

    // The deck applier's refresh, once the deck is here: the greater order key wins.
    PersistedDeck deck = library.insertDeck();
    library.appliers().refreshDeckSchedulerPolicy(deck);
    library.context.save();
    EXPECT_EQ(library.deck().schedulerAlgorithmRaw(), QStringLiteral("sm2"));
    EXPECT_EQ(library.deck().schedulerAlgorithmVersion(), 1);

    // A deck without a readable policy record keeps its descriptor.
    LearningLibrary bare;
    PersistedDeck plain = bare.insertDeck();
    // Gives the deck a descriptor to lose, as insertDeck sets none.
    writeDeckScheduler(plain, {SchedulerAlgorithmID::fsrs, 6});
    // The record belongs to this deck, but its payload is an empty JSON object and does not decode
    // as a policy. The refresh has to pass over it without throwing or clearing the columns.
    bare.context.insert(initSchedulerPolicyEventRecord(bare.schema, bare.scope(), policy1, deckID, at(startMillis),
                                                       QByteArray("{}"))
                            .record());
    bare.context.save();
    bare.appliers().refreshDeckSchedulerPolicy(plain);
    EXPECT_EQ(plain.schedulerAlgorithmRaw(), QStringLiteral("fsrs"));
}

TEST(IncomingLearningAppliersTest, RetiringAUnitTwiceKeepsOneRecordOfTheSecondRetirement)
{
    LearningLibrary library;
    const QUuid otherCard = QUuid::fromString(QLatin1String("c0000000-0000-4000-8000-000000000002"));
    EXPECT_FALSE(library.appliers().retiredMemoryUnitRow(unitID));

    library.appliers().retireMemoryUnit(unitID, cardID);
    library.context.save();
    // Moves the clock between the two retirements, so the stored time tells which of them the
    // remaining record describes.
    library.now = at(startMillis + dayMillis);
    library.appliers().retireMemoryUnit(unitID, otherCard);
    library.context.save();

    ASSERT_EQ(library.count<PersistedRetiredMemoryUnit>(), 1u);
    const PersistedRetiredMemoryUnit row = library.appliers().retiredMemoryUnitRow(unitID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row.scopedMemoryUnitKey(), ScopedKeys::scopedMemoryUnitKey(library.scope(), unitID));
    EXPECT_EQ(row.scopeId(), library.scope());
    // Card and time both come from the second call: the row is keyed by scope and unit, and a
    // repeated retirement overwrites it.
    EXPECT_EQ(row.cardId(), otherCard);
    EXPECT_EQ(row.retiredAt(), at(startMillis + dayMillis));

    // A card without a memory unit retires nothing; one with a unit retires it under its own id.
    const QUuid plainCard = QUuid::fromString(QLatin1String("c0000000-0000-4000-8000-000000000003"));
    library.insertDeck();
    library.insertCard(plainCard, std::nullopt);
    library.appliers().retireCardMemoryUnit(library.card(plainCard));
    // Checked before any save, so even a pending change from retiring the card without a unit
    // would be seen.
    EXPECT_FALSE(library.context.hasChanges());
    library.insertCard(cardID, unitID);
    library.appliers().retireCardMemoryUnit(library.card(cardID));
    library.context.save();
    // The record named otherCard until now. Retiring through the card row replaces that with the
    // card's own id.
    EXPECT_EQ(library.appliers().retiredMemoryUnitRow(unitID).cardId(), cardID);
}

} // namespace incomingLearningTest
