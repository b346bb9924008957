/*
 * Checks that a container hands out one study renderer pool, that the pool makes its two hosts
 * only on warm-up, and that images reach them through a cache over the container's own storage.
 * The first test plugs in a host maker that records a fake page and the image resolver for each
 * host, then drives both by hand. The second leaves the maker out and runs the same steps on a
 * preview and an in-memory container.
 */
#include "App/AppContainer.h"
#include "CardContent/ImageStorage.h"
#include "Editor/StudyMediaPrefetcher.h"
#include "Editor/StudyRendererPool.h"
#include "FakeCardReaderPage.h"
#include "Foundation/Uuid.h"
#include "InMemoryAppContainer.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing_support::FakeCardReaderPage;
using testing_support::FakeCardReaderPageState;

TEST(AppContainerStudyRenderers, AreMadeOnceOverTheContainersImagesWithTheEnvironmentsHostMaker)
{
    testing::InMemoryAppContainerFixture fixture;
    std::vector<std::shared_ptr<FakeCardReaderPageState>> pages;
    std::vector<RichCardReaderHost::ImageData> resolvers;
    AppContainer::Environment environment = fixture.environment();
    // Captures both vectors by reference, so they are declared ahead of the container and outlive
    // it.
    environment.makeStudyReaderHost = [&](RichCardReaderHost::ImageData imageData) {
        pages.push_back(std::make_shared<FakeCardReaderPageState>());
        // Copied before the move below, which would otherwise leave an empty resolver to record.
        resolvers.push_back(imageData);
        return std::make_unique<RichCardReaderHost>(std::make_unique<FakeCardReaderPage>(pages.back()),
                                                    std::move(imageData));
    };
    const std::unique_ptr<AppContainer> container = AppContainer::inMemory(fixture.persistence, std::move(environment));

    StudyRendererPool &renderers = container->studyRenderers();
    EXPECT_EQ(&container->studyRenderers(), &renderers);
    EXPECT_TRUE(pages.empty()); // no host before one is asked for

    renderers.warmUp();
    ASSERT_EQ(pages.size(), 2U);
    // Only the first page reports ready, and its one script must carry the warm-up side.
    pages.front()->ready();
    ASSERT_EQ(pages.front()->scripts.size(), 1U);
    EXPECT_EQ(FakeCardReaderPageState::renderArguments(pages.front()->scripts.front()).first.get<CardSideDocument>(),
              StudyRendererPool::warmUpSide());

    // The hosts' resolver reads the container's image storage through the pool's cache.
    const QUuid image = QUuid::createUuid();
    container->imageStorage()->saveImage(QByteArrayLiteral("stored"), uuidUpperText(image));
    ASSERT_EQ(resolvers.size(), 2U);
    EXPECT_EQ(resolvers.front()(image), QByteArrayLiteral("stored"));
    container->imageStorage()->saveImage(QByteArrayLiteral("changed"), uuidUpperText(image));
    // The first resolver's read filled the cache, and the second host's resolver gets that same
    // old value: the cache is shared, and saving to storage does not refresh it. Only the reset
    // below lets "changed" through.
    EXPECT_EQ(resolvers.back()(image), QByteArrayLiteral("stored"));
    renderers.resetMediaCache();
    EXPECT_EQ(resolvers.back()(image), QByteArrayLiteral("changed"));
}

TEST(AppContainerStudyRenderers, WithoutAHostMakerTheHostsShowTheirPreviewOverNoPage)
{
    const QUuid image = QUuid::createUuid();
    testing::InMemoryAppContainerFixture fixture;
    const std::unique_ptr<AppContainer> preview = AppContainer::preview();
    for (AppContainer *container : {preview.get(), &fixture.start()}) {
        StudyRendererPool &renderers = container->studyRenderers();
        renderers.warmUp();
        // Warm means that the hosts exist. With no page behind them nothing is rendered, so the
        // warm-up side does not count as showing.
        ASSERT_TRUE(renderers.isWarm());
        RichCardReaderHost *front = renderers.frontReader();
        EXPECT_NE(front, renderers.backReader());
        EXPECT_EQ(front->webView(), nullptr);
        EXPECT_FALSE(front->isRendered());
        EXPECT_FALSE(front->isShowing(StudyRendererPool::warmUpSide(), QStringLiteral("light")));

        container->imageStorage()->saveImage(QByteArrayLiteral("bytes"), uuidUpperText(image));
        // The bytes are saved first, so the prefetch has something to find.
        renderers.prefetchMedia({image});
        EXPECT_EQ(renderers.resolveImage()(image), QByteArrayLiteral("bytes"));
    }
}

} // namespace
} // namespace tavrel
