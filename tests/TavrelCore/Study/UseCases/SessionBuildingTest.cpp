/*
 * Checks how BuildStudySessionUseCase chooses, orders and cuts the cards of a session, and how the
 * shuffle and the filter rules beneath it behave. Most tests fill a small deck, run the use case
 * and compare card ids in order, since order is part of the result. The use case reads its time
 * from the library's clock, so moving that clock changes the shuffle between two builds. The
 * results also keep apart an empty session, which is a valid answer, and no session at all.
 */
#include "SessionTestFixtures.h"

#include "Study/UseCases/BuildStudySessionUseCase.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QDateTime kSessionNow = instant("2026-03-01T12:00:00Z");

// The two limits equal the highest values the clamping test lets through, so a cut shows up only
// where a test lowers them.
StudySessionSettings settingsWith(StudyPreset preset, CardOrder order = CardOrder::deck)
{
    StudySessionSettings settings;
    settings.preset = preset;
    settings.cardOrder = order;
    settings.maxCardsPerSession = 1000;
    settings.maxNewCardsPerSession = 50;
    return settings;
}

// GoogleTest builds a new fixture for each test, so decks do not mix. The library must be declared
// before the use case, which is initialised from its repository and clock.
struct SessionBuilding : ::testing::Test {
    SessionLibrary library{kSessionNow};
    BuildStudySessionUseCase useCase{library.repository, library.clock};

    // A missing session is reported as a failure before the empty list is returned, so a test that
    // expects no cards cannot pass merely because the deck was not found.
    QList<QUuid> build(const StudySessionSettings &settings,
                       const std::optional<std::set<ReviewFilter>> &filters = std::nullopt,
                       const CardStatusClassifier &classifier = {}) const
    {
        const auto session = useCase.execute(library.deck.id, settings, filters, classifier);
        EXPECT_TRUE(session);
        return session ? idsOf(session->cards) : QList<QUuid>{};
    }
};

