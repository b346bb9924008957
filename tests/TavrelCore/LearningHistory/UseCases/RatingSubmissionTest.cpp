/*
 * Checks what rating a card does: the use case finds the deck and card, has a scheduler work out
 * the next state, and records a review event along with the card's new state. The scheduler passed
 * in selects the path: a plain SM-2 one steps from the card's review state, while one that steps
 * scheduler states folds the recorded history with the new review last. The helper classes below
 * record calls, refuse commits or supply bad history, so the tests can show that a failed rating
 * changes nothing. The preview tests hold the outcomes shown beforehand against those stored
 * afterwards.
 */
#include "Study/UseCases/SessionTestFixtures.h"

#include "ReadOnlyDeckRepository.h"

#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/SM2ReviewScheduler.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "TwoStepRating.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <stdexcept>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QDateTime kRatingNow = instant("2026-03-01T12:00:00.123Z");
const QUuid kSession = QUuid::createUuid();

// A payload that is no object, a missing key and a value that is no integer all read as 0. A state
// with an empty payload therefore counts as having no repetitions, which is where the counting
// scheduler starts for an FSRS deck.
std::int64_t payloadInt(const SchedulerState &state, const char *key)
{
    const JSONValue::Object *object = state.payload.objectValue();
    if (!object)
        return 0;
    const auto found = object->find(QString::fromLatin1(key));
    return found == object->end() ? 0 : found->second.intValue().value_or(0);
}

// A scheduler-state step that counts repetitions and schedules one day per repetition,
// and records every call; its legacy step is the local SM-2 one.
class CountingReleaseScheduler final : public ReleaseReviewScheduler {
public:
    struct Call {
        SchedulerState state;
        ReviewRating rating;
        QDateTime reviewedAt;
        QString timezoneID;
    };
    // The schedule methods are const, so the record has to be mutable. It grows over the
    // scheduler's whole life, and tests that rate twice must count the calls of both ratings.
    mutable std::vector<Call> calls;

    SchedulerAlgorithmID algorithmID() const override { return SchedulerAlgorithmID::sm2; }
    std::int64_t algorithmVersion() const override { return 1; }
    // This overload takes the review state and is kept apart from the recorded one, so a call on
    // the legacy path would leave `calls` empty.
    ReviewState schedule(const ReviewState &state, ReviewRating rating, const QDateTime &now) const override
    {
        return SM2ReviewScheduler(QTimeZone::utc()).schedule(state, rating, now);
    }
    // The last two arguments are unnamed and have no influence on the result.
    LearningScheduleResult schedule(const SchedulerState &state, ReviewRating rating, const QDateTime &reviewedAt,
                                    const QString &timezoneID, double, const std::vector<double> &) const override
    {
        calls.push_back({state, rating, reviewedAt, timezoneID});
        const std::int64_t repetitions = payloadInt(state, "repetitions") + 1;
        LearningScheduleResult result;
        // Starting from a copy keeps the scheduler descriptor of the incoming state. A card in an
        // FSRS deck stays marked as FSRS, although algorithmID() above answers sm2.
        result.state = state;
        result.state.lastReviewedAt = reviewedAt;
        result.state.dueAt = reviewedAt.addDays(repetitions);
        // The next step reads its repetitions back from this payload, so folding two reviews from
        // an empty one gives 1 and then 2. The interval equals the count, which makes the number
        // of steps visible in the due date.
        result.state.payload = JSONValue::object({{QStringLiteral("repetitions"), JSONValue::integer(repetitions)},
                                                  {QStringLiteral("intervalDays"), JSONValue::integer(repetitions)},
                                                  {QStringLiteral("easeFactor"), JSONValue::number(2.5)},
                                                  {QStringLiteral("lapses"), JSONValue::integer(0)}});
        result.intervalDays = repetitions;
        return result;
    }
};

