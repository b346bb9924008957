#include "Library/ReviewState.h"

#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"

#include <QHashFunctions>

#include <cmath>
#include <limits>

namespace tavrel {

ReviewState ReviewState::make(std::int64_t repetitions, std::int64_t intervalDays, double easeFactor,
                              std::int64_t lapses, std::optional<QDateTime> lastReviewedAt,
                              std::optional<QDateTime> dueDate)
{
    // std::isnan first: NaN compares false both ways and must not slip through.
    const double floored = (std::isnan(easeFactor) || easeFactor < minimumEaseFactor) ? minimumEaseFactor : easeFactor;
    return ReviewState{repetitions, intervalDays, floored, lapses, std::move(lastReviewedAt), std::move(dueDate)};
}

MasteryLevel ReviewState::mastery() const
{
    if (!lastReviewedAt)
        return MasteryLevel::new_;
    return intervalDays >= masteredIntervalThreshold ? MasteryLevel::mastered : MasteryLevel::learning;
}

bool ReviewState::isDue() const
{
    return isDue(QDateTime::currentDateTimeUtc());
}

size_t qHash(const ReviewState &state, size_t seed) noexcept
{
    const auto instant = [](const std::optional<QDateTime> &value) -> qint64 {
        return value ? value->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    return qHashMulti(seed, state.repetitions, state.intervalDays, state.easeFactor, state.lapses,
                      state.lastReviewedAt.has_value(), instant(state.lastReviewedAt), state.dueDate.has_value(),
                      instant(state.dueDate));
}

void to_json(nlohmann::json &out, const ReviewState &state)
{
    nlohmann::json json = nlohmann::json::object();
    json["repetitions"] = state.repetitions;
    json["intervalDays"] = state.intervalDays;
    json["easeFactor"] = json::finiteNumber(state.easeFactor, "easeFactor");
    json["lapses"] = state.lapses;
    if (state.lastReviewedAt)
        json["lastReviewedAt"] = *state.lastReviewedAt;
    if (state.dueDate)
        json["dueDate"] = *state.dueDate;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ReviewState &state)
{
    json::expectObject(json, "");
    ReviewState decoded;
    decoded.repetitions = json::requiredInt64(json, "repetitions");
    decoded.intervalDays = json::requiredInt64(json, "intervalDays");
    // Stored values are kept as they are: no ease floor on decoding.
    decoded.easeFactor = json::doubleValue(json::member(json, "easeFactor"), "easeFactor");
    decoded.lapses = json::requiredInt64(json, "lapses");
    if (const auto *value = json::optionalMember(json, "lastReviewedAt"))
        decoded.lastReviewedAt = value->get<QDateTime>();
    if (const auto *value = json::optionalMember(json, "dueDate"))
        decoded.dueDate = value->get<QDateTime>();
    state = std::move(decoded);
}

} // namespace tavrel
