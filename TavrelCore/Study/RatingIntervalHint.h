#pragma once

// The rating bar's short interval texts.

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrel {

// The time from the review instant to the new due date, in the rating bar's style: "<1m" under a
// minute (and without a due date, or one not later than the review), then the largest unit that the
// rounded value fills: minutes "6m", hours "3h", days "4d", months of 30 days "2mo" and years of 365
// days "1.5y" (one decimal, none when it is 0).
[[nodiscard]] QString ratingIntervalHint(const QDateTime &reviewedAt, const std::optional<QDateTime> &dueAt);

} // namespace tavrel
