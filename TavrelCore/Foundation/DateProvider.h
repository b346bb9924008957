#pragma once

#include <QDateTime>

namespace tavrel {

// The clock of the use cases.
class DateProvider {
public:
    virtual ~DateProvider() = default;
    [[nodiscard]] virtual QDateTime now() const = 0;
};

// The system clock, in UTC.
class SystemDateProvider final : public DateProvider {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock that stays where it is set; the fixture of tests and previews.
class FixedDateProvider final : public DateProvider {
public:
    explicit FixedDateProvider(QDateTime now) : m_now(std::move(now)) {}
    [[nodiscard]] QDateTime now() const override { return m_now; }
    void setNow(QDateTime now) { m_now = std::move(now); }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

} // namespace tavrel
