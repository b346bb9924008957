#pragma once

// The local SM-2 step on a card's review state, computed without the learning engine. It is the review
// bridge's fallback whenever an engine call fails.

#include "Study/LearningEngine.h"

#include <QTimeZone>

namespace tavrel {

class SM2ReviewScheduler final : public ReviewScheduler {
public:
    // Due dates are found by adding whole days in this time zone, keeping the local time of day.
    explicit SM2ReviewScheduler(QTimeZone calendar) : m_calendar(std::move(calendar)) {}

    [[nodiscard]] SchedulerAlgorithmID algorithmID() const override { return SchedulerAlgorithmID::sm2; }
    [[nodiscard]] std::int64_t algorithmVersion() const override { return 1; }
    [[nodiscard]] ReviewState schedule(const ReviewState &state, ReviewRating rating,
                                       const QDateTime &now) const override;

    [[nodiscard]] const QTimeZone &calendar() const { return m_calendar; }

private:
    QTimeZone m_calendar;
};

} // namespace tavrel