// The stored history's shape: one object that appends, commits and provides fold input.
class CommittingHistory final : public LearningHistoryStore,
                                public ReviewEventCommitting,
                                public LearningFoldInputProviding {
public:
    // The repository is shared with the test's library, so a commit shows up when the test reads
    // the card back.
    explicit CommittingHistory(std::shared_ptr<DeckRepository> repository) : m_repository(std::move(repository)) {}

    // Tests switch this off between ratings to make the same object refuse the next commit.
    bool acceptCommits = true;
    bool failFoldInput = false;
    int commits = 0;
    QString committedTimezone;
    // This is public so that tests can look at the stored events directly, even while
    // failFoldInput makes reading through the wrapper throw.
    InMemoryLearningHistoryStore history;

    // Plain appends go straight to the store and do not raise `commits`, which keeps the two ways
    // of writing distinguishable.
    void appendReviewEvent(const ReviewEvent &event) override { history.appendReviewEvent(event); }
    void appendPracticeAttempt(const PracticeAttempt &attempt) override { history.appendPracticeAttempt(attempt); }
    void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event) override
    {
        history.appendSchedulerPolicyEvent(event);
    }
    std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &unit) const override
    {
        return history.reviewEvents(unit);
    }
    std::vector<PracticeAttempt> practiceAttempts(const std::optional<QUuid> &unit) const override
    {
        return history.practiceAttempts(unit);
    }
    std::vector<SchedulerPolicyEvent> schedulerPolicyEvents(const std::optional<QUuid> &deck) const override
    {
        return history.schedulerPolicyEvents(deck);
    }
    bool commitReview(const ReviewEvent &event, const SchedulerState &state, const ReviewState &reviewState,
                      const Flashcard &card, const QUuid &deckID, const QString &timezoneID) override
    {
        // The refusal comes before the first write, so false means that neither the card nor the
        // history has changed.
        if (!acceptCommits)
            return false;
        ++commits;
        committedTimezone = timezoneID;
        // One commit writes both the card's state and the event. A caller that also appended the
        // event after a successful commit would store the review twice.
        m_repository->updateSchedulerState(state, reviewState, card.id, deckID);
        history.appendReviewEvent(event);
        return true;
    }
    LearningFoldInput foldInput(const QUuid &unit, const QUuid &deck) const override
    {
        // The exception is a plain runtime_error, so the use case has to cope with failures that
        // are not decoding errors.
        if (failFoldInput)
            throw std::runtime_error("history unreadable");
        return history.foldInput(unit, deck);
    }

private:
    std::shared_ptr<DeckRepository> m_repository;
};

// A history whose fold input holds a review without an order key, which no fold accepts.
class UnorderedHistory final : public LearningHistoryStore, public LearningFoldInputProviding {
public:
    // The test fills in the identity, memory unit and time but leaves the order key unset; that
    // gap is what makes the fold refuse it.
    ReviewEvent stray;
    // Appended events are counted and dropped, since the tests only ask whether a write was
    // attempted.
    void appendReviewEvent(const ReviewEvent &) override { ++appends; }
    void appendPracticeAttempt(const PracticeAttempt &) override {}
    void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &) override {}
    std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &) const override { return {}; }
    std::vector<PracticeAttempt> practiceAttempts(const std::optional<QUuid> &) const override { return {}; }
    std::vector<SchedulerPolicyEvent> schedulerPolicyEvents(const std::optional<QUuid> &) const override { return {}; }
    LearningFoldInput foldInput(const QUuid &, const QUuid &) const override
    {
        LearningFoldInput input;
        // The stray review is returned for every unit and deck, so no lookup can miss it.
        input.reviews.push_back(stray);
        return input;
    }
    int appends = 0;
};

// Serves one fixed deck (whatever it holds) and records review-state writes.
class FixedDeckRepository final : public tavrel::testing::ReadOnlyDeckRepository {
public:
    explicit FixedDeckRepository(Deck deck) : m_deck(std::move(deck)) {}

    struct Write {
        SchedulerState state;
        ReviewState reviewState;
        QUuid cardID;
    };
    std::vector<Write> writes;

    QList<Folder> fetchFolders() const override { return {}; }
    QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &) const override { return {}; }
    QList<Deck> fetchDecks() const override { return {m_deck}; }
    QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &) const override { return {m_deck}; }
    std::optional<Deck> fetchDeck(const QUuid &id) const override
    {
        // Any id other than the fixed deck's counts as an unknown deck.
        return id == m_deck.id ? std::optional<Deck>(m_deck) : std::nullopt;
    }
    QList<Deck> fetchRecentDecks(qsizetype) const override { return {m_deck}; }
    void updateSchedulerState(const SchedulerState &state, const ReviewState &reviewState, const QUuid &cardID,
                              const QUuid &) override
    {
        // The write is only noted; the deck that is served stays as it was, and a later fetch
        // still returns the cards' original states.
        writes.push_back({state, reviewState, cardID});
    }

