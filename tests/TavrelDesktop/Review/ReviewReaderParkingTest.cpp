// The window's hidden slot for the review readers: their pages are started shortly after the window
// opens, with their views inside the window, so that the first review finds them loaded.

#include "Editor/RichCardReaderHost.h"
#include "Editor/StudyRendererPool.h"
#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"

#include "CardContent/ImageStorage.h"
#include "FakeCardReaderPage.h"
#include "Review/FakeWindowFullScreenAdapter.h"
#include "ReviewSessionFixture.h"
#include "ViewModels/Study/StudySessionViewModel.h"
#include "WebEnginePageFixture.h"

#include <QJsonValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavrel {
namespace {

using testing::FakeWindowFullScreenAdapter;
using testing::ReviewSessionFixture;
using testing_support::FakeCardReaderPage;
using testing_support::FakeCardReaderPageState;
using testing_support::runEventsUntil;

// Members are destroyed in reverse order, and their declaration order relies on it: the presenter
// goes before the pool it points to, and the pool with its hosts goes before the pages whose views
// they use.
class ReviewReaderParkingTest : public ::testing::Test, public ReviewSessionFixture {
protected:
    // Every reader the pool makes, over a fake page whose web view is a plain item.
    struct MadeReaderPage {
        // Shared with the fake page, so the test can still drive the page and read its calls after
        // the host has taken it over.
        std::shared_ptr<FakeCardReaderPageState> page = std::make_shared<FakeCardReaderPageState>();
        // Owned here while the page state holds a plain pointer to it, so a view outlives its
        // visual parents.
        std::unique_ptr<QQuickItem> view = std::make_unique<QQuickItem>();
    };

    void SetUp() override
    {
        AppContainer &app = start();
        deck = addBasicDeck(app, QStringLiteral("Bio"));
        // The factory records each reader it makes, so the size of pages tells how many the pool
        // has created. The entries are held by pointer, which keeps their addresses steady while
        // the vector grows.
        pool = std::make_unique<StudyRendererPool>(
            std::make_shared<InMemoryImageStorage>(), threads, [this](RichCardReaderHost::ImageData imageData) {
                pages.push_back(std::make_unique<MadeReaderPage>());
                MadeReaderPage &made = *pages.back();
                made.page->webView = made.view.get();
                return std::make_unique<RichCardReaderHost>(std::make_unique<FakeCardReaderPage>(made.page),
                                                            std::move(imageData));
            });
        ReviewPresenter::Dependencies deps;
        deps.makeSession = [&app](const ReviewLaunch &launch) {
            return app.makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
        };
        deps.rendererPool = pool.get();
        deps.fullScreen = std::make_unique<FakeWindowFullScreenAdapter>();
        deps.screenSize = [] { return QSizeF(); };
        presenter = std::make_unique<ReviewPresenter>(std::move(deps));
        window.resize(800, 600);
    }

    // The hidden slot in the window, as the window's content holds it.
    [[nodiscard]] QQuickItem *showParking()
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tavrel/Desktop/qml/Review/ReviewReaderParking.qml")));
        // The delay is passed in short, so the tests need not wait long for the readers to be
        // prepared.
        parking.reset(component.createWithInitialProperties(
            {{QStringLiteral("reviews"), QVariant::fromValue<QObject *>(presenter.get())},
             {QStringLiteral("prepareDelay"), 20}}));
        auto *item = qobject_cast<QQuickItem *>(parking.get());
        if (!item) {
            // ADD_FAILURE is used because an ASSERT macro returns without a value and would not
            // compile in a function that returns one. Callers check for null themselves.
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // This sets the visual parent only; the fixture's pointer still owns the item. It is
        // placed in the window before the window is shown.
        item->setParentItem(window.contentItem());
        window.show();
        return item;
    }

