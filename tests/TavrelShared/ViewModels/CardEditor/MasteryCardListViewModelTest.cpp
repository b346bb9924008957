#include "ViewModels/CardEditor/MasteryCardListViewModel.h"

#include "CardContent/CardContentDocument.h"
#include "ObjectStore/ObjectStoreError.h"

#include "SignalCounter.h"
#include "TestValues.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using signal_testing::SignalCounter;

// A level holding `total` cards, read the way the progress store pages them: each page after the
// cursor of the one before, the cursor holding the last row's place. It records each read.
struct MasteryPages {
    explicit MasteryPages(qsizetype total) : total(total) {}

    qsizetype total;
    QList<std::pair<qsizetype, qsizetype>> reads; // (limit, the place after which the page starts; -1: the first)
    std::function<void()> duringRead;

    static MasteryListEntry entryAt(qsizetype place)
    {
        MasteryListEntry entry;
        entry.card.id = testing::idOf(static_cast<int>(place + 1));
        entry.deckTitle = QStringLiteral("Deck");
        return entry;
    }

    MasteryCardListViewModel::PageReader reader()
    {
        return [this](MasteryLevel, qsizetype limit, const std::optional<MasteryListCursor> &after) {
            const qsizetype start = after ? after->position + 1 : 0;
            reads.append({limit, start - 1});
            if (duringRead)
                duringRead();
            MasteryListPage page;
            for (qsizetype i = start; i < std::min(total, start + limit); ++i) {
                page.entries.append(entryAt(i));
                page.last = MasteryListCursor{};
                page.last->position = i;
            }
            return page;
        };
    }
};

TEST(MasteryCardList, PagesUntilAShortPageAndNeverReadsAgain)
{
    MasteryPages empty(0);
    MasteryCardListViewModel none(MasteryLevel::mastered, 0, 60, empty.reader());
    EXPECT_EQ(none.title(), "Cards mastered");
    none.reload();
    EXPECT_FALSE(none.hasMore());
    EXPECT_TRUE(none.cards().isEmpty());
    none.reload();
    none.loadNextPage();
    EXPECT_EQ(empty.reads.size(), 1);

    MasteryPages exact(60);
    MasteryCardListViewModel full(MasteryLevel::learning, 60, 60, exact.reader());
    SignalCounter cardsChanged(&full, &MasteryCardListViewModel::cardsChanged);
    full.reload();
    EXPECT_TRUE(full.hasMore());
    EXPECT_EQ(full.cards().size(), 60);
    full.reload(); // rows are loaded: nothing is read or cleared
    full.loadNextPage();
    EXPECT_FALSE(full.hasMore());
    EXPECT_EQ(full.cards().size(), 60);
    EXPECT_EQ(exact.reads, (QList<std::pair<qsizetype, qsizetype>>{{60, -1}, {60, 59}}));
    EXPECT_EQ(cardsChanged.count(), 1);
    EXPECT_FALSE(full.isLoading());
}

TEST(MasteryCardList, AsksForMoreWithinTheLastTenRowsAndNotWhileReading)
{
    MasteryPages pages(200);
    MasteryCardListViewModel list(MasteryLevel::new_, 200, 60, pages.reader());
    EXPECT_EQ(list.title(), "New cards");
    list.reload();
    EXPECT_TRUE(list.shouldLoadMore(list.cards()[50]));
    EXPECT_FALSE(list.shouldLoadMore(list.cards()[49]));
    EXPECT_FALSE(list.shouldLoadMore(MasteryListEntry{}));
    EXPECT_TRUE(list.shouldLoadMoreAt(59));
    EXPECT_FALSE(list.shouldLoadMoreAt(60));

    pages.duringRead = [&] { list.loadNextPage(); };
    list.loadNextPage();
    EXPECT_EQ(pages.reads.size(), 2);
    EXPECT_EQ(list.cards().size(), 120);
    EXPECT_EQ(list.rows().size(), 120);
}

