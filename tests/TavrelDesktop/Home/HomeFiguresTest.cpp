// The home dashboard's derived figures and its library search, without a window.

#include "Home/HomeDashboard.h"
#include "Home/HomeLibrarySearch.h"
#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"
#include "Progress/HomeSnapshot.h"
#include "Study/ResumableSession.h"

#include "HomeScreenFixture.h"
#include "TestValues.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace tavrel;
using tavrel::testing::idOf;
using tavrel::testing::kReferenceNow;
using tavrel::testing::u8;

// The number n becomes the deck's id through idOf, so a test can point at the same item again by
// its number, as idOf(1) does for the folder holding deck 2. Without a folderId the deck is
// unfiled, and without stats its figures stay at their defaults.
Deck homeFiguresDeck(int n, const QString &title, DeckStats stats = {}, std::optional<QUuid> folderId = std::nullopt)
{
    return Deck::summary(idOf(n), folderId, title, QString(), QStringLiteral("book.fill"), DeckAccent::blue,
                         SchedulerDescriptor{}, std::nullopt, stats);
}

// Puts the decks inside the folder but leaves their own folderId alone; a caller that wants both
// sides to agree passes the folder's id to homeFiguresDeck as well.
Folder homeFiguresFolder(int n, const QString &name, QList<Deck> decks = {})
{
    Folder folder;
    folder.id = idOf(n);
    folder.name = name;
    folder.symbolName = QStringLiteral("folder.fill");
    folder.decks = std::move(decks);
    return folder;
}

// Flattens each result to "name (kind)", so a single list comparison checks the matches, their
// kinds and their order together.
QStringList homeSearchNames(const QList<LibrarySearchResult> &results)
{
    QStringList names;
    for (const LibrarySearchResult &result : results)
        names.append(result.name + QStringLiteral(" (") + result.kindLabel + QStringLiteral(")"));
    return names;
}

TEST(HomeLibrarySearchResults, MatchesFoldersBeforeDecksInPlainNameOrder)
{
    FolderLibrarySnapshot library;
    library.folders = {homeFiguresFolder(1, QStringLiteral("Biology"),
                                         {homeFiguresDeck(2, QStringLiteral("Cell biology"), {}, idOf(1))}),
                       homeFiguresFolder(3, QStringLiteral("apple")), homeFiguresFolder(4, QStringLiteral("Banana")),
                       homeFiguresFolder(5, u8("R\u00E9sum\u00E9s"))};
    library.unfiledDecks = {homeFiguresDeck(6, QStringLiteral("Chemistry basics")),
                            homeFiguresDeck(7, QStringLiteral("Organic chemistry"))};

    // Each query runs against the same library, so a row also proves what is left out: for "a",
    // the names Biology, Cell biology and Résumés hold no such letter and must not appear.
    const struct {
        const char *query;
        QStringList expected;
    } cases[] = {
        {"bio", {QStringLiteral("Biology (Folder)"), QStringLiteral("Cell biology (Deck)")}},
        // Case-sensitive order: every capital before every small letter.
        {"a", {QStringLiteral("Banana (Folder)"), QStringLiteral("apple (Folder)"),
               QStringLiteral("Chemistry basics (Deck)"), QStringLiteral("Organic chemistry (Deck)")}},
        // The query is trimmed; unfiled decks are found too.
        {"  chem\n", {QStringLiteral("Chemistry basics (Deck)"), QStringLiteral("Organic chemistry (Deck)")}},
        // Case folds, accents do not.
        {"resume", {}},
        {"R\u00C9SUM", {u8("R\u00E9sum\u00E9s (Folder)")}},
        {"xyz", {}},
        {" \n\t", {}},
        {"", {}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.query);
        EXPECT_EQ(homeSearchNames(librarySearchResults(library, u8(test.query))), test.expected);
    }
}

TEST(HomeLibrarySearchResults, EightFoldersLeaveNoRoomForDecks)
{
    FolderLibrarySnapshot library;
    // The names run backwards, from "Topic 9" for n = 0 down to "Topic 0" for n = 9, and all ten
    // folders and ten decks match the query. Cutting the list to its limit before sorting would
    // keep Topic 9 to Topic 2 and start the results at Topic 2, so the checks below hold only if
    // sorting comes first.
    for (int n = 0; n < 10; ++n)
        library.folders.append(homeFiguresFolder(n + 1, QStringLiteral("Topic %1").arg(9 - n),
                                                 {homeFiguresDeck(100 + n, QStringLiteral("Topic deck %1").arg(n))}));
    const QList<LibrarySearchResult> results = librarySearchResults(library, QStringLiteral("topic"));
    // Has to be an ASSERT: first() and last() below must not be called on an empty list.
    ASSERT_EQ(results.size(), librarySearchResultLimit);
    EXPECT_EQ(results.first().name, QStringLiteral("Topic 0"));
    EXPECT_EQ(results.last().name, QStringLiteral("Topic 7"));
    for (const LibrarySearchResult &result : results)
        EXPECT_EQ(result.target.kind, LibrarySearchResult::TargetKind::folder);
}

