/*
 * Decides what an HTTP status means for a sync request: checkSyncResponse either returns or throws
 * exactly one kind of error. The order of its tests matters, because the body is parsed only once
 * success, 429 and 401 are ruled out. For 429 the Retry-After text goes through retryAfterInstant,
 * which tries a number of seconds first and an HTTP date second. Nothing here keeps state or reads
 * a clock; `now` comes from the caller.
 */
#include "Sync/Protocol/SyncResponseCheck.h"

#include "Accounts/AuthModel.h"
#include "Foundation/FieldCoding.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tavrel {

namespace {

// The "error" object of a failed answer.
struct SyncErrorBodyDetail {
    std::optional<QString> code;
    std::optional<std::int64_t> restoreEpoch;

    using S = SyncErrorBodyDetail;
    static constexpr std::tuple codingFields{CodingField{"code", &S::code},
                                             CodingField{"restoreEpoch", &S::restoreEpoch}};
};

struct SyncErrorBody {
    std::optional<SyncErrorBodyDetail> error;
    std::optional<QString> code;

    using S = SyncErrorBody;
    static constexpr std::tuple codingFields{CodingField{"error", &S::error}, CodingField{"code", &S::code}};
};

// Gives nullopt for a body that does not decode, so the caller can still report the status itself.
// Only DecodingError is absorbed; another exception type would pass through.
std::optional<SyncErrorBody> readSyncErrorBody(QByteArrayView body)
{
    try {
        const nlohmann::json tree =
            SyncJSON::decoder().decode(std::string_view(body.data(), static_cast<std::size_t>(body.size())));
        return fieldcoding::decodeFields<SyncErrorBody>(tree, "");
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

// Seconds after `now`, when the text is wholly a C-locale number of zero or more.
std::optional<std::optional<QDateTime>> retryAfterSeconds(std::string_view text, const QDateTime &now)
{
    // from_chars takes a leading "-" but not "+".
    std::string_view digits = text;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '+' || digits.front() == '-')
            return std::nullopt;
    }
    // The result has two layers. An empty outer optional means "not a number, try another
    // reading"; a filled outer with an empty inner means "a number, but no usable instant".
    double seconds = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // The number must use up the whole text: "120 s" stops at the blank and counts as no number. A
    // value too large for a double, such as "1e999", also leaves here through its error code.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // A number read but unusable names no instant; it is not read again as a date.
    if (!std::isfinite(seconds) || seconds < 0)
        return std::optional<QDateTime>();
    // Beyond about 285,000 years the instant leaves what a date can hold.
    constexpr double largestMilliseconds = 9.0e15;
    const double milliseconds = seconds * 1000.0;
    // Tested before the conversion below, since llround has no dependable result for a value
    // outside its integer range. A finite 1e306 seconds turns into infinity when multiplied by
    // 1000 and is caught here too.
    if (!(milliseconds <= largestMilliseconds))
        return std::optional<QDateTime>();
    // Fractions survive to the millisecond: "1.5" adds 1500 ms to `now`.
    const QDateTime instant = now.addMSecs(static_cast<qint64>(std::llround(milliseconds)));
    return instant.isValid() ? std::optional(instant) : std::optional<QDateTime>();
}

// "EEE, dd MMM yyyy HH:mm:ss GMT" in English names.
std::optional<QDateTime> httpDate(std::string_view text)
{
    static constexpr std::array<std::string_view, 7> weekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Wed, 21 Oct 2015 07:28:00 GMT" is 29 characters.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
        return std::nullopt;
    if (std::find(weekdays.begin(), weekdays.end(), text.substr(0, 3)) == weekdays.end())
        return std::nullopt;
    // The names are matched with exact case, so "oct" is refused.
    const auto month = std::find(months.begin(), months.end(), text.substr(8, 3));
    if (month == months.end())
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) -> int {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The months stand in calendar order, so the position plus one is the month number: "Oct" is
    // at index 9 and gives 10.
    const QDate date(number(12, 4), static_cast<int>(month - months.begin()) + 1, number(5, 2));
    const QTime time(number(17, 2), number(20, 2), number(23, 2));
    // Digits alone are not enough: 30 Feb, or a time with second 60, is no valid date or time and
    // gives nullopt.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

std::optional<QDateTime> retryAfterInstant(const std::optional<QByteArray> &value, const QDateTime &now)
{
    if (!value)
        return std::nullopt;
    const QByteArray trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The view borrows the bytes of `trimmed`, which therefore has to outlive both parsing
    // attempts.
    const std::string_view text(trimmed.constData(), static_cast<std::size_t>(trimmed.size()));
    // A filled outer optional ends the search even when it holds no instant: "-5" returns nullopt
    // from here and is never offered to httpDate.
    if (const auto seconds = retryAfterSeconds(text, now))
        return *seconds;
    return httpDate(text);
}

void checkSyncResponse(int status, const std::optional<QByteArray> &retryAfter, QByteArrayView body,
                       const QDateTime &now)
{
    if (status >= 200 && status <= 299)
        return;
    if (status == 429)
        throw SyncError::rateLimited(retryAfterInstant(retryAfter, now));
    if (status == 401)
        throw AuthError::unauthorized();
    const std::optional<SyncErrorBody> errorBody = readSyncErrorBody(body);
    std::optional<QString> code;
    if (errorBody)
        code = errorBody->error && errorBody->error->code ? errorBody->error->code : errorBody->code;
    // An absent code compares unequal, so a match proves that errorBody holds a value and may be
    // dereferenced. Its "error" object can still be missing when the code came from the top level,
    // hence the fallback to 0.
    if (status == 410 && code == QLatin1String("sync_feed_rewound"))
        throw SyncError::feedRewound(errorBody->error ? errorBody->error->restoreEpoch.value_or(0) : 0);
    // A 410 with another code, or with none, ends here like the remaining statuses.
    throw SyncError::server(status, std::move(code));
}

} // namespace tavrel
