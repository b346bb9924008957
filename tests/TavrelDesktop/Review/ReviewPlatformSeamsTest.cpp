// The review screens' platform seams: the main window's full-screen state, the haptic performer and
// the reduce-motion setting with its one-time seed from the desktop.

#include "Review/HapticPerformer.h"
#include "Review/ReduceMotionSetting.h"
#include "Review/WindowFullScreenAdapter.h"

#include "Review/FakeWindowFullScreenAdapter.h"
#include "Review/RecordingHapticPerformer.h"

#include <QtDBus/QDBusVariant>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using tavrel::QWindowFullScreenAdapter;

// Window state changes come back from the window system asynchronously, so this runs the event
// loop until the state is reported. It returns at once when the state already holds, and false
// after two seconds without it.
bool waitForVisibility(QWindow &window, QWindow::Visibility visibility)
{
    return QTest::qWaitFor([&] { return window.visibility() == visibility; }, 2000);
}

// The adapter and its spies are made after the window is exposed, so the state changes of the
// first show are not counted below.
TEST(WindowFullScreen, EntersFullScreenAndGivesBackTheWindowedState)
{
    QWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindowFullScreenAdapter adapter(&window);
    QSignalSpy changes(&adapter, &tavrel::WindowFullScreenAdapter::isFullScreenChanged);
    QSignalSpy sizeChanges(&adapter, &tavrel::WindowFullScreenAdapter::contentSizeChanged);
    ASSERT_TRUE(adapter.hasWindow());
    EXPECT_FALSE(adapter.isFullScreen());
    EXPECT_EQ(adapter.contentSize(), QSizeF(640, 480));
    window.resize(700, 500);
    // At least one report, not an exact number: one resize changes both width and height, which
    // QWindow signals separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sizeChanges.count() >= 1; }, 2000))
        << "the content size is reported as it changes";
    EXPECT_EQ(adapter.contentSize(), QSizeF(700, 500));

    adapter.enterFullScreen();
    ASSERT_TRUE(waitForVisibility(window, QWindow::FullScreen));
    EXPECT_TRUE(adapter.isFullScreen());
    EXPECT_EQ(changes.count(), 1);
    // The window may get its final size after its visibility has changed, so the two sizes are
    // compared in a wait rather than once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return adapter.contentSize() == QSizeF(window.size()); }, 2000));

    adapter.enterFullScreen(); // already there: nothing more happens
    adapter.exitFullScreen();
    ASSERT_TRUE(waitForVisibility(window, QWindow::Windowed));
    EXPECT_FALSE(adapter.isFullScreen());
    // One change for entering and one for leaving; the second enter request in between added none.
    EXPECT_EQ(changes.count(), 2);
}

TEST(WindowFullScreen, AMaximizedWindowComesBackMaximized)
{
    // A fresh window, adapter and spy for both ways in, so the change counts below start from zero
    // each time.
    for (const bool enteredByTheAdapter : {true, false}) {
        SCOPED_TRACE(enteredByTheAdapter ? "entered by the adapter" : "entered by other means");
        QWindow window;
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitForVisibility(window, QWindow::Maximized));
        // In the second pass enterFullScreen() is not called on this adapter, yet leaving must
        // still bring the maximized state back. Recording the state to restore inside
        // enterFullScreen() alone would therefore not be enough.
        QWindowFullScreenAdapter adapter(&window);
        QSignalSpy changes(&adapter, &tavrel::WindowFullScreenAdapter::isFullScreenChanged);

        if (enteredByTheAdapter)
            adapter.enterFullScreen();
        else
            window.showFullScreen();
        ASSERT_TRUE(waitForVisibility(window, QWindow::FullScreen));
        EXPECT_EQ(changes.count(), 1); // reported whoever put it there

        adapter.exitFullScreen();
        ASSERT_TRUE(waitForVisibility(window, QWindow::Maximized));
        EXPECT_EQ(changes.count(), 2);
    }
}

TEST(WindowFullScreen, WithoutAWindowNothingHappens)
{
    QWindowFullScreenAdapter adapter;
    QSignalSpy changes(&adapter, &tavrel::WindowFullScreenAdapter::isFullScreenChanged);
    EXPECT_FALSE(adapter.hasWindow());
    adapter.enterFullScreen();
    adapter.exitFullScreen();
    EXPECT_FALSE(adapter.isFullScreen());
    EXPECT_EQ(changes.count(), 0);

    // A window that goes away leaves the adapter without one.
    auto window = std::make_unique<QWindow>();
    // The adapter gets a plain pointer and the test keeps ownership. After the reset below,
    // hasWindow() must turn false without a call to setWindow().
    adapter.setWindow(window.get());
    EXPECT_TRUE(adapter.hasWindow());
    window.reset();
    EXPECT_FALSE(adapter.hasWindow());
    // Nothing is compared here: the call passes by returning without touching the destroyed
    // window.
    adapter.enterFullScreen();
}

TEST(WindowFullScreen, HelpTextNamesTheShortcut)
{
    // The argument tells whether the window is in full screen now, so the text names what the
    // shortcut would do next: false gives the text for entering.
    const tavrel::testing::FakeWindowFullScreenAdapter adapter;
    EXPECT_EQ(adapter.helpText(false), QStringLiteral("Full screen (F11)"));
    EXPECT_EQ(adapter.helpText(true), QStringLiteral("Exit full screen (F11)"));
}