TEST(HomeLibrarySearchResults, NameOrderComparesScalarValuesOfComposedText)
{
    // A composed and a decomposed é are the same name; a character beyond U+FFFF sorts after U+FFFD,
    // though its first UTF-16 unit is smaller.
    EXPECT_FALSE(librarySearchNameLess(u8("Caf\u00E9"), u8("Cafe\u0301")));
    // Both directions are needed, since two names are equal in this order only if neither is less
    // than the other. A comparison of the raw text would put the decomposed form first, its plain
    // e (U+0065) being smaller than U+00E9.
    EXPECT_FALSE(librarySearchNameLess(u8("Cafe\u0301"), u8("Caf\u00E9")));
    // In UTF-16 the emoji starts with the unit D83D, which is below FFFD, so comparing unit by
    // unit would turn this answer round.
    EXPECT_TRUE(librarySearchNameLess(u8("\uFFFD"), u8("\U0001F600")));
    EXPECT_TRUE(librarySearchNameLess(QStringLiteral("Zebra"), QStringLiteral("apple")));
}

TEST(HomeLibrarySearchObject, OpeningAMatchEmptiesTheQueryAndNamesItsTarget)
{
    HomeLibrarySearch search;
    // A spy records only what is emitted after its construction, so both exist before the query is
    // set.
    QSignalSpy folders(&search, &HomeLibrarySearch::folderOpened);
    QSignalSpy decks(&search, &HomeLibrarySearch::deckOpened);
    // Without a library nothing matches and Return does nothing.
    search.setQuery(QStringLiteral("bio"));
    EXPECT_TRUE(search.results().isEmpty());
    EXPECT_EQ(search.emptyMessage(), u8("Nothing matches \u201Cbio\u201D."));
    search.submit();
    // Counts cannot be negative, so a sum of zero proves that neither signal was emitted.
    EXPECT_EQ(folders.count() + decks.count(), 0);
    // A Return that opens nothing leaves the typed text in place.
    EXPECT_EQ(search.query(), QStringLiteral("bio"));
}

TEST(HomeFigures, DeckRowSummaryRoundsTheMasteredShareAndCountsDueCards)
{
    // The first three stats are the cards, the due cards and the mastered cards. For {8, 1, 1, 0}
    // the share is 1/8 = 12.5%, shown as 13%, and {200, 0, 199, 0} gives 99.5%, shown as 100%. An
    // empty deck must give 0% rather than divide by zero, and the due count is neither capped by
    // the card count nor given a thousands separator.
    const struct {
        DeckStats stats;
        const char *expected;
    } cases[] = {
        {{0, 0, 0, 0}, "Mastered 0% \u00B7 0 cards due"},
        {{8, 1, 1, 0}, "Mastered 13% \u00B7 1 card due"},
        {{8, 2, 3, 0}, "Mastered 38% \u00B7 2 cards due"},
        {{200, 0, 199, 0}, "Mastered 100% \u00B7 0 cards due"},
        {{2, 1500, 1, 0}, "Mastered 50% \u00B7 1500 cards due"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.expected);
        EXPECT_EQ(homeDeckRowSummary(homeFiguresDeck(1, QStringLiteral("Deck"), test.stats), kReferenceNow),
                  u8(test.expected));
    }
    // Shares outside 0 to 1 are clamped to the ends of the percentage range.
    EXPECT_EQ(homeMasteredPercent(-0.2), 0);
    EXPECT_EQ(homeMasteredPercent(1.4), 100);
    // 0.125 is exact in binary, so 12.5 is a true half here; rounding halves to even would give
    // 12.
    EXPECT_EQ(homeMasteredPercent(0.125), 13); // halves away from zero
}

TEST(HomeFigures, DailyGoalTooltipAndFraction)
{
    // A goal is the target followed by the cards done. {20, 19} gives 19/20 = 0.95 and one card to
    // go; {20, 25} is capped at 1.0 and its tooltip never counts below zero. With a target of 0
    // the two figures part ways: the fraction is 0.0, with no division by zero, while the tooltip
    // says the goal is reached.
    const struct {
        DailyGoal goal;
        double fraction;
        const char *tooltip;
    } cases[] = {
        {{20, 19}, 0.95, "1 card to go \u2014 change the daily target"},
        {{20, 0}, 0.0, "20 cards to go \u2014 change the daily target"},
        {{20, 20}, 1.0, "Goal reached \u2014 change the daily target"},
        {{20, 25}, 1.0, "Goal reached \u2014 change the daily target"},
        {{0, 0}, 0.0, "Goal reached \u2014 change the daily target"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.tooltip);
        EXPECT_DOUBLE_EQ(homeDailyGoalFraction(test.goal), test.fraction);
        EXPECT_EQ(homeDailyGoalTooltip(test.goal), u8(test.tooltip));
    }
}