    QUuid deck;
    QThreadPool threads;
    std::vector<std::unique_ptr<MadeReaderPage>> pages;
    std::unique_ptr<StudyRendererPool> pool;
    std::unique_ptr<ReviewPresenter> presenter;
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QObject> parking;
};

TEST_F(ReviewReaderParkingTest, TheFirstReviewFindsItsReadersLoadedInsideTheWindowAndTheyReturnThereAfterIt)
{
    QQuickItem *slot = showParking();
    ASSERT_NE(slot, nullptr);
    // No events have run since the window was shown, so the delay cannot have fired yet.
    EXPECT_TRUE(pages.empty()) << "the readers wait until the window has been showing a while";
    ASSERT_TRUE(runEventsUntil([&] { return pages.size() == 2; }, 5000)) << "the window prepared the front and back readers";
    EXPECT_EQ(slot->opacity(), 0.0);
    EXPECT_FALSE(slot->isEnabled()) << "a parked page takes no clicks";

    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const MadeReaderPage &made = *pages.at(i);
        EXPECT_EQ(made.page->loads, 1) << "the page started loading";
        EXPECT_EQ(made.view->window(), &window) << "a page only loads and draws while its view is in a window";
        ASSERT_NE(made.view->parentItem(), nullptr);
        // The view sits one level down, in a holder item inside the slot, hence the grandparent is
        // compared.
        EXPECT_EQ(made.view->parentItem()->parentItem(), slot);
        EXPECT_EQ(made.view->width(), slot->width()) << "the page lays out at a card's width";
        // Once loaded, the page draws the warm-up side, so that its first card draws as fast as the next.
        made.page->ready();
        // One script is waiting for its result once the page is ready. The warm-up side counts as
        // showing after that result is given, which the checks after the loop rely on.
        ASSERT_EQ(made.page->answers.size(), 1u);
        made.page->answer(0, QJsonValue(40.0));
    }
    EXPECT_TRUE(presenter->preparedFrontReader()->isShowing(StudyRendererPool::warmUpSide(), QStringLiteral("light")));
    EXPECT_TRUE(presenter->preparedBackReader()->isShowing(StudyRendererPool::warmUpSide(), QStringLiteral("light")));

    // The first review draws in these same loaded pages: none of its own.
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    ReviewSheetModel *sheet = presenter->sheet();
    EXPECT_EQ(sheet->frontReader(), presenter->preparedFrontReader());
    EXPECT_EQ(sheet->backReader(), presenter->preparedBackReader());
    EXPECT_EQ(pages.size(), 2u);

    // The sheet lays the front view out, then closes: the view comes back to the slot.
    QQuickItem *front = pages.front()->view.get();
    auto sheetSlot = std::make_unique<QQuickItem>(window.contentItem());
    front->setParentItem(sheetSlot.get());
    // Gives the slot time to take the view back wrongly; checking right after the reparenting
    // would prove nothing.
    testing_support::runEventsFor(50);
    EXPECT_EQ(front->parentItem(), sheetSlot.get()) << "the slot never takes a view a sheet lays out";
    presenter->close();
    // Destroying the item leaves its visual child without a parent but alive, since the view
    // belongs to its page entry. The slot must notice this and take the view in, which happens
    // through the event loop.
    sheetSlot.reset();
    ASSERT_TRUE(runEventsUntil([&] { return front->parentItem() != nullptr; }, 5000));
    EXPECT_EQ(front->parentItem()->parentItem(), slot);
    EXPECT_EQ(front->window(), &window);
}

// The order is the reverse of the first test: the sheet is open before the slot exists, so its
// readers are in use when the slot asks for them.
TEST_F(ReviewReaderParkingTest, ReadersAskedForWhileASheetIsOpenAreMadeButNotDrawnOver)
{
    ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));
    ASSERT_NE(showParking(), nullptr);
    ASSERT_TRUE(runEventsUntil([&] { return presenter->preparedFrontReader() != nullptr; }, 5000));
    // Still two pages: the slot was given the open sheet's readers and no second pair was made.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(presenter->sheet()->frontReader(), presenter->preparedFrontReader());
    for (const std::unique_ptr<MadeReaderPage> &made : pages) {
        // In the first test ready() is what brings out the warm-up script. Here the same step must
        // send none, or it would draw over the card on the sheet.
        made->page->ready();
        EXPECT_TRUE(made->page->scripts.empty()) << "the open sheet's card is not replaced by the warm-up side";
    }
}

} // namespace
} // namespace tavrel
