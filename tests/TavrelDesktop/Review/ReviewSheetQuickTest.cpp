// The review session sheet's Quick tests over stand-in view models: the empty states, answer choices,
// typed answers, the rating bar's keys, the full-screen player over the fake window, and the summary's
// celebration on a hand-driven clock.

#include "QuickTestFolder.h"
#include "Review/FakeWindowFullScreenAdapter.h"
#include "Review/RecordingHapticPerformer.h"
#include "Review/ReviewFullScreenPlayer.h"
#include "Review/SessionCelebrationFeedback.h"
#include "ViewModels/Study/SessionCelebrationChoreography.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using tavrel::ReviewFullScreenPlayer;
using tavrel::SessionCelebrationChoreography;
using tavrel::SessionCelebrationFeedback;

// What the sheet's tests reach from QML: players over one fake window, and celebrations whose waits
// run only when the test moves the clock.
class ReviewSheetQuickHarness : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QObject *makePlayer()
    {
        auto *player = new ReviewFullScreenPlayer(&window, QSizeF(1000, 700));
        QQmlEngine::setObjectOwnership(player, QQmlEngine::JavaScriptOwnership);
        return player;
    }
    Q_INVOKABLE bool windowIsFullScreen() const { return window.isFullScreen(); }
    Q_INVOKABLE void setWindowFullScreen(bool value) { window.setFullScreenByOtherMeans(value); }
    Q_INVOKABLE int windowRequests() const { return window.enterRequests + window.exitRequests; }

    Q_INVOKABLE QObject *makeCelebration()
    {
        auto *celebration = new SessionCelebrationChoreography(
            [this](double seconds, std::function<void()> resume) {
                pending.push_back({now + seconds, std::move(resume)});
            },
            [] { return std::uint64_t{7}; });
        QQmlEngine::setObjectOwnership(celebration, QQmlEngine::JavaScriptOwnership);
        return celebration;
    }
    Q_INVOKABLE QObject *makeCelebrationFeedback()
    {
        auto *feedback = new SessionCelebrationFeedback(haptics);
        QQmlEngine::setObjectOwnership(feedback, QQmlEngine::JavaScriptOwnership);
        return feedback;
    }
    // Moves the celebration clock forward, resuming every wait that has run out, in time order.
    Q_INVOKABLE void advanceCelebration(double seconds)
    {
        const double target = now + seconds;
        for (;;) {
            auto due = std::min_element(pending.begin(), pending.end(),
                                        [](const Pending &a, const Pending &b) { return a.at < b.at; });
            if (due == pending.end() || due->at > target + 1e-9)
                break;
            now = due->at;
            std::function<void()> resume = std::move(due->resume);
            pending.erase(due);
            resume();
        }
        now = target;
    }
    Q_INVOKABLE void resetCelebrationClock()
    {
        pending.clear();
        now = 0;
    }

    tavrel::testing::FakeWindowFullScreenAdapter window;
    std::shared_ptr<tavrel::testing::RecordingHapticPerformer> haptics =
        std::make_shared<tavrel::testing::RecordingHapticPerformer>();

private:
    struct Pending {
        double at;
        std::function<void()> resume;
    };
    std::vector<Pending> pending;
    double now = 0;
};

class ReviewSheetQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("reviewHarness"), &harness);
    }

public:
    ReviewSheetQuickHarness harness;
};

} // namespace

TEST(ReviewSheetQuick, StatesChoicesTypedAnswersFullScreenAndCelebration)
{
    ReviewSheetQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("ReviewSheet", tavrel::testing::quickFolderBeside(__FILE__), &setup), 0);
}

#include "ReviewSheetQuickTest.moc"
