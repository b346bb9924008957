/*
 * Turns a celebration into haptic taps that fire after a delay. The play methods end in
 * `schedule`, which hands a delay and a callback to the Schedule function and stores the returned
 * handle in m_scheduled. Handles stay there until cancel(), so a tap that has fired still counts
 * in scheduledCount(), and a second play call adds to the first instead of replacing it.
 */
#include "Review/SessionCelebrationFeedback.h"

#include "ViewModels/Study/SessionSaluteScript.h"

#include <QTimer>

#include <cmath>

namespace tavrel {

namespace {

// A single-shot timer; deleting it (on cancel or with the feedback) stops it.
class TimerScheduledHaptic final : public SessionCelebrationFeedback::Scheduled {
public:
    TimerScheduledHaptic(double seconds, std::function<void()> work)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [work = std::move(work)] { work(); });
        // Delays below zero become 0, which fires on the next pass of the event loop, and
        // fractions are rounded to whole milliseconds: 0.18 becomes 180.
        m_timer.start(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0)));
    }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

SessionCelebrationFeedback::SessionCelebrationFeedback(std::shared_ptr<HapticPerformer> performer, Schedule schedule,
                                                       QObject *parent)
    : QObject(parent), m_performer(std::move(performer)), m_schedule(std::move(schedule))
{
    if (!m_performer)
        m_performer = std::make_shared<SilentHapticPerformer>();
    if (!m_schedule) {
        m_schedule = [](double seconds, std::function<void()> work) -> std::unique_ptr<Scheduled> {
            return std::make_unique<TimerScheduledHaptic>(seconds, std::move(work));
        };
    }
}

SessionCelebrationFeedback::~SessionCelebrationFeedback() { cancel(); }

void SessionCelebrationFeedback::playSalute(const SessionSaluteScript &script)
{
    for (const double time : script.burstTimes())
        schedule(time, HapticPattern::generic);
}

void SessionCelebrationFeedback::playSaluteValue(const QVariant &script)
{
    // The type must match exactly; without this test, value() would yield a default script for a
    // QVariant it cannot convert, instead of doing nothing.
    if (script.metaType() == QMetaType::fromType<SessionSaluteScript>())
        playSalute(script.value<SessionSaluteScript>());
}

void SessionCelebrationFeedback::playStreakFlame()
{
    schedule(flameLevelChangeSeconds, HapticPattern::levelChange);
    schedule(flameGenericSeconds, HapticPattern::generic);
}

void SessionCelebrationFeedback::cancel()
{
    // Cancelled before being dropped, because the Scheduled interface does not promise that
    // deleting a handle stops its work.
    for (const std::unique_ptr<Scheduled> &item : m_scheduled)
        item->cancel();
    m_scheduled.clear();
}

void SessionCelebrationFeedback::schedule(double seconds, HapticPattern pattern)
{
    // The performer is shared, so a tap that fires keeps it alive; the feedback may be gone by then
    // only if it was not cancelled, which its destructor does.
    m_scheduled.push_back(m_schedule(seconds, [performer = m_performer, pattern] { performer->perform(pattern); }));
}

} // namespace tavrel
