#pragma once

// The classic SM-2 learning state every card carries beside its scheduler state.

#include "Foundation/CodingField.h"
#include "Library/LibraryEnumerations.h"

#include <QDateTime>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tavrel {

struct ReviewState {
    static constexpr double defaultEaseFactor = 2.5;
    static constexpr double minimumEaseFactor = 1.3;
    static constexpr std::int64_t masteredIntervalThreshold = 21;

    std::int64_t repetitions = 0;
    std::int64_t intervalDays = 0;
    double easeFactor = defaultEaseFactor;
    std::int64_t lapses = 0;
    std::optional<QDateTime> lastReviewedAt;
    std::optional<QDateTime> dueDate;

    // The state a new card starts with.
    [[nodiscard]] static ReviewState newState() { return {}; }

    // Stores every value as given except the ease factor, which is raised to at
    // least 1.3 (NaN becomes 1.3). Assigning the field directly applies no floor,
    // and neither does JSON decoding.
    [[nodiscard]] static ReviewState make(std::int64_t repetitions, std::int64_t intervalDays, double easeFactor,
                                          std::int64_t lapses, std::optional<QDateTime> lastReviewedAt,
                                          std::optional<QDateTime> dueDate);

    [[nodiscard]] bool isNew() const { return !lastReviewedAt.has_value(); }
    [[nodiscard]] MasteryLevel mastery() const;
    // Due when no due date is set, or the due date is at or before the instant.
    [[nodiscard]] bool isDue(const QDateTime &asOf) const { return !dueDate || *dueDate <= asOf; }
    [[nodiscard]] bool isDue() const;

    // Ordinary floating-point equality: two states holding NaN are unequal.
    friend bool operator==(const ReviewState &, const ReviewState &) = default;
    using S = ReviewState;
    static constexpr std::tuple codingFields{
        CodingField{"repetitions", &S::repetitions},       CodingField{"intervalDays", &S::intervalDays},
        CodingField{"easeFactor", &S::easeFactor},         CodingField{"lapses", &S::lapses},
        CodingField{"lastReviewedAt", &S::lastReviewedAt}, CodingField{"dueDate", &S::dueDate}};
};

[[nodiscard]] size_t qHash(const ReviewState &state, size_t seed = 0) noexcept;

// JSON: the four counters always, the two instants only when present; decoding
// requires the counters and applies no ease floor.
void to_json(nlohmann::json &json, const ReviewState &state);
void from_json(const nlohmann::json &json, ReviewState &state);

} // namespace tavrel
