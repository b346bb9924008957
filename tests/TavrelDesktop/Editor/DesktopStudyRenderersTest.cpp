/*
 * Checks the life of the review readers that the desktop container makes: warming the pool up
 * creates a front reader whose web view, once shown in a window, draws the warm-up side, and
 * releasing the idle pool destroys that view. The engine is declared before the container, so it
 * outlives the container and its readers.
 */
#include "App/AppContainer.h"
#include "DesktopApplication.h"
#include "Editor/RichCardReaderHost.h"
#include "Editor/StudyRendererPool.h"
#include "LibraryLocation/LibraryLocation.h"

#include "WebEnginePageFixture.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing_support::runEventsUntil;

// The application's container draws its review readers in web views of the window's engine, and
// lets them go before that engine does.
TEST(DesktopStudyRenderers, TheContainersReadersDrawInWebViewsOfTheEngine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QQmlEngine engine;
    const std::unique_ptr<AppContainer> container = desktopContainerMaker(engine)(LibraryLocation{folder.path()});
    StudyRendererPool &renderers = container->studyRenderers();

    renderers.warmUp();
    RichCardReaderHost *front = renderers.frontReader();
    // A QPointer turns null when its item is destroyed, which is how the last check sees that the
    // view is really gone.
    QPointer<QQuickItem> webView = qobject_cast<QQuickItem *>(front->webView());
    ASSERT_NE(webView, nullptr);
    auto window = testing_support::windowShowing(webView, 400, 300);
    EXPECT_TRUE(runEventsUntil([&] { return front->isShowing(StudyRendererPool::warmUpSide(), QStringLiteral("light")); },
                               30000))
        << "the warm-up side was never drawn";

    renderers.releaseIfIdle();
    EXPECT_FALSE(renderers.isWarm());
    EXPECT_TRUE(webView.isNull());
}

} // namespace
} // namespace tavrel