TEST_F(SessionBuilding, SettingsAreClampedBeforeTheyAreUsed)
{
    struct Case {
        const char *name;
        std::int64_t maxCards;
        std::int64_t maxNew;
        StudyPreset preset;
        int newCards;
        qsizetype expected;
    };
    // Each deck holds more cards than the expected count, so the limit and not the deck size
    // decides: 20 cards against 5, 1200 against 1000, 10 against 0, 60 against 50. The practice
    // rows also show that the new-card limit does not bind there, as 1000 new cards pass a limit
    // of 10.
    const Case cases[] = {
        {"no cards asked gives five", 0, 10, StudyPreset::practice, 20, 5},
        {"five thousand gives a thousand", 5000, 10, StudyPreset::practice, 1200, 1000},
        {"negative new limit admits no new card", 1000, -3, StudyPreset::study, 10, 0},
        {"eighty new admits fifty", 1000, 80, StudyPreset::study, 60, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counts depend on the deck's exact size, so each case fills a library of its own
        // instead of the fixture's.
        SessionLibrary lib(kSessionNow);
        for (int i = 0; i < c.newCards; ++i)
            lib.add();
        StudySessionSettings settings = settingsWith(c.preset);
        settings.maxCardsPerSession = c.maxCards;
        settings.maxNewCardsPerSession = c.maxNew;
        const auto session = BuildStudySessionUseCase(lib.repository, lib.clock).execute(lib.deck.id, settings,
                                                                                          std::nullopt, {});
        // The next line dereferences the session, so this has to stop the test rather than just
        // record a failure.
        ASSERT_TRUE(session);
        EXPECT_EQ(session->cards.size(), c.expected);
    }
}

TEST_F(SessionBuilding, DueAndNewFollowTheLastReviewNotTheDueDate)
{
    // A reviewed card with no due date counts as due, not as new.
    const Flashcard dueWithoutDate = library.add(CardType::basic, reviewedState(3, 0, std::nullopt));
    // The opposite case: the date is three days past, yet without a review the card stays new.
    ReviewState neverReviewedPastDue;
    neverReviewedPastDue.dueDate = kSessionNow.addDays(-3);
    const Flashcard newPastDue = library.add(CardType::basic, neverReviewedPastDue);
    const Flashcard dueNow = library.add(CardType::basic, reviewedState(3, 0, kSessionNow));
    // With the card above this fixes the boundary: due exactly now is due, one millisecond later
    // is not. Being reviewed, this card is not new either, so it appears in none of the lists
    // below.
    library.add(CardType::basic, reviewedState(3, 0, kSessionNow.addMSecs(1)));
    const Flashcard plainNew = library.add();

    StudySessionSettings dueOnly = settingsWith(StudyPreset::study);
    dueOnly.includeNewCards = false;
    EXPECT_EQ(build(dueOnly), (QList<QUuid>{dueWithoutDate.id, dueNow.id}));

    StudySessionSettings newOnly = settingsWith(StudyPreset::study);
    newOnly.includeDueCards = false;
    EXPECT_EQ(build(newOnly), (QList<QUuid>{newPastDue.id, plainNew.id}));

    // The same two groups must come out when asked for by filter instead of by switch.
    EXPECT_EQ(build(settingsWith(StudyPreset::study), std::set{ReviewFilter::due}),
              (QList<QUuid>{dueWithoutDate.id, dueNow.id}));
    EXPECT_EQ(build(settingsWith(StudyPreset::study), std::set{ReviewFilter::new_}),
              (QList<QUuid>{newPastDue.id, plainNew.id}));
}

TEST_F(SessionBuilding, StudyPresetTakesDueCardsThenTheFirstNewCardsUpToTheLimit)
{
    const Flashcard new1 = library.add();
    const Flashcard due1 = library.add(CardType::basic, reviewedState(2, 0, kSessionNow.addDays(-1)));
    const Flashcard new2 = library.add();
    const Flashcard new3 = library.add();
    const Flashcard due2 = library.add(CardType::basic, reviewedState(2, 0, kSessionNow.addDays(-2)));

    StudySessionSettings settings = settingsWith(StudyPreset::study, CardOrder::deck);
    // With room for two of three new cards, the first two in the deck win and new3 stays out under
    // either order. The choice is made before ordering, so changing the order changes places, not
    // members.
    settings.maxNewCardsPerSession = 2;
    // Deck order puts the chosen cards back into their places in the deck.
    EXPECT_EQ(build(settings), (QList<QUuid>{new1.id, due1.id, new2.id, due2.id}));
    settings.cardOrder = CardOrder::smart;
    // Smart order puts the card two days overdue before the one overdue by a day, and new cards
    // after both.
    EXPECT_EQ(build(settings), (QList<QUuid>{due2.id, due1.id, new1.id, new2.id}));
    (void)new3;
}

TEST_F(SessionBuilding, BothSwitchesOffGiveAnEmptySessionAndAMissingDeckNone)
{
    library.add();
    library.add(CardType::basic, reviewedState(2, 0, kSessionNow.addDays(-1)));
    StudySessionSettings settings = settingsWith(StudyPreset::study);
    settings.includeDueCards = false;
    settings.includeNewCards = false;
    // The deck exists but nothing may be chosen, so the session is present, carries the deck's id
    // and title, and has no cards.
    const auto session = useCase.execute(library.deck.id, settings, std::nullopt, {});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->deckId, library.deck.id);
    EXPECT_EQ(session->deckTitle, QStringLiteral("Biology"));
    EXPECT_TRUE(session->cards.isEmpty());

    // An unknown deck gives no session on any of the three routes, even when the list of cards
    // asked for is empty.
    EXPECT_FALSE(useCase.execute(QUuid::createUuid(), settings, std::nullopt, {}));
    EXPECT_FALSE(useCase.sessionForCards(QUuid::createUuid(), {}));
    EXPECT_FALSE(useCase.sessionForPlanItems(QUuid::createUuid(), {QUuid::createUuid()}, settings));
}

