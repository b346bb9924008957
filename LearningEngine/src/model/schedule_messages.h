#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavrel::engine {

// The learner's answer to one review.
enum class Rating { again, hard, good, easy };

// The class of a card's learning state.
enum class CardStatus { newCard, failed, inProcess, mastered };

[[nodiscard]] std::string_view rawValue(Rating rating);
[[nodiscard]] std::optional<Rating> ratingFromRawValue(std::string_view text);
[[nodiscard]] std::string_view rawValue(CardStatus status);
[[nodiscard]] std::optional<CardStatus> cardStatusFromRawValue(std::string_view text);

template <class E>
constexpr auto allCases();

template <>
constexpr auto allCases<Rating>()
{
    return std::array{Rating::again, Rating::hard, Rating::good, Rating::easy};
}

template <>
constexpr auto allCases<CardStatus>()
{
    return std::array{CardStatus::newCard, CardStatus::failed, CardStatus::inProcess, CardStatus::mastered};
}

// FSRS numbers ratings 1 (again) to 4 (easy).
[[nodiscard]] constexpr int fsrsGrade(Rating rating)
{
    return static_cast<int>(rating) + 1;
}

} // namespace tavrel::engine
