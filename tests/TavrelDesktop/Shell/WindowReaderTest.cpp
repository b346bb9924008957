#include "Shell/WindowReader.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace tavrel {
namespace {

void settleWindowReader()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(WindowReader, ReportsEachDistinctHostingWindowOnceAndNeverALeavingOne)
{
    auto first = std::make_unique<QQuickWindow>();
    QQuickWindow second;
    WindowReader reader;
    QSignalSpy resolved(&reader, &WindowReader::resolved);

    // Not yet in a window: nothing to report.
    reader.resolve();
    settleWindowReader();
    EXPECT_EQ(resolved.count(), 0);

    reader.setParentItem(first->contentItem());
    EXPECT_EQ(resolved.count(), 0) << "the check is deferred";
    settleWindowReader();
    ASSERT_EQ(resolved.count(), 1);
    EXPECT_EQ(resolved.last().first().value<QQuickWindow *>(), first.get());

    // Further updates in the same window report nothing.
    reader.resolve();
    reader.setVisible(false);
    settleWindowReader();
    EXPECT_EQ(resolved.count(), 1);

    // Leaving the window reports nothing and keeps the old window weakly.
    reader.setParentItem(nullptr);
    settleWindowReader();
    EXPECT_EQ(resolved.count(), 1);
    EXPECT_EQ(reader.reportedWindow(), first.get());

    reader.setParentItem(second.contentItem());
    settleWindowReader();
    ASSERT_EQ(resolved.count(), 2);
    EXPECT_EQ(resolved.last().first().value<QQuickWindow *>(), &second);

    // A window that went away no longer counts: landing back in a window reports it anew.
    reader.setParentItem(first->contentItem());
    settleWindowReader();
    ASSERT_EQ(resolved.count(), 3);
    reader.setParentItem(nullptr);
    first.reset();
    EXPECT_EQ(reader.reportedWindow(), nullptr);
    reader.setParentItem(second.contentItem());
    settleWindowReader();
    EXPECT_EQ(resolved.count(), 4);
    reader.setParentItem(nullptr);
}

} // namespace
} // namespace tavrel