// An empty set differs from nullopt: with nullopt the study preset obeys the switches, with an
// empty set it ignores them and the new-card limit too. Here both switches are off and the limit
// is 0, yet all four cards come back.
TEST_F(SessionBuilding, AnEmptyFilterSetSelectsEveryCardWhateverTheSwitches)
{
    QList<QUuid> all;
    for (int i = 0; i < 3; ++i)
        all.append(library.add().id);
    // Due only in nine days, so neither the due nor the new rule would have picked this card.
    all.append(library.add(CardType::basic, reviewedState(30, 0, kSessionNow.addDays(9))).id);
    StudySessionSettings settings = settingsWith(StudyPreset::study);
    settings.includeDueCards = false;
    settings.includeNewCards = false;
    settings.maxNewCardsPerSession = 0;
    EXPECT_EQ(build(settings, std::set<ReviewFilter>{}), all);
    // Without filters, practice and test take every card too.
    EXPECT_EQ(build(settingsWith(StudyPreset::practice)), all);
}

TEST_F(SessionBuilding, TheClassifierIsAskedOnlyWhenAStatusFilterNeedsIt)
{
    const Flashcard fresh = library.add();
    const Flashcard unlisted = library.add();
    const Flashcard mastered = library.add(CardType::basic, reviewedState(30, 0, kSessionNow.addDays(9)));
    const Flashcard due = library.add(CardType::basic, reviewedState(2, 0, kSessionNow.addDays(-1)));

    // The classifier captures these by reference and fills them when it is called, so they record
    // whether, with what and for what time it was asked.
    int calls = 0;
    QList<CardSchedulingState> seen;
    QDateTime seenAt;
    const CardStatusClassifier classifier = [&](const QList<CardSchedulingState> &states, const QDateTime &at) {
        ++calls;
        seen = states;
        seenAt = at;
        // The engine calls the fresh card mastered; the unlisted card is missing from the answer.
        return CardStatusMap{{fresh.id, CardStatus::mastered},
                             {mastered.id, CardStatus::inProcess},
                             {due.id, CardStatus::failed}};
    };

    // Due is settled by the card's dates alone, so the classifier stays unused although it would
    // call this card failed.
    EXPECT_EQ(build(settingsWith(StudyPreset::study), std::set{ReviewFilter::due}, classifier),
              (QList<QUuid>{due.id}));
    EXPECT_EQ(calls, 0);

    // Without a classifier, mastered is judged by the library's rule.
    EXPECT_EQ(build(settingsWith(StudyPreset::study), std::set{ReviewFilter::due, ReviewFilter::mastered}),
              (QList<QUuid>{mastered.id, due.id}));

    // With one, the statuses decide, and a card missing from the map is new.
    EXPECT_EQ(build(settingsWith(StudyPreset::study), std::set{ReviewFilter::new_}, classifier),
              (QList<QUuid>{unlisted.id}));
    EXPECT_EQ(calls, 1);
    // One call carries the states of the whole deck, not just of cards that look new, and gets the
    // clock's time.
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(seenAt, kSessionNow);
    // The fresh card enters because the map calls it mastered; the card with the long interval
    // drops out because the map says in process. The due card still enters by its date, against
    // its failed status.
    EXPECT_EQ(build(settingsWith(StudyPreset::study), std::set{ReviewFilter::due, ReviewFilter::mastered}, classifier),
              (QList<QUuid>{fresh.id, due.id}));
    // The second build asks again, so an answer is not kept from one session to the next.
    EXPECT_EQ(calls, 2);
}

TEST_F(SessionBuilding, CardKindsAndTheTestPresetNarrowTheCards)
{
    const Flashcard basic = library.add(CardType::basic);
    const Flashcard reverse = library.add(CardType::basicReverse);
    const Flashcard typed = library.add(CardType::typedAnswer);
    const Flashcard cloze = library.add(CardType::cloze);
    const Flashcard choice = library.add(CardType::multipleChoice);
    const Flashcard image = library.add(CardType::imageBased);

    StudySessionSettings practice = settingsWith(StudyPreset::practice);
    practice.selectedCardTypes = {StudyCardTypeFilter::basic};
    // The basic kind also covers reverse and image cards, while a typed-answer card belongs to
    // none of the kinds selected here.
    EXPECT_EQ(build(practice), (QList<QUuid>{basic.id, reverse.id, image.id}));
    practice.selectedCardTypes = {StudyCardTypeFilter::cloze, StudyCardTypeFilter::multipleChoice};
    EXPECT_EQ(build(practice), (QList<QUuid>{cloze.id, choice.id}));

    StudySessionSettings test = settingsWith(StudyPreset::test);
    // The test preset leaves out basic, reverse and image cards even with no kind selected.
    // Selecting basic on top therefore leaves nothing, and the result is an empty session rather
    // than none.
    EXPECT_EQ(build(test), (QList<QUuid>{typed.id, cloze.id, choice.id}));
    test.selectedCardTypes = {StudyCardTypeFilter::basic};
    EXPECT_TRUE(build(test).isEmpty());

    const QList<CardSchedulingState> states = library.repository->cardSchedulingStates(library.deck.id);
    // An empty selection means no restriction, so the list must come back unchanged and in the
    // same order.
    EXPECT_EQ(BuildStudySessionUseCase::questionTypeFilter(states, {}), states);
}