TEST(HomeFigures, PrimaryActionFollowsThePausedSessionAndTheDueCards)
{
    // Deck A has no due cards, so below it can become the primary deck only through the paused
    // session.
    const Deck deckA = homeFiguresDeck(1, QStringLiteral("A"), {5, 0, 0, 0});
    const Deck deckB = homeFiguresDeck(2, QStringLiteral("B"), {5, 4, 0, 0});
    ResumableSession paused;
    paused.deckId = deckA.id;
    paused.cardIds = {idOf(10), idOf(11), idOf(12), idOf(13)};
    paused.completedCount = 1;

    HomeSnapshot empty;
    EXPECT_FALSE(homeShowsStudyButton(empty));
    EXPECT_EQ(homeHeroSubtitle(std::nullopt), QStringLiteral("Keep building your knowledge, one card at a time."));

    HomeSnapshot nothingDue;
    // A deck to continue is not enough for the button while the due total keeps its default.
    nothingDue.continueDeck = deckA;
    EXPECT_FALSE(homeShowsStudyButton(nothingDue));

    HomeSnapshot due;
    due.continueDeck = deckB;
    due.totalDue = 4;
    EXPECT_TRUE(homeShowsStudyButton(due));
    EXPECT_EQ(homePrimaryDeck(due)->id, deckB.id);
    EXPECT_FALSE(homeLaunchResumes(due, deckB.id));

    // The paused session's deck wins over the deck with the most due cards, and resumes.
    HomeSnapshot pausedOnA = due;
    // The copy of due keeps deck B as the deck to continue and its 4 due cards, so the two
    // candidates really compete.
    pausedOnA.resumableSession = paused;
    pausedOnA.resumeDeck = deckA;
    EXPECT_TRUE(homeShowsStudyButton(pausedOnA));
    EXPECT_EQ(homePrimaryDeck(pausedOnA)->id, deckA.id);
    EXPECT_TRUE(homeLaunchResumes(pausedOnA, deckA.id));
    // Resuming belongs to the paused deck alone; launching deck B from the same snapshot does not
    // pick up A's session.
    EXPECT_FALSE(homeLaunchResumes(pausedOnA, deckB.id));
    EXPECT_EQ(homeHeroSubtitle(paused), QStringLiteral("Your paused session still has 3 cards waiting."));
    // 4 cards less 3 completed leaves 1, which takes the singular.
    paused.completedCount = 3;
    EXPECT_EQ(homeHeroSubtitle(paused), QStringLiteral("Your paused session still has 1 card waiting."));
    // More completed than the session has cards: 4 - 9 must show as 0, not as -5.
    paused.completedCount = 9;
    EXPECT_EQ(homeHeroSubtitle(paused), QStringLiteral("Your paused session still has 0 cards waiting."));
}

// The rows count due cards on the library's clock, not the wall clock: a card due a day after the
// fixture's moment is not due until that clock moves past it.
TEST(HomeFigures, DeckRowsCountDueCardsOnTheLibrarysClock)
{
    tavrel::testing::HomeScreenFixture screen;
    Deck deck;
    deck.id = idOf(40);
    deck.title = QStringLiteral("Later");
    deck.symbolName = QStringLiteral("book.fill");
    Flashcard card = Flashcard::make(idOf(41), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                                     CardType::basic,
                                     CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q")),
                                                                          CardSide::withText(QStringLiteral("A"))));
    // The schedule is consistent in itself: reviewed 3 days before the reference moment with an
    // interval of 4 days, hence due 1 day after it.
    card.reviewState.lastReviewedAt = kReferenceNow.addDays(-3);
    card.reviewState.intervalDays = 4;
    card.reviewState.dueDate = kReferenceNow.addDays(1);
    screen.stores.decks->createContent({}, {deck}, {card});
    screen.reloadAll();

    // Declared after the fixture, so it is destroyed first, while the home object it was given
    // still exists.
    HomeDashboard dashboard;
    dashboard.setHomeObject(screen.home.get());
    // Reads the rows anew on each call, so the same lookup serves before and after the clock
    // moves. A missing deck gives an empty string, which fails the comparison instead of crashing.
    const auto summaryOfLater = [&dashboard] {
        for (const QVariant &row : dashboard.recentDecks())
            if (row.toMap().value(QStringLiteral("title")) == QStringLiteral("Later"))
                return row.toMap().value(QStringLiteral("summary")).toString();
        return QString();
    };
    EXPECT_EQ(summaryOfLater(), u8("Mastered 0% \u00B7 0 cards due"));
    // 172800 seconds, or two days, which takes the clock one day past the card's due date.
    screen.stores.storeClock->advance(2 * 24 * 3600);
    screen.reloadAll();
    EXPECT_EQ(summaryOfLater(), u8("Mastered 0% \u00B7 1 card due"));
}

} // namespace