TEST(WindowFullScreen, TheFakeFollowsRequestsOnlyWithAWindow)
{
    tavrel::testing::FakeWindowFullScreenAdapter adapter;
    QSignalSpy changes(&adapter, &tavrel::WindowFullScreenAdapter::isFullScreenChanged);
    adapter.enterFullScreen();
    EXPECT_TRUE(adapter.isFullScreen());
    adapter.setWindowPresent(false);
    adapter.exitFullScreen();
    EXPECT_TRUE(adapter.isFullScreen());
    // The fake counts requests even when it cannot carry them out: the exit without a window is
    // counted, but leaves the state and the change signal as they were.
    EXPECT_EQ(adapter.enterRequests, 1);
    EXPECT_EQ(adapter.exitRequests, 1);
    EXPECT_EQ(changes.count(), 1);
}

TEST(HapticPerformers, TheSilentPerformerAcceptsEveryPatternAndTheFakeRecordsThem)
{
    tavrel::SilentHapticPerformer silent;
    tavrel::testing::RecordingHapticPerformer recording;
    // The list type is spelled out because the two pointers have different types, from which the
    // loop could not deduce one.
    for (tavrel::HapticPerformer *performer : std::initializer_list<tavrel::HapticPerformer *>{&silent, &recording}) {
        performer->perform(tavrel::HapticPattern::generic);
        performer->perform(tavrel::HapticPattern::levelChange);
    }
    // One pattern of each kind in the order performed, so the recorder must neither merge nor
    // reorder them.
    EXPECT_EQ(recording.performed,
              (std::vector{tavrel::HapticPattern::generic, tavrel::HapticPattern::levelChange}));
}

TEST(ReduceMotion, ReadsTheDesktopsEnableAnimationsAnswer)
{
    struct Case {
        const char *name;
        QVariant value;
        // Empty stands for an answer that cannot be used, which is different from an answer of
        // false.
        std::optional<bool> expected;
    };
    // The meaning is turned round: animations on (true) gives reduce motion false. D-Bus may nest
    // variants, so wrapping is taken off down to the inner value. The type must be boolean: the
    // text "false" and the number 0 are refused although QVariant could convert both.
    const Case cases[] = {
        {"animations on", QVariant(true), false},
        {"animations off", QVariant(false), true},
        {"wrapped twice", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false)))), true},
        {"text", QVariant(QStringLiteral("false")), std::nullopt},
        {"number", QVariant(0), std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavrel::reduceMotionFromEnableAnimations(c.value), c.expected);
    }
}

class ReduceMotionDefaults : public ::testing::Test {
protected:
    // Each call makes a new QSettings object over the same file, which lets a test close and
    // reopen the stored state as a restart would.
    std::shared_ptr<QSettings> openDefaults()
    {
        return std::make_shared<QSettings>(directory.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    }

    // Made anew with the fixture for each test and removed with it, so no stored choice passes
    // from one test to the next.
    QTemporaryDir directory;
};

TEST_F(ReduceMotionDefaults, TheDesktopIsAskedOnceAndTheUsersChoiceIsKept)
{
    int asked = 0;
    // Answers that motion is to be reduced and counts how often it is asked; the count must still
    // be one after three openings.
    auto animationsOff = [&]() -> std::optional<bool> {
        ++asked;
        return true;
    };
    {
        tavrel::ReduceMotionSetting setting(openDefaults(), animationsOff);
        EXPECT_TRUE(setting.reduceMotion());
    }
    {
        // Reopened from the file (where the value is text): the stored value, no second question.
        tavrel::ReduceMotionSetting setting(openDefaults(), animationsOff);
        EXPECT_TRUE(setting.reduceMotion());
        QSignalSpy changed(&setting, &tavrel::ReduceMotionSetting::reduceMotionChanged);
        setting.setReduceMotion(false);
        // Setting the same value again must not signal, so the count below stays at one.
        setting.setReduceMotion(false);
        EXPECT_EQ(changed.count(), 1);
    }
    tavrel::ReduceMotionSetting reopened(openDefaults(), animationsOff);
    // The desktop's answer would be true, so false here can only come from the stored choice. A
    // stored false must not be taken for nothing stored.
    EXPECT_FALSE(reopened.reduceMotion());
    EXPECT_EQ(asked, 1);
}

TEST_F(ReduceMotionDefaults, WithoutAnAnswerOrWithAStrangeStoredValueMotionIsNotReduced)
{
    auto defaults = openDefaults();
    defaults->setValue(tavrel::reduceMotionStorageKey(), QStringLiteral("sometimes"));
    // The stored text is neither true nor false and the desktop gives no answer, so the result
    // falls back to false.
    EXPECT_FALSE(tavrel::storedReduceMotion(*defaults, [] { return std::optional<bool>(); }));
    // The fallback is also written over the strange value. It is compared as text, which reads the
    // same for a stored boolean and for its text form.
    EXPECT_EQ(defaults->value(tavrel::reduceMotionStorageKey()).toString(), QStringLiteral("false"));
}

} // namespace