// The empty filter set lets tomorrow's card in, which the due rule would drop. The card without a
// date lands between yesterday's and tomorrow's, neither first nor last, and the new cards follow
// in deck order.
TEST_F(SessionBuilding, SmartOrderInStudyPutsReviewedCardsBySoonestDueThenNewCardsInDeckOrder)
{
    const Flashcard new1 = library.add();
    const Flashcard tomorrow = library.add(CardType::basic, reviewedState(2, 0, kSessionNow.addDays(1)));
    const Flashcard noDate = library.add(CardType::basic, reviewedState(2, 0, std::nullopt));
    const Flashcard new2 = library.add();
    const Flashcard yesterday = library.add(CardType::basic, reviewedState(2, 0, kSessionNow.addDays(-1)));

    EXPECT_EQ(build(settingsWith(StudyPreset::study, CardOrder::smart), std::set<ReviewFilter>{}),
              (QList<QUuid>{yesterday.id, noDate.id, tomorrow.id, new1.id, new2.id}));
}

TEST_F(SessionBuilding, SmartOrderInPracticePutsMostLapsesAndShortestIntervalsFirst)
{
    // The trailing numbers are the sort weights, highest first, and fit 1000 for each lapse less
    // the interval: 2 lapses at interval 30 give 2000 - 30 = 1970. A fresh card weighs 0 and so
    // comes before an unlapsed card at interval 5, which weighs -5.
    const Flashcard oneLapse = library.add(CardType::basic, reviewedState(1, 1, kSessionNow.addDays(1)));   // 999
    const Flashcard twoLapses = library.add(CardType::basic, reviewedState(30, 2, kSessionNow.addDays(1))); // 1970
    const Flashcard none = library.add(CardType::basic, reviewedState(5, 0, kSessionNow.addDays(1)));       // -5
    const Flashcard twoLonger = library.add(CardType::basic, reviewedState(40, 2, kSessionNow.addDays(1))); // 1960
    const Flashcard fresh = library.add();                                                             // 0

    EXPECT_EQ(build(settingsWith(StudyPreset::practice, CardOrder::smart)),
              (QList<QUuid>{twoLapses.id, twoLonger.id, oneLapse.id, fresh.id, none.id}));

    // Equal weights keep deck order, also when the session keeps only the front.
    QList<QUuid> ties;
    for (int i = 0; i < 8; ++i)
        ties.append(library.add(CardType::basic, reviewedState(1, 1, kSessionNow.addDays(1))).id);
    // The eight added cards weigh 999, the same as oneLapse. After 1970 and 1960 three places
    // remain, and they go to the tied cards that stand first in the deck: oneLapse, ties[0] and
    // ties[1]. A sort that does not keep ties in order would break this.
    StudySessionSettings five = settingsWith(StudyPreset::practice, CardOrder::smart);
    five.maxCardsPerSession = 5;
    EXPECT_EQ(build(five), (QList<QUuid>{twoLapses.id, twoLonger.id, oneLapse.id, ties[0], ties[1]}));
}