// An unreadable page is not an empty level: the loaded rows and the open list stay, with the message
// shown in place of the empty state, and the next page that reads clears it.
TEST(MasteryCardList, AnUnreadablePageKeepsTheRowsAndSaysSo)
{
    MasteryPages pages(100);
    bool failing = true;
    pages.duringRead = [&] {
        if (failing)
            throw store::ObjectStoreError(store::ObjectStoreError::Code::fetchFailed, QStringLiteral("disk I/O error"));
    };
    MasteryCardListViewModel list(MasteryLevel::mastered, 100, 60, pages.reader());
    list.reload();
    EXPECT_TRUE(list.cards().isEmpty());
    EXPECT_TRUE(list.hasMore());
    EXPECT_FALSE(list.isLoading());
    EXPECT_EQ(list.errorMessage(), QStringLiteral("The cards couldn’t be loaded. Please try again."));

    failing = false;
    list.reload();
    EXPECT_EQ(list.cards().size(), 60);
    EXPECT_EQ(list.errorMessage(), std::nullopt);

    failing = true;
    list.loadNextPage();
    EXPECT_EQ(list.cards().size(), 60);
    EXPECT_TRUE(list.hasMore());
    EXPECT_TRUE(list.errorMessage());
    failing = false;
    list.loadNextPage();
    EXPECT_EQ(list.cards().size(), 100);
    EXPECT_FALSE(list.hasMore());
    EXPECT_FALSE(list.errorMessage());
    // The failed read kept its cursor: the retry asked after the same row.
    EXPECT_EQ(pages.reads.mid(2), (QList<std::pair<qsizetype, qsizetype>>{{60, 59}, {60, 59}}));
    EXPECT_EQ(list.cards().back().id(), testing::idOf(100));
}

// A card rescheduled after its row loaded comes again after the cursor; it keeps its one row, and the
// page still counts in full for whether more follow.
TEST(MasteryCardList, ACardThatComesAgainKeepsItsOneRow)
{
    QList<MasteryListPage> pages(3);
    for (const int n : {1, 2, 3})
        pages[0].entries.append(MasteryPages::entryAt(n - 1));
    for (const int n : {4, 2, 5})
        pages[1].entries.append(MasteryPages::entryAt(n - 1));
    pages[0].last = MasteryListCursor{};
    pages[1].last = MasteryListCursor{};
    pages[1].last->position = 1;
    QList<std::optional<MasteryListCursor>> asked;
    MasteryCardListViewModel list(
        MasteryLevel::mastered, 5, 3,
        [&](MasteryLevel, qsizetype, const std::optional<MasteryListCursor> &after) {
            asked.append(after);
            return pages.value(asked.size() - 1);
        });
    list.reload();
    list.loadNextPage();
    EXPECT_TRUE(list.hasMore());
    QList<QUuid> ids;
    for (const MasteryListEntry &entry : list.cards())
        ids.append(entry.id());
    EXPECT_EQ(ids, (QList<QUuid>{testing::idOf(1), testing::idOf(2), testing::idOf(3), testing::idOf(4), testing::idOf(5)}));
    EXPECT_EQ(list.rows().size(), 5);
    // An empty page ends the list and leaves the cursor where it was.
    list.loadNextPage();
    EXPECT_FALSE(list.hasMore());
    EXPECT_EQ(asked, (QList<std::optional<MasteryListCursor>>{std::nullopt, pages[0].last, pages[1].last}));
}

TEST(MasteryCardList, RowsShowTheQuestionAndWhenTheCardIsDue)
{
    const QDateTime now = testing::kReferenceNow;
    const auto card = [&](const QString &front, std::optional<QDateTime> due) {
        MasteryListEntry entry;
        entry.card.id = QUuid::createUuid();
        entry.card.document = CardContentDocument::fromLegacySides(CardSide::withText(front), CardSide::withText(QString()));
        entry.card.reviewState.dueDate = due;
        return entry;
    };
    const QList<MasteryListEntry> entries{card(QStringLiteral("  What is ATP?\n"), std::nullopt),
                                          card(QStringLiteral(" \n "), now.addDays(3)),
                                          card(QStringLiteral("Past"), now.addDays(-2))};
    MasteryCardListViewModel list(
        MasteryLevel::mastered, 3, 60,
        [&](MasteryLevel, qsizetype, const std::optional<MasteryListCursor> &) { return MasteryListPage{entries, {}}; },
        nullptr, [&] { return now; });
    list.reload();
    const QVariantList rows = list.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap().value("question").toString(), QStringLiteral("What is ATP?"));
    EXPECT_EQ(rows[0].toMap().value("dueText").toString(), QStringLiteral("Due now"));
    EXPECT_EQ(rows[1].toMap().value("question").toString(), QStringLiteral("Untitled card"));
    EXPECT_EQ(rows[1].toMap().value("dueText").toString(), QStringLiteral("in 3 days"));
    EXPECT_EQ(rows[2].toMap().value("dueText").toString(), QStringLiteral("2 days ago"));
}

} // namespace
} // namespace tavrel
