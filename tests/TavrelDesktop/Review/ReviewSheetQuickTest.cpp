// The review session sheet's Quick tests over stand-in view models: the empty states, answer choices,
// typed answers, the rating bar's keys, the full-screen player over the fake window, the image viewer,
// the session settings sheet, and the summary's celebration and haptics on a hand-driven clock.

#include "QuickTestFolder.h"
#include "Review/FakeWindowFullScreenAdapter.h"
#include "Review/RecordingHapticPerformer.h"
#include "Review/ReviewFullScreenPlayer.h"
#include "Review/ReviewSettingsForm.h"
#include "Review/SessionCelebrationFeedback.h"
#include "Study/StudySessionSettings.h"
#include "ViewModels/Study/SessionCelebrationChoreography.h"

#include "MediaDecodableImages.h"
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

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
                pending.push_back({now + seconds, std::move(resume), nullptr});
            },
            [] { return std::uint64_t{7}; });
        QQmlEngine::setObjectOwnership(celebration, QQmlEngine::JavaScriptOwnership);
        return celebration;
    }
    // Its taps wait on the same clock as the celebration.
    Q_INVOKABLE QObject *makeCelebrationFeedback()
    {
        auto *feedback = new SessionCelebrationFeedback(
            haptics, [this](double seconds, std::function<void()> work) {
                auto tap = std::make_unique<ReviewSheetHarnessTap>();
                pending.push_back({now + seconds, std::move(work), tap->cancelled});
                return std::unique_ptr<SessionCelebrationFeedback::Scheduled>(std::move(tap));
            });
        QQmlEngine::setObjectOwnership(feedback, QQmlEngine::JavaScriptOwnership);
        return feedback;
    }
    // Moves the celebration clock forward, resuming every wait that has run out, in time order;
    // cancelled taps are dropped.
    Q_INVOKABLE void advanceCelebration(double seconds)
    {
        const double target = now + seconds;
        for (;;) {
            std::erase_if(pending, [](const Pending &p) { return p.cancelled && *p.cancelled; });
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
        haptics->performed.clear();
    }
    // The taps performed so far, in order: "generic" or "levelChange".
    Q_INVOKABLE QStringList hapticsPerformed() const
    {
        QStringList names;
        for (const tavrel::HapticPattern pattern : haptics->performed)
            names << (pattern == tavrel::HapticPattern::generic ? QStringLiteral("generic") : QStringLiteral("levelChange"));
        return names;
    }

    // A small PNG, as a reader's image tap carries it.
    Q_INVOKABLE QByteArray pngBytes() const { return tavrel::mediatest::decodablePng(40, 30); }

    // The sheet's settings forms: over default settings, each save recorded and answered with
    // `savesSucceed`.
    Q_INVOKABLE QObject *make(QObject *session)
    {
        Q_UNUSED(session);
        auto *form = new tavrel::ReviewSettingsForm(tavrel::StudySessionSettings{}, [this](const tavrel::StudySessionSettings &) {
            ++settingsSaves;
            return savesSucceed;
        });
        QQmlEngine::setObjectOwnership(form, QQmlEngine::JavaScriptOwnership);
        return form;
    }
    Q_INVOKABLE int settingsSaveCount() const { return settingsSaves; }
    Q_INVOKABLE void resetSettingsSaves(bool succeed)
    {
        settingsSaves = 0;
        savesSucceed = succeed;
    }

    tavrel::testing::FakeWindowFullScreenAdapter window;
    std::shared_ptr<tavrel::testing::RecordingHapticPerformer> haptics =
        std::make_shared<tavrel::testing::RecordingHapticPerformer>();

private:
    // A tap's handle: cancelled by the feedback, or dropped with it, it never fires.
    struct ReviewSheetHarnessTap final : SessionCelebrationFeedback::Scheduled {
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
        void cancel() override { *cancelled = true; }
        ~ReviewSheetHarnessTap() override { *cancelled = true; }
    };
    struct Pending {
        double at;
        std::function<void()> resume;
        // Set for taps only.
        std::shared_ptr<bool> cancelled;
    };
    std::vector<Pending> pending;
    double now = 0;
    int settingsSaves = 0;
    bool savesSucceed = true;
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
