#pragma once

// The local-day arithmetic of the progress figures: where a day and a
// Monday-first week begin in the user's time zone. Every step moves by whole
// calendar days, so a day across a daylight-saving change lasts 23 or 25 hours,
// and each day starts at its own local start (midnight, or the first valid
// instant after it where midnight does not exist).

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrel {

class LocalProgressCalendar {
public:
    // Days in the zone's Gregorian calendar. An invalid zone counts in UTC.
    explicit LocalProgressCalendar(QTimeZone calendar);

    // The calendar of the system's current time zone.
    [[nodiscard]] static LocalProgressCalendar current();

    [[nodiscard]] const QTimeZone &calendar() const { return m_calendar; }

    // The instant (UTC) at which the instant's local day begins; invalid for an invalid instant.
    [[nodiscard]] QDateTime startOfDay(const QDateTime &instant) const;

    // The start of every local day from the day of `from` up to, not including,
    // the day of `to`; empty when the day of `to` is not after the day of `from`.
    [[nodiscard]] QList<QDateTime> days(const QDateTime &from, const QDateTime &to) const;

    struct WeekInterval {
        QDateTime start; // Monday 00:00 (local)
        QDateTime end;   // the next Monday 00:00 (local)

        friend bool operator==(const WeekInterval &, const WeekInterval &) = default;
    };

    // The Monday-first week that contains the instant. When a bound cannot be
    // formed it falls back to the start of the instant's day.
    [[nodiscard]] WeekInterval weekInterval(const QDateTime &containing) const;

    // The start of the local day before the instant's day; none when it cannot be formed.
    [[nodiscard]] std::optional<QDateTime> dayBefore(const QDateTime &instant) const;

    // Consecutive local days with at least one review, counted back from the
    // instant's day, or from the day before while that day has none yet;
    // `reviewsOn` gives the reviews of the day starting at its argument. The
    // walk ends at the first day without reviews (or one that cannot be formed).
    [[nodiscard]] std::int64_t streakEndingAt(const QDateTime &asOf,
                                              const std::function<std::int64_t(const QDateTime &dayStart)> &reviewsOn) const;

private:
    [[nodiscard]] QDateTime startOf(const QDate &day) const;

    QTimeZone m_calendar;
};

} // namespace tavrel
