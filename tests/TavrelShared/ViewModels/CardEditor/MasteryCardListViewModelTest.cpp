#include "ViewModels/CardEditor/MasteryCardListViewModel.h"

#include "CardContent/CardContentDocument.h"
#include "ObjectStore/ObjectStoreError.h"

#include "SignalCounter.h"
#include "TestValues.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using signal_testing::SignalCounter;

// A level holding `total` cards, read the way the progress store pages them; it records each read.
struct MasteryPages {
    explicit MasteryPages(qsizetype total) : total(total) {}

    qsizetype total;
    QList<std::pair<qsizetype, qsizetype>> reads; // (limit, offset)
    std::function<void()> duringRead;

    MasteryCardListViewModel::PageReader reader()
    {
        return [this](MasteryLevel, qsizetype limit, qsizetype offset) {
            reads.append({limit, offset});
            if (duringRead)
                duringRead();
            QList<MasteryListEntry> page;
            for (qsizetype i = offset; i < std::min(total, offset + limit); ++i) {
                MasteryListEntry entry;
                entry.card.id = testing::idOf(static_cast<int>(i + 1));
                entry.deckTitle = QStringLiteral("Deck");
                page.append(entry);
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
    EXPECT_EQ(exact.reads, (QList<std::pair<qsizetype, qsizetype>>{{60, 0}, {60, 60}}));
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
        MasteryLevel::mastered, 3, 60, [&](MasteryLevel, qsizetype, qsizetype) { return entries; }, nullptr,
        [&] { return now; });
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