private:
    Deck m_deck;
};

// A card that has just fallen due: reviewed 10 days ago with an interval of 10, and due a minute
// before the rating. Its 3 repetitions and 1 lapse are non-zero, so a scheduler that started from
// a new state would give different counts.
ReviewState lastWeek()
{
    ReviewState state;
    state.repetitions = 3;
    state.intervalDays = 10;
    state.easeFactor = 2.5;
    state.lapses = 1;
    state.lastReviewedAt = kRatingNow.addDays(-10);
    state.dueDate = kRatingNow.addSecs(-60);
    return state;
}

TEST(RatingSubmission, LegacyPathWritesTheFourSM2MembersOfTheNewState)
{
    SessionLibrary library(kRatingNow);
    const Flashcard card = library.add(CardType::basic, lastWeek());
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    const auto scheduler = std::make_shared<SM2ReviewScheduler>(QTimeZone::utc());
    const SubmitReviewRatingUseCase useCase = twoStepRating(library.repository, scheduler, library.clock, history);

    const auto next = useCase.execute(library.deck.id, card.id, ReviewRating::good, kSession);
    ASSERT_TRUE(next);
    // `card` was copied before the rating and still holds the old state, so the same step can be
    // repeated here. Good on an interval of 10 with ease 2.5 gives 25 days and a fourth
    // repetition.
    EXPECT_EQ(*next, scheduler->schedule(card.reviewState, ReviewRating::good, kRatingNow));

    const std::vector<ReviewEvent> events = history->reviewEvents(std::nullopt);
    // The size is asserted because front() below needs an event to exist.
    ASSERT_EQ(events.size(), 1u);
    const ReviewEvent &event = events.front();
    EXPECT_EQ(event.schemaVersion, 1);
    EXPECT_FALSE(event.id.isNull());
    EXPECT_EQ(event.memoryUnitID, card.memoryUnitID);
    EXPECT_EQ(event.sessionID, kSession);
    EXPECT_EQ(event.rating, ReviewRating::good);
    EXPECT_EQ(event.occurredAt, kRatingNow);
    // The deck schedules with FSRS, but a plain scheduler states its own descriptor.
    EXPECT_EQ(event.previousState, SchedulerState::legacySM2(card.reviewState));
    EXPECT_EQ(event.resultingState.scheduler, SchedulerDescriptor::sm2v1());
    EXPECT_EQ(event.resultingState.dueAt, next->dueDate);
    EXPECT_EQ(event.resultingState.lastReviewedAt, next->lastReviewedAt);
    EXPECT_FALSE(event.resultingState.unrecognized);

    const JSONValue::Object *payload = event.resultingState.payload.objectValue();
    ASSERT_NE(payload, nullptr);
    // The exact size, together with the four lookups below, rules out additional members.
    ASSERT_EQ(payload->size(), 4u);
    // The kinds are checked apart from the values: the ease must be stored as a number, even if it
    // happens to be whole, and the counts as integers.
    const struct {
        const char *key;
        JSONValue::Kind kind;
    } members[] = {{"repetitions", JSONValue::Kind::integer},
                   {"intervalDays", JSONValue::Kind::integer},
                   {"easeFactor", JSONValue::Kind::number},
                   {"lapses", JSONValue::Kind::integer}};
    for (const auto &member : members) {
        SCOPED_TRACE(member.key);
        const auto found = payload->find(QString::fromLatin1(member.key));
        ASSERT_NE(found, payload->end());
        EXPECT_EQ(found->second.kind(), member.kind);
    }
    // The accessors return optionals, so these comparisons also fail when a member has no value of
    // the requested kind.
    EXPECT_EQ(payload->at(QStringLiteral("repetitions")).intValue(), next->repetitions);
    EXPECT_EQ(payload->at(QStringLiteral("intervalDays")).intValue(), next->intervalDays);
    EXPECT_EQ(payload->at(QStringLiteral("easeFactor")).doubleValue(), next->easeFactor);
    EXPECT_EQ(payload->at(QStringLiteral("lapses")).intValue(), next->lapses);

    // The card is read again from the repository, because `card` above is a copy from before the
    // rating. The stored state and the event must hold the same result; otherwise a later replay
    // would start to differ from the card.
    const Flashcard stored = library.stored(card.id);
    EXPECT_EQ(stored.reviewState, *next);
    EXPECT_EQ(stored.schedulerState, event.resultingState);
}

