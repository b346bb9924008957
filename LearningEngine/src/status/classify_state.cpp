/*
 * Sorts a stored card state into new, failed, in process or mastered. classify_state picks the
 * decay, classify_state_with_decay decodes the payload, and classify_payload applies the rules,
 * where the first match wins. Payloads with both memory figures are judged by estimated recall,
 * the rest by classifyByCounts. An unreadable now is reported only when the recall rule needs it.
 */
#include "status/classify_state.h"

#include "fsrs_engine/fsrs_model.h"
#include "status/state_payload.h"

#include <cmath>

namespace tavrel::engine {

namespace {

constexpr float kFailedRetrievability = 0.7f;
constexpr float kMasteredRetrievability = 0.9f;
constexpr float kFragileStability = 3.0f;
constexpr float kMasteredStability = 21.0f;
constexpr std::uint32_t kMasteredRepetitions = 2;
constexpr std::int64_t kMasteredIntervalDays = 21;

CardStatus classifyByCounts(const StatePayload &payload)
{
    // Lapses are tested first, so a card with one lapse and a 60-day interval is failed, not
    // mastered.
    if (payload.lapses > 0)
        return CardStatus::failed;
    if (payload.intervalDays && *payload.intervalDays >= kMasteredIntervalDays)
        return CardStatus::mastered;
    return CardStatus::inProcess;
}

} // namespace

float classification_decay(std::span<const float> fsrsParameters)
{
    // The size check guards the index: a list of another length, empty included, is not read.
    if (fsrsParameters.size() == fsrs::kParameterCount)
        return fsrsParameters[20];
    return fsrs::kDefaultParameters[20];
}

EngineResult<CardStatus> classify_state(const SchedulerState &state, const ParsedNow &now,
                                        std::span<const float> fsrsParameters, float desiredRetention)
{
    return classify_state_with_decay(state, now, classification_decay(fsrsParameters), desiredRetention);
}

EngineResult<CardStatus> classify_state_with_decay(const SchedulerState &state, const ParsedNow &now, float decay,
                                                   float desiredRetention)
{
    // The payload is read first, so even a never reviewed state with a broken payload fails.
    auto payload = state_payload_from_value(state.payload);
    if (!payload)
        return EngineError::invalidState(payload.error().text);
    std::optional<std::string_view> lastReviewedAt;
    if (state.lastReviewedAt)
        lastReviewedAt = *state.lastReviewedAt;
    return classify_payload(*payload, lastReviewedAt, now, decay, desiredRetention);
}

EngineResult<CardStatus> classify_payload(const StatePayload &payload, std::optional<std::string_view> lastReviewedAt,
                                          const ParsedNow &now, float decay, float desiredRetention)
{
    // Returns before now is examined, so a new card never reports an unreadable now.
    if (!lastReviewedAt || payload.repetitions == 0)
        return CardStatus::newCard;

    if (!payload.stability || !payload.difficulty)
        return classifyByCounts(payload);

    // Past this test now holds an Instant, which the std::get below relies on.
    if (const auto *error = std::get_if<TimestampParseError>(&now))
        return EngineError::invalidRequest(std::string(describe(*error)));

    // An unreadable last review counts as no time elapsed rather than failing the classification.
    float elapsed = 0.0f;
    const auto lastReview = parseRfc3339(*lastReviewedAt);
    if (const auto *last = std::get_if<Timestamp>(&lastReview))
        elapsed = static_cast<float>(elapsed_whole_days(last->instant, std::get<Instant>(now)));

    const float stability = *payload.stability;
    // The factor is chosen so that recall is 0.9 when elapsed equals stability. With decay 0.5 it
    // is 0.9^-2 - 1, about 0.235; at stability 10 and 100 days elapsed, recall is 3.35^-0.5, about
    // 0.55, so the card is failed.
    const float factor = std::pow(0.9f, -1.0f / decay) - 1.0f;
    const float retrievability = std::pow(1.0f + factor * elapsed / stability, -decay);

    // Comparisons with a retrievability that is not a number are all false: such a state is in process.
    if (retrievability < kFailedRetrievability ||
        (stability < kFragileStability && payload.lapses > 0 && retrievability < desiredRetention))
        return CardStatus::failed;
    if (retrievability >= kMasteredRetrievability && stability >= kMasteredStability &&
        payload.repetitions >= kMasteredRepetitions)
        return CardStatus::mastered;
    return CardStatus::inProcess;
}

} // namespace tavrel::engine