TEST_F(SessionBuilding, RandomOrderIsFixedWithinOneSecond)
{
    QList<QUuid> deckOrder;
    for (int i = 0; i < 30; ++i)
        deckOrder.append(library.add(CardType::cloze).id);
    const StudySessionSettings random = settingsWith(StudyPreset::practice, CardOrder::random);

    const QList<QUuid> first = build(random);
    // Still within the same whole second, so the seed and with it the order are unchanged.
    library.clock->setNow(kSessionNow.addMSecs(999));
    EXPECT_EQ(build(random), first);
    EXPECT_NE(first, deckOrder);
    // Sorting both lists by id shows that the shuffle neither loses nor repeats a card.
    QList<QUuid> sorted = first;
    QList<QUuid> expected = deckOrder;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);

    // Fisher-Yates from the front with draws from the seeded generator.
    QList<QUuid> reference = deckOrder;
    // Repeats the expected shuffle by hand, so both the generator and the order of its draws are
    // fixed, not just the fact that the cards are mixed.
    SeededShuffle generator(kSessionNow);
    // Position j swaps with one of the places from j to the end. The last place needs no draw, so
    // 30 cards take 29 draws, with bounds from 30 down to 2.
    for (qsizetype j = 0; j + 1 < reference.size(); ++j) {
        const auto r = static_cast<qsizetype>(generator.below(static_cast<std::uint64_t>(reference.size() - j)));
        reference.swapItemsAt(j, j + r);
    }
    EXPECT_EQ(first, reference);

    // Smart order of a test shuffles with the same seed.
    EXPECT_EQ(build(settingsWith(StudyPreset::test, CardOrder::smart)), first);
    // A smaller session is the front of the same shuffle.
    StudySessionSettings five = random;
    // A position is final once its swap is done, so the first five draws settle the first five
    // cards. This holds only if the bounds come from the full deck and the cut does not happen
    // before the shuffle.
    five.maxCardsPerSession = 5;
    EXPECT_EQ(build(five), first.mid(0, 5));

    library.clock->setNow(kSessionNow.addSecs(1));
    // The ids differ from run to run, but the positions follow from the seed alone, so this
    // comparison gives the same result every time.
    EXPECT_NE(build(random), first);

    // With a single card there is nothing to swap and no draw to make; the card must still come
    // back.
    SessionLibrary single(kSessionNow);
    const Flashcard only = single.add();
    const auto session = BuildStudySessionUseCase(single.repository, single.clock)
                             .execute(single.deck.id, random, std::nullopt, {});
    ASSERT_TRUE(session);
    EXPECT_EQ(idsOf(session->cards), QList<QUuid>{only.id});
}

TEST(SeededShuffle, SeedCountsWholeSecondsSince2001TowardsZero)
{
    // Fractions are cut towards zero, not down: 1.5 seconds before the start gives -1, and half a
    // second before gives 0. The seconds on either side of the start therefore share seed 0.
    EXPECT_EQ(SeededShuffle::seed(instant("2001-01-01T00:00:00Z")), 0);
    EXPECT_EQ(SeededShuffle::seed(instant("2001-01-01T00:00:01.999Z")), 1);
    EXPECT_EQ(SeededShuffle::seed(instant("2000-12-31T23:59:58.500Z")), -1);
    EXPECT_EQ(SeededShuffle::seed(instant("2000-12-31T23:59:59.500Z")), 0);
    // 9190 days lie between the two dates, and 9190 * 86400 + 43200 for noon makes 794059200.
    EXPECT_EQ(SeededShuffle::seed(instant("2026-03-01T12:00:00Z")), 794'059'200);
}

TEST(SeededShuffle, GeneratorIsSplitMix64AndDrawsStayInRange)
{
    // This instant gives seed 0, as the test above shows. The three values must come from one
    // generator in this order, since each draw advances its state.
    SeededShuffle zero(instant("2001-01-01T00:00:00Z"));
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(zero.next(), 0x06C45D188009454FULL);

    SeededShuffle draws(instant("2026-03-01T12:00:00Z"));
    // A bound of 1 leaves 0 as the only possible draw. The last bound, 2^63 + 1, does not fit a
    // signed 64-bit integer, so it catches arithmetic that passes through one.
    for (std::uint64_t bound : {1ULL, 2ULL, 3ULL, 7ULL, 1000ULL, (1ULL << 63) + 1}) {
        SCOPED_TRACE(bound);
        for (int i = 0; i < 200; ++i)
            EXPECT_LT(draws.below(bound), bound);
    }
}