TEST(RatingSubmission, ReleasePathStartsACardWithoutStateFromTheDecksScheduler)
{
    // The use case passes the system's zone to the step, so the expected text is taken from the
    // machine that runs the test.
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    struct Case {
        const char *name;
        SchedulerDescriptor deckScheduler;
    };
    for (const Case &c : {Case{"fsrs deck", SchedulerDescriptor::fsrs6()}, Case{"sm2 deck", SchedulerDescriptor::sm2v1()}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a new library, so the first deck's rating cannot affect the second.
        SessionLibrary library(kRatingNow, c.deckScheduler);
        const Flashcard card = library.add(CardType::basic, lastWeek());
        const auto scheduler = std::make_shared<CountingReleaseScheduler>();
        // No history: the fold starts from the new review alone.
        const SubmitReviewRatingUseCase useCase = twoStepRating(library.repository, scheduler, library.clock);

        const auto next = useCase.execute(library.deck.id, card.id, ReviewRating::hard, kSession);
        ASSERT_TRUE(next);
        ASSERT_EQ(scheduler->calls.size(), 1u);
        const CountingReleaseScheduler::Call &call = scheduler->calls.front();
        SchedulerState expected;
        // An SM-2 deck can carry the card's counts over, so the start holds 3 repetitions. For an
        // FSRS deck the SM-2 numbers do not fit the payload: it starts empty, and only the two
        // dates are taken from the review state.
        if (c.deckScheduler.algorithmID == SchedulerAlgorithmID::sm2) {
            expected = SchedulerState::legacySM2(card.reviewState);
        } else {
            expected.scheduler = c.deckScheduler;
            expected.dueAt = card.reviewState.dueDate;
            expected.lastReviewedAt = card.reviewState.lastReviewedAt;
            expected.payload = JSONValue::object({});
        }
        EXPECT_EQ(call.state, expected);
        EXPECT_EQ(call.rating, ReviewRating::hard);
        EXPECT_EQ(call.reviewedAt, kRatingNow);
        EXPECT_EQ(call.timezoneID, zone);

        // The step counts on from the state it was given.
        const std::int64_t repetitions = payloadInt(expected, "repetitions") + 1;
        EXPECT_EQ(next->repetitions, repetitions);
        EXPECT_EQ(next->intervalDays, repetitions);
        EXPECT_EQ(next->lastReviewedAt, kRatingNow);
        EXPECT_EQ(next->dueDate, kRatingNow.addDays(repetitions));
        const Flashcard stored = library.stored(card.id);
        EXPECT_EQ(stored.reviewState, *next);
        ASSERT_TRUE(stored.schedulerState);
        // The stored state names the deck's scheduler, not the one that the scheduler object
        // reports for itself.
        EXPECT_EQ(stored.schedulerState->scheduler, c.deckScheduler);
    }
}

TEST(RatingSubmission, ReleasePathFoldsTheWholeHistoryWithTheNewReviewLast)
{
    SessionLibrary library(kRatingNow);
    const Flashcard card = library.add();
    const auto scheduler = std::make_shared<CountingReleaseScheduler>();
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    const SubmitReviewRatingUseCase useCase = twoStepRating(library.repository, scheduler, library.clock, history);

    ASSERT_TRUE(useCase.execute(library.deck.id, card.id, ReviewRating::good, kSession));
    EXPECT_EQ(scheduler->calls.size(), 1u);
    // Moving the clock on gives the second review a later time than the first, so the expected
    // order does not hang on a tie.
    library.clock->advance(3600);
    const auto second = useCase.execute(library.deck.id, card.id, ReviewRating::easy, kSession);
    ASSERT_TRUE(second);
    // The second rating replays the first review, then schedules the new one.
    ASSERT_EQ(scheduler->calls.size(), 3u);
    // Index 0 belongs to the first rating. The second one adds two calls, the replayed good and
    // then the new easy, which makes 1 + 2 = 3.
    EXPECT_EQ(scheduler->calls[1].rating, ReviewRating::good);
    EXPECT_EQ(scheduler->calls[2].rating, ReviewRating::easy);
    EXPECT_EQ(second->repetitions, 2);

    const std::vector<ReviewEvent> events = history->reviewEvents(card.memoryUnitID);
    ASSERT_EQ(events.size(), 2u);
    // The events form a chain: the state before the second review is the one the first review led
    // to, reached here by folding the history again.
    EXPECT_EQ(events[1].previousState, events[0].resultingState);
    EXPECT_EQ(payloadInt(events[1].resultingState, "repetitions"), 2);
    EXPECT_EQ(library.stored(card.id).schedulerState, events[1].resultingState);
}

TEST(RatingSubmission, CommitterWritesEverythingOnceOrNothing)
{
    SessionLibrary library(kRatingNow);
    const Flashcard card = library.add(CardType::cloze, lastWeek());
    const auto scheduler = std::make_shared<CountingReleaseScheduler>();
    auto committer = std::make_shared<CommittingHistory>(library.repository);
    // The fold reads another history, which the rating does not write.
    auto folded = std::make_shared<CommittingHistory>(library.repository);
    // The committer and the fold source are passed separately, and they are two different objects
    // here, so a write to the wrong one would show.
    const SubmitReviewRatingUseCase useCase(library.repository, scheduler, library.clock, committer, folded);

    const auto next = useCase.execute(library.deck.id, card.id, ReviewRating::good, kSession);
    ASSERT_TRUE(next);
    EXPECT_EQ(committer->commits, 1);
    EXPECT_EQ(committer->committedTimezone, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    EXPECT_EQ(committer->history.reviewEvents(std::nullopt).size(), 1u);
    EXPECT_TRUE(folded->history.reviewEvents(std::nullopt).empty()); // no second write beside the commit
    EXPECT_EQ(library.stored(card.id).reviewState, *next);

    // The whole card is kept for comparison, because a refused rating must leave every field as it
    // was.
    const Flashcard before = library.stored(card.id);
    committer->acceptCommits = false;
    // A refusal by the committer reaches the caller as an empty result, not as an exception.
    EXPECT_FALSE(useCase.execute(library.deck.id, card.id, ReviewRating::again, kSession));
    EXPECT_EQ(library.stored(card.id), before);
    EXPECT_EQ(committer->history.reviewEvents(std::nullopt).size(), 1u);

    // The legacy path stores through the committer as well.
    const SubmitReviewRatingUseCase legacy(library.repository, std::make_shared<SM2ReviewScheduler>(QTimeZone::utc()),
                                           library.clock, committer);
    EXPECT_FALSE(legacy.execute(library.deck.id, card.id, ReviewRating::again, kSession));
    committer->acceptCommits = true;
    EXPECT_TRUE(legacy.execute(library.deck.id, card.id, ReviewRating::again, kSession));
    // The count includes the first rating on the other path and the accepted legacy one; the two
    // refused attempts add nothing.
    EXPECT_EQ(committer->commits, 2);
}

TEST(RatingSubmission, AnUnreadableOrUnfoldableHistoryRecordsNothing)
{
    SessionLibrary library(kRatingNow);
    const Flashcard card = library.add(CardType::basic, lastWeek());
    const auto scheduler = std::make_shared<CountingReleaseScheduler>();

    auto unreadable = std::make_shared<CommittingHistory>(library.repository);
    // Only reading the fold input fails here; commits would still be accepted, so an unchanged
    // card shows that the use case stopped before writing.
    unreadable->failFoldInput = true;
    const SubmitReviewRatingUseCase throwing = twoStepRating(library.repository, scheduler, library.clock, unreadable);
    EXPECT_FALSE(throwing.execute(library.deck.id, card.id, ReviewRating::good, kSession));
    EXPECT_EQ(library.stored(card.id), card);
    EXPECT_TRUE(unreadable->history.reviewEvents(std::nullopt).empty());
    // The history is read before any scheduling, so the scheduler is never reached.
    EXPECT_TRUE(scheduler->calls.empty());

    auto unordered = std::make_shared<UnorderedHistory>();
    unordered->stray.id = QUuid::createUuid();
    // The stray review belongs to the rated card's own memory unit and lies a day back, so apart
    // from the missing order key it looks like ordinary history.
    unordered->stray.memoryUnitID = card.memoryUnitID;
    unordered->stray.occurredAt = kRatingNow.addDays(-1);
    const SubmitReviewRatingUseCase unfoldable = twoStepRating(library.repository, scheduler, library.clock, unordered);
    // In this case the history reads without an exception and it is the fold that fails. The
    // caller sees the same empty result as for an unreadable history.
    EXPECT_FALSE(unfoldable.execute(library.deck.id, card.id, ReviewRating::good, kSession));
    EXPECT_EQ(library.stored(card.id), card);
    EXPECT_EQ(unordered->appends, 0);
}

TEST(RatingSubmission, MissingDeckOrCardRecordsNothingAndTheFirstOfTwinCardsIsRated)
{
    SessionLibrary library(kRatingNow);
    const Flashcard card = library.add();
    const auto scheduler = std::make_shared<SM2ReviewScheduler>(QTimeZone::utc());
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    const SubmitReviewRatingUseCase useCase = twoStepRating(library.repository, scheduler, library.clock, history);
    // An unknown deck and an unknown card are tried separately, each with the other id valid, so
    // both lookups are exercised.
    EXPECT_FALSE(useCase.execute(QUuid::createUuid(), card.id, ReviewRating::good, kSession));
    EXPECT_FALSE(useCase.execute(library.deck.id, QUuid::createUuid(), ReviewRating::good, kSession));
    EXPECT_TRUE(history->reviewEvents(std::nullopt).empty());

    // Two cards with the same id but different review states go into one deck. The result then
    // tells which of them the use case picked.
    Flashcard first = card;
    first.reviewState = lastWeek();
    Flashcard twin = card;
    twin.reviewState = reviewedState(50, 0, kRatingNow.addDays(-2));
    Deck twins = library.deck;
    twins.cards = {first, twin};
    auto fixed = std::make_shared<FixedDeckRepository>(twins);
    const SubmitReviewRatingUseCase onTwins = twoStepRating(fixed, scheduler, library.clock, history);
    const auto next = onTwins.execute(twins.id, card.id, ReviewRating::again, kSession);
    ASSERT_TRUE(next);
    // Again on the first card resets its repetitions to 0 and raises its lapses from 1 to 2.
    // Picking the twin would start from another state.
    EXPECT_EQ(*next, scheduler->schedule(first.reviewState, ReviewRating::again, kRatingNow));
    // One rating makes one write, although two cards match the id.
    ASSERT_EQ(fixed->writes.size(), 1u);
    EXPECT_EQ(fixed->writes.front().cardID, card.id);
    // The two failed attempts above recorded nothing, so the first event in the shared history is
    // this rating's.
    EXPECT_EQ(history->reviewEvents(std::nullopt).front().previousState, SchedulerState::legacySM2(first.reviewState));
}

// Each rating's preview is what that rating then stores, on both paths, and previewing stores nothing.
TEST(RatingSubmission, PreviewOfEachRatingIsWhatTheRatingStores)
{
    for (const bool folds : {false, true}) {
        SCOPED_TRACE(folds ? "scheduler-state path" : "legacy path");
        for (ReviewRating rating : allCases<ReviewRating>()) {
            SCOPED_TRACE(rawValue(rating).toStdString());
            // Everything is built anew for each rating. Storing one rating changes the card and
            // the history, and the next preview would then start from a different state.
            SessionLibrary library(kRatingNow);
            const Flashcard card = library.add(CardType::basic, lastWeek());
            auto history = std::make_shared<InMemoryLearningHistoryStore>();
            // The variable has the base type because the two schedulers share only that interface;
            // the use case has to find out from the object itself which path applies.
            std::shared_ptr<ReviewScheduler> scheduler;
            if (folds)
                scheduler = std::make_shared<CountingReleaseScheduler>();
            else
                scheduler = std::make_shared<SM2ReviewScheduler>(QTimeZone::utc());
            const SubmitReviewRatingUseCase useCase =
                twoStepRating(library.repository, scheduler, library.clock, history);
            // An earlier review in the history, which the fold replays.
            ASSERT_TRUE(useCase.execute(library.deck.id, card.id, ReviewRating::good, kSession));
            library.clock->advance(3 * 86'400);
            // This is taken after the earlier review and before the preview, so a change made by
            // the preview alone would be noticed.
            const Flashcard before = library.stored(card.id);

            // One preview holds the outcome of every rating, and the loop compares the one it is
            // about to store.
            const std::optional<RatingOutcomes> outcomes = useCase.preview(library.deck.id, card.id);
            ASSERT_TRUE(outcomes);
            // The preview must use the normalised review instant that a rating uses. The clock
            // stands still between the two calls, so even the due dates have to match exactly.
            EXPECT_EQ(outcomes->reviewedAt, SubmitReviewRatingUseCase::reviewInstant(library.clock->now()));
            EXPECT_EQ(library.stored(card.id), before);
            // The single event is the earlier review; previewing has added none.
            EXPECT_EQ(history->reviewEvents(std::nullopt).size(), 1u);

            const std::optional<ReviewState> stored = useCase.execute(library.deck.id, card.id, rating, kSession);
            ASSERT_TRUE(stored);
            EXPECT_EQ(outcomes->state(rating), *stored);
        }
    }
}

TEST(RatingSubmission, PreviewOfAnUnknownCardOrAnUnreadableHistoryIsNone)
{
    SessionLibrary library(kRatingNow);
    const Flashcard card = library.add(CardType::basic, lastWeek());
    auto unreadable = std::make_shared<CommittingHistory>(library.repository);
    unreadable->failFoldInput = true;
    const auto scheduler = std::make_shared<CountingReleaseScheduler>();
    const SubmitReviewRatingUseCase useCase = twoStepRating(library.repository, scheduler, library.clock, unreadable);
    // As with a rating, a history that cannot be read leads to an empty result and the exception
    // does not reach the caller.
    EXPECT_FALSE(useCase.preview(library.deck.id, card.id));
    EXPECT_TRUE(scheduler->calls.empty());
    // The same card and scheduler work once no history has to be read, which shows that the
    // refusal above came from the history.
    const SubmitReviewRatingUseCase readable = twoStepRating(library.repository, scheduler, library.clock);
    EXPECT_TRUE(readable.preview(library.deck.id, card.id));
    EXPECT_FALSE(readable.preview(library.deck.id, QUuid::createUuid()));
    EXPECT_FALSE(readable.preview(QUuid::createUuid(), card.id));
}

TEST(RatingSubmission, ReviewInstantIsWholeMillisecondsNeverAfterNow)
{
    // The samples include a time without a fraction and fractions right beside a whole second,
    // .001 and .999, where careless rounding would show first.
    for (const char *text : {"2026-03-01T12:00:00.123Z", "2026-03-01T12:00:00Z", "1970-01-01T00:00:00.001Z",
                             "2001-01-01T00:00:00.999Z"}) {
        SCOPED_TRACE(text);
        const QDateTime now = instant(text);
        const QDateTime reviewed = SubmitReviewRatingUseCase::reviewInstant(now);
        EXPECT_EQ(reviewed, now);
        EXPECT_LE(reviewed, now);
        // QDateTime compares instants and ignores the zone, so the equality above would also hold
        // for a local time; UTC needs its own check.
        EXPECT_EQ(reviewed.timeSpec(), Qt::UTC);
        // The round trip must give back a whole-millisecond instant unchanged, or a stored review
        // would no longer equal the one that was scheduled.
        EXPECT_EQ(SubmitReviewRatingUseCase::roundTripped(now), now);
    }
    // An instant in another zone is the same instant once normalised.
    const QDateTime offset = QDateTime(QDate(2026, 3, 1), QTime(14, 0, 0, 5), QTimeZone(7200));
    // Taking the offset of 7200 seconds from 14:00:00.005 gives 12:00:00.005 UTC, with the
    // milliseconds kept.
    EXPECT_EQ(SubmitReviewRatingUseCase::reviewInstant(offset), instant("2026-03-01T12:00:00.005Z"));
}

} // namespace
