#pragma once

// The haptic side of the session celebration: one generic tap per firework burst, or the streak
// flame's level-change tap and generic tap. Each summary owns one; cancel() drops every tap still
// pending when the summary goes away. Main thread.

#include "Review/HapticPerformer.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel {

struct SessionSaluteScript;

class SessionCelebrationFeedback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The review presenter makes a new feedback object for each summary.")

public:
    // Runs `work` after `seconds` unless the returned handle is cancelled first; a timer on this
    // object's thread by default.
    class Scheduled {
    public:
        virtual ~Scheduled() = default;
        virtual void cancel() = 0;
    };
    using Schedule = std::function<std::unique_ptr<Scheduled>(double seconds, std::function<void()> work)>;

    static constexpr double flameLevelChangeSeconds = 0.18;
    static constexpr double flameGenericSeconds = 0.4;

    explicit SessionCelebrationFeedback(std::shared_ptr<HapticPerformer> performer, Schedule schedule = {},
                                        QObject *parent = nullptr);
    ~SessionCelebrationFeedback() override;

    // One generic tap at every burst time of the script (none for a script without shells).
    void playSalute(const SessionSaluteScript &script);
    // The QML form: a SessionSaluteScript value; anything else schedules nothing.
    Q_INVOKABLE void playSaluteValue(const QVariant &script);
    Q_INVOKABLE void playStreakFlame();
    // Drops every tap not yet performed; taps already performed stay performed.
    Q_INVOKABLE void cancel();

    [[nodiscard]] std::size_t scheduledCount() const { return m_scheduled.size(); }

private:
    void schedule(double seconds, HapticPattern pattern);

    std::shared_ptr<HapticPerformer> m_performer;
    Schedule m_schedule;
    std::vector<std::unique_ptr<Scheduled>> m_scheduled;
};

} // namespace tavrel