TEST_F(SessionBuilding, PlanItemsKeepThePlanOrderAndAreCutByKindAndSize)
{
    QList<Flashcard> cards;
    for (int i = 0; i < 10; ++i)
        cards.append(library.add(i == 0 ? CardType::multipleChoice : CardType::basic));
    // The units run against deck order, so a result that fell back to the deck's order would be
    // noticed.
    QList<QUuid> units;
    for (auto it = cards.crbegin(); it != cards.crend(); ++it)
        units.append(it->memoryUnitID);

    // Random order, the test preset and the disabled new cards are all set to show that they have
    // no effect on a plan: basic new cards come back, in the plan's order.
    StudySessionSettings settings = settingsWith(StudyPreset::test, CardOrder::random);
    settings.maxCardsPerSession = 3; // lifted to 5
    settings.includeNewCards = false;
    auto session = useCase.sessionForPlanItems(library.deck.id, units, settings);
    ASSERT_TRUE(session);
    EXPECT_EQ(idsOf(session->cards), (QList<QUuid>{cards[9].id, cards[8].id, cards[7].id, cards[6].id, cards[5].id}));

    settings.selectedCardTypes = {StudyCardTypeFilter::multipleChoice};
    // The unknown unit is skipped, while the repeated one yields its card twice; plan items are
    // not reduced to distinct cards.
    session = useCase.sessionForPlanItems(library.deck.id, {cards[0].memoryUnitID, QUuid::createUuid(),
                                                            cards[0].memoryUnitID}, settings);
    ASSERT_TRUE(session);
    EXPECT_EQ(idsOf(session->cards), (QList<QUuid>{cards[0].id, cards[0].id}));

    settings.selectedCardTypes = {StudyCardTypeFilter::cloze};
    // When no card is left, this route gives no session, unlike execute and sessionForCards, which
    // return an empty one. That holds whether the kinds exclude every card, no unit is known or
    // the list is empty.
    EXPECT_FALSE(useCase.sessionForPlanItems(library.deck.id, units, settings));
    EXPECT_FALSE(useCase.sessionForPlanItems(library.deck.id, {QUuid::createUuid()}, settings));
    EXPECT_FALSE(useCase.sessionForPlanItems(library.deck.id, {}, settings));
}

TEST_F(SessionBuilding, SessionForCardsSkipsDeletedCardsAndKeepsTheGivenOrder)
{
    const Flashcard a = library.add();
    const Flashcard b = library.add();
    const Flashcard c = library.add();
    library.repository->deleteFlashcard(b.id);

    // The ids are given against deck order, and the deleted card leaves no gap between its
    // neighbours.
    auto session = useCase.sessionForCards(library.deck.id, {c.id, b.id, a.id});
    ASSERT_TRUE(session);
    EXPECT_EQ(idsOf(session->cards), (QList<QUuid>{c.id, a.id}));

    library.repository->deleteFlashcard(a.id);
    library.repository->deleteFlashcard(c.id);
    // Even with every card deleted the session exists, because the deck itself is still there.
    session = useCase.sessionForCards(library.deck.id, {c.id, b.id, a.id});
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->cards.isEmpty());
}

