#pragma once

#include "json/record.h"
#include "model/scheduler_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::engine {

// The learner's answer to one review.
enum class Rating { again, hard, good, easy };

// The class of a card's learning state; `newCard` is written "new".
enum class CardStatus { newCard, failed, inProcess, mastered };

constexpr auto describeEnum(json::Tag<Rating>)
{
    return json::enumeration<Rating>("enum Rating", json::spelling("again", Rating::again),
                                     json::spelling("hard", Rating::hard), json::spelling("good", Rating::good),
                                     json::spelling("easy", Rating::easy));
}

constexpr auto describeEnum(json::Tag<CardStatus>)
{
    return json::enumeration<CardStatus>("enum CardStatus", json::spelling("new", CardStatus::newCard),
                                         json::spelling("failed", CardStatus::failed),
                                         json::spelling("inProcess", CardStatus::inProcess),
                                         json::spelling("mastered", CardStatus::mastered));
}

[[nodiscard]] constexpr std::string_view rawValue(Rating rating)
{
    return json::spellingOf(rating);
}
[[nodiscard]] constexpr std::optional<Rating> ratingFromRawValue(std::string_view text)
{
    return json::enumFromSpelling<Rating>(text);
}
[[nodiscard]] constexpr std::string_view rawValue(CardStatus status)
{
    return json::spellingOf(status);
}
[[nodiscard]] constexpr std::optional<CardStatus> cardStatusFromRawValue(std::string_view text)
{
    return json::enumFromSpelling<CardStatus>(text);
}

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

inline constexpr float kDefaultDesiredRetention = 0.9f;

// One rating of one memory unit ("schedule").
struct ScheduleRequest {
    std::uint32_t schemaVersion = 1;
    SchedulerState state;
    Rating rating = Rating::again;
    std::string reviewedAt;      // RFC 3339 with offset
    std::string timezoneID;      // IANA zone name in which due dates count local calendar days
    float desiredRetention = kDefaultDesiredRetention;    // FSRS only; not range-checked
    std::vector<float> fsrsParameters;                    // FSRS only; empty selects the defaults

    friend bool operator==(const ScheduleRequest &, const ScheduleRequest &) = default;
};

constexpr auto describeRecord(json::Tag<ScheduleRequest>)
{
    return json::record<ScheduleRequest>(
        "struct ScheduleRequest", json::defaulted("schemaVersion", &ScheduleRequest::schemaVersion),
        json::required("state", &ScheduleRequest::state), json::required("rating", &ScheduleRequest::rating),
        json::required("reviewedAt", &ScheduleRequest::reviewedAt),
        json::required("timezoneID", &ScheduleRequest::timezoneID),
        json::defaulted("desiredRetention", &ScheduleRequest::desiredRetention),
        json::defaulted("fsrsParameters", &ScheduleRequest::fsrsParameters));
}

struct ScheduleResult {
    SchedulerState state;            // the state after the review, for the caller to store
    std::uint32_t intervalDays = 0;  // whole local days to the due date; 0 after an SM-2 again

    friend bool operator==(const ScheduleResult &, const ScheduleResult &) = default;
};

constexpr auto describeRecord(json::Tag<ScheduleResult>)
{
    return json::record<ScheduleResult>("struct ScheduleResult", json::required("state", &ScheduleResult::state),
                                        json::required("intervalDays", &ScheduleResult::intervalDays));
}

// One state to classify ("classifyState").
struct ClassifyStateRequest {
    std::uint32_t schemaVersion = 1;
    SchedulerState state;
    std::string now;    // RFC 3339; parsed once by the dispatcher
    float desiredRetention = kDefaultDesiredRetention;
    std::vector<float> fsrsParameters;    // used only when it holds exactly 21 values

    friend bool operator==(const ClassifyStateRequest &, const ClassifyStateRequest &) = default;
};

constexpr auto describeRecord(json::Tag<ClassifyStateRequest>)
{
    return json::record<ClassifyStateRequest>(
        "struct ClassifyStateRequest", json::defaulted("schemaVersion", &ClassifyStateRequest::schemaVersion),
        json::required("state", &ClassifyStateRequest::state), json::required("now", &ClassifyStateRequest::now),
        json::defaulted("desiredRetention", &ClassifyStateRequest::desiredRetention),
        json::defaulted("fsrsParameters", &ClassifyStateRequest::fsrsParameters));
}

// Many states to classify at one moment ("classifyStates").
struct ClassifyStatesRequest {
    std::uint32_t schemaVersion = 1;
    std::vector<SchedulerState> states;
    std::string now;
    float desiredRetention = kDefaultDesiredRetention;
    std::vector<float> fsrsParameters;

    friend bool operator==(const ClassifyStatesRequest &, const ClassifyStatesRequest &) = default;
};

constexpr auto describeRecord(json::Tag<ClassifyStatesRequest>)
{
    return json::record<ClassifyStatesRequest>(
        "struct ClassifyStatesRequest", json::defaulted("schemaVersion", &ClassifyStatesRequest::schemaVersion),
        json::required("states", &ClassifyStatesRequest::states), json::required("now", &ClassifyStatesRequest::now),
        json::defaulted("desiredRetention", &ClassifyStatesRequest::desiredRetention),
        json::defaulted("fsrsParameters", &ClassifyStatesRequest::fsrsParameters));
}

struct ClassifyStateResult {
    CardStatus status = CardStatus::newCard;
    friend bool operator==(const ClassifyStateResult &, const ClassifyStateResult &) = default;
};

constexpr auto describeRecord(json::Tag<ClassifyStateResult>)
{
    return json::record<ClassifyStateResult>("struct ClassifyStateResult",
                                             json::required("status", &ClassifyStateResult::status));
}

struct ClassifyStatesResult {
    std::vector<CardStatus> statuses;    // one per requested state, in request order
    friend bool operator==(const ClassifyStatesResult &, const ClassifyStatesResult &) = default;
};

constexpr auto describeRecord(json::Tag<ClassifyStatesResult>)
{
    return json::record<ClassifyStatesResult>("struct ClassifyStatesResult",
                                              json::required("statuses", &ClassifyStatesResult::statuses));
}

} // namespace tavrel::engine

namespace tavrel::engine {

// The written form of a schedule result, as json::toJsonValue gives it, taking over the new payload
// instead of copying it.
[[nodiscard]] json::JsonValue schedule_result_to_json(ScheduleResult &&result);

} // namespace tavrel::engine