TEST(ReviewFilterMatching, StatusDecidesEveryFilterButDue)
{
    const QDateTime now = kSessionNow;
    const ReviewState fresh;
    // Due at exactly this moment, with a short interval and no lapses, so without a status it
    // counts as in process.
    const ReviewState dueLearning = reviewedState(5, 0, now);
    const ReviewState masteredLater = reviewedState(30, 0, now.addDays(3));
    const ReviewState lapsed = reviewedState(3, 2, now.addDays(3));

    struct Case {
        ReviewFilter filter;
        ReviewState state;
        std::optional<CardStatus> status;
        bool expected;
    };
    // Where the status is nullopt, the filter falls back on the review state. Rows that pair a
    // state with a contrary status show which one wins: a due card called mastered still matches
    // due, but a fresh card called in process no longer matches new.
    const Case cases[] = {
        {ReviewFilter::due, dueLearning, CardStatus::mastered, true},
        {ReviewFilter::due, fresh, CardStatus::new_, false},
        {ReviewFilter::due, masteredLater, std::nullopt, false},
        {ReviewFilter::new_, fresh, std::nullopt, true},
        {ReviewFilter::new_, fresh, CardStatus::inProcess, false},
        {ReviewFilter::new_, masteredLater, CardStatus::new_, true},
        {ReviewFilter::failed, lapsed, std::nullopt, true},
        {ReviewFilter::failed, dueLearning, CardStatus::failed, true},
        {ReviewFilter::inProcess, dueLearning, std::nullopt, true},
        {ReviewFilter::inProcess, lapsed, std::nullopt, false},
        {ReviewFilter::mastered, masteredLater, std::nullopt, true},
        {ReviewFilter::mastered, masteredLater, CardStatus::inProcess, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << rawValue(c.filter).toStdString() << " status "
                                          << (c.status ? rawValue(*c.status).toStdString() : "none"));
        // An empty function stands for having no status, which is not the same as a function that
        // answers new.
        std::function<CardStatus()> status;
        if (c.status)
            status = [s = *c.status] { return s; };
        EXPECT_EQ(matchesClassified(c.filter, c.state, now, status), c.expected);

        // Runs the same case through the variant that takes a whole card, which must agree with
        // the one that takes only the state.
        Flashcard card = basicCard(QUuid::createUuid(), c.state);
        std::function<CardStatus(const Flashcard &)> classify;
        // Also checks that the classifier is handed the very card being matched.
        if (c.status)
            classify = [s = *c.status, id = card.id](const Flashcard &seen) {
                EXPECT_EQ(seen.id, id);
                return s;
            };
        EXPECT_EQ(matchesCard(c.filter, card, now, classify), c.expected);
    }
}

TEST_F(SessionBuilding, WholeCardOperationsWorkOnTheFullDeck)
{
    const Flashcard new1 = library.add();
    const Flashcard due = library.add(CardType::cloze, reviewedState(2, 1, kSessionNow.addDays(-1)));
    const Flashcard new2 = library.add();
    const Flashcard later = library.add(CardType::basic, reviewedState(30, 0, kSessionNow.addDays(5)));

    StudySessionSettings settings = settingsWith(StudyPreset::test, CardOrder::random);
    // With room for one new card, new2 is left out although the total limit is far away.
    settings.maxNewCardsPerSession = 1;
    // Due then new, no ordering and no kind filter, whatever the preset.
    auto session = useCase.executeOnWholeCards(library.deck.id, settings);
    ASSERT_TRUE(session);
    EXPECT_EQ(idsOf(session->cards), (QList<QUuid>{due.id, new1.id}));

    // With filters given, the limit of one new card no longer applies, so both new cards enter,
    // and the result is in deck order. The due card matches neither filter.
    session = useCase.executeOnWholeCards(library.deck.id, settings, {ReviewFilter::mastered, ReviewFilter::new_});
    ASSERT_TRUE(session);
    EXPECT_EQ(idsOf(session->cards), (QList<QUuid>{new1.id, new2.id, later.id}));

    for (int i = 0; i < 10; ++i)
        library.add();
    settings.maxCardsPerSession = 1; // lifted to 5
    // The deck now holds 14 cards and the empty set selects them all, so the five come from the
    // lifted limit.
    session = useCase.executeOnWholeCards(library.deck.id, settings, std::set<ReviewFilter>{});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->cards.size(), 5);
    // This overload takes no settings, so neither limit cuts it: the two first new cards and the
    // ten added ones make 12.
    session = useCase.executeOnWholeCards(library.deck.id, std::set<ReviewFilter>{ReviewFilter::new_});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->cards.size(), 12);

    // The unknown id is skipped and the order given is kept, against the order of the deck.
    session = useCase.sessionForWholeCards(library.deck.id, {later.id, QUuid::createUuid(), new1.id});
    ASSERT_TRUE(session);
    EXPECT_EQ(idsOf(session->cards), (QList<QUuid>{later.id, new1.id}));

    // Each whole-card route must report a missing deck as no session, also when an empty filter
    // set or list would have given a valid result for an existing deck.
    const QUuid missing = QUuid::createUuid();
    EXPECT_FALSE(useCase.executeOnWholeCards(missing, settings));
    EXPECT_FALSE(useCase.executeOnWholeCards(missing, settings, std::set<ReviewFilter>{}));
    EXPECT_FALSE(useCase.executeOnWholeCards(missing, std::set<ReviewFilter>{}));
    EXPECT_FALSE(useCase.sessionForWholeCards(missing, {}));
}

} // namespace
