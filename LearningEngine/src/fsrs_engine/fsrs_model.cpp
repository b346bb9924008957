#include "fsrs_engine/fsrs_model.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace tavrel::engine::fsrs {

namespace {

// Clamp that keeps NaN, so a broken value is caught by the finiteness check instead of being hidden.
float clampKeepingNan(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

struct ParameterRange {
    float low;
    float high;
};

// Ranges of the FSRS-6 parameters: initial stabilities, difficulty terms, recall and lapse terms,
// short-term terms and the decay.
constexpr std::array<ParameterRange, kParameterCount> kParameterRanges = {{
    {kMinimumStability, 100.0f},
    {kMinimumStability, 100.0f},
    {kMinimumStability, 100.0f},
    {kMinimumStability, 100.0f},
    {kMinimumDifficulty, kMaximumDifficulty},
    {0.001f, 4.0f},
    {0.001f, 4.0f},
    {0.001f, 0.75f},
    {0.0f, 4.5f},
    {0.0f, 0.8f},
    {0.001f, 3.5f},
    {0.001f, 5.0f},
    {0.001f, 0.25f},
    {0.001f, 0.9f},
    {0.0f, 4.0f},
    {0.0f, 1.0f},
    {1.0f, 6.0f},
    {0.0f, 2.0f},
    {0.0f, 2.0f},
    {0.0f, 0.8f},
    {0.1f, 0.8f},
}};

} // namespace

std::string_view map_fsrs_error(FsrsError error)
{
    switch (error) {
    case FsrsError::NotEnoughData:
        return "NotEnoughData";
    case FsrsError::Interrupted:
        return "Interrupted";
    case FsrsError::InvalidParameters:
        return "InvalidParameters";
    case FsrsError::OptimalNotFound:
        return "OptimalNotFound";
    case FsrsError::InvalidInput:
        return "InvalidInput";
    case FsrsError::InvalidDeckSize:
        return "InvalidDeckSize";
    }
    return "InvalidInput";
}

std::variant<Parameters, FsrsError> fill_parameters(std::span<const float> given)
{
    Parameters w{};
    switch (given.size()) {
    case 0:
        w = kDefaultParameters;
        break;
    case 17:
        // FSRS-4.5: difficulty starts from rating 1 instead of rating 3, its exponential form is
        // rescaled, and there are no short-term terms; the decay was fixed at 0.5.
        std::copy(given.begin(), given.end(), w.begin());
        w[4] = std::fma(w[5], 2.0f, w[4]);
        w[5] = std::log(std::fma(w[5], 3.0f, 1.0f)) / 3.0f;
        w[6] += 0.5f;
        w[17] = 0.0f;
        w[18] = 0.0f;
        w[19] = 0.0f;
        w[20] = kFsrs5Decay;
        break;
    case 19:
        // FSRS-5: no stability-dependent short-term term, decay fixed at 0.5.
        std::copy(given.begin(), given.end(), w.begin());
        w[19] = 0.0f;
        w[20] = kFsrs5Decay;
        break;
    case kParameterCount:
        std::copy(given.begin(), given.end(), w.begin());
        break;
    default:
        return FsrsError::InvalidParameters;
    }
    for (float value : w) {
        if (!std::isfinite(value))
            return FsrsError::InvalidParameters;
    }
    return w;
}

Parameters clip_parameters(Parameters w)
{
    for (std::size_t i = 0; i < kParameterCount; ++i)
        w[i] = clampKeepingNan(w[i], kParameterRanges[i].low, kParameterRanges[i].high);
    return w;
}

std::variant<FsrsModel, FsrsError> FsrsModel::build(std::span<const float> parameters)
{
    if (parameters.empty())
        return default_model();
    auto filled = fill_parameters(parameters);
    if (const auto *error = std::get_if<FsrsError>(&filled))
        return *error;
    return FsrsModel(clip_parameters(std::get<Parameters>(filled)));
}

const FsrsModel &FsrsModel::default_model()
{
    // The defaults are finite and inside their ranges; they are filled and clipped once.
    static const FsrsModel kDefaultModel(clip_parameters(kDefaultParameters));
    return kDefaultModel;
}

float forgetting_factor(float decay)
{
    return std::exp(std::log(kAnchorRetention) / decay) - 1.0f;
}

FsrsModel::FsrsModel(const Parameters &w) : w_(w)
{
    decay_ = -w_[20];
    factor_ = forgetting_factor(decay_);
    inverseDecay_ = 1.0f / decay_;
    expW8_ = std::exp(w_[8]);
    easyInitialDifficulty_ = init_difficulty(4);
    shortTermDivisor_ = std::exp(w_[17] * w_[18]);
    anchorRetentionTerm_ = std::pow(kAnchorRetention, inverseDecay_) - 1.0f;
}

float FsrsModel::retrievability(float elapsedDays, float stability) const
{
    return std::pow(elapsedDays / stability * factor_ + 1.0f, decay_);
}

float FsrsModel::interval(float stability, float desiredRetention) const
{
    const float retentionTerm = desiredRetention == kAnchorRetention ? anchorRetentionTerm_
                                                                     : std::pow(desiredRetention, inverseDecay_) - 1.0f;
    return stability / factor_ * retentionTerm;
}

float FsrsModel::init_difficulty(int rating) const
{
    return w_[4] - std::exp(w_[5] * static_cast<float>(rating - 1)) + 1.0f;
}

MemoryState FsrsModel::initial_state(int rating) const
{
    return MemoryState{clampKeepingNan(w_[static_cast<std::size_t>(rating - 1)], kMinimumStability, kMaximumStability),
                       clampKeepingNan(init_difficulty(rating), kMinimumDifficulty, kMaximumDifficulty)};
}

float FsrsModel::next_difficulty(float d, int rating) const
{
    const float deltaD = -w_[6] * (static_cast<float>(rating) - 3.0f);
    // Linear damping: the step shrinks as difficulty approaches its ceiling of 10.
    const float damped = d + (10.0f - d) * deltaD / 9.0f;
    // Mean reversion toward the initial difficulty of an easy first rating.
    const float reverted = w_[7] * (easyInitialDifficulty_ - damped) + damped;
    return clampKeepingNan(reverted, kMinimumDifficulty, kMaximumDifficulty);
}

float FsrsModel::stability_after_success(float s, float d, float r, int rating) const
{
    const float hardPenalty = rating == 2 ? w_[15] : 1.0f;
    const float easyBonus = rating == 4 ? w_[16] : 1.0f;
    return s * (expW8_ * (11.0f - d) * std::pow(s, -w_[9]) * (std::exp((1.0f - r) * w_[10]) - 1.0f) *
                    hardPenalty * easyBonus +
                1.0f);
}

float FsrsModel::stability_after_failure(float s, float d, float r) const
{
    const float forgotten = w_[11] * std::pow(d, -w_[12]) * (std::pow(s + 1.0f, w_[13]) - 1.0f) *
                            std::exp((1.0f - r) * w_[14]);
    // A lapse never leaves more stability than the short-term terms would after a same-day again.
    const float ceiling = s / shortTermDivisor_;
    return std::fmin(forgotten, ceiling);
}

float FsrsModel::stability_short_term(float s, int rating) const
{
    const float increase =
        std::exp(w_[17] * (static_cast<float>(rating) - 3.0f + w_[18])) * std::pow(s, -w_[19]);
    // Only again may lower stability within a day.
    return s * (rating >= 2 ? std::fmax(increase, 1.0f) : increase);
}

MemoryState FsrsModel::step(MemoryState state, int rating, float elapsedDays) const
{
    const float s = clampKeepingNan(state.stability, kMinimumStability, kMaximumStability);
    const float d = clampKeepingNan(state.difficulty, kMinimumDifficulty, kMaximumDifficulty);
    float newStability = 0.0f;
    if (elapsedDays == 0.0f) {
        newStability = stability_short_term(s, rating);
    } else {
        const float r = retrievability(elapsedDays, s);
        newStability = rating == 1 ? stability_after_failure(s, d, r) : stability_after_success(s, d, r, rating);
    }
    return MemoryState{clampKeepingNan(newStability, kMinimumStability, kMaximumStability),
                       next_difficulty(d, rating)};
}

std::variant<NextStates, FsrsError> FsrsModel::next_states(std::optional<MemoryState> current,
                                                           float desiredRetention,
                                                           std::uint32_t elapsedDays) const
{
    const float t = static_cast<float>(elapsedDays);
    std::array<ItemState, 4> items{};
    for (int rating = 1; rating <= 4; ++rating) {
        const MemoryState memory = current ? step(*current, rating, t) : initial_state(rating);
        if (!std::isfinite(memory.stability) || !std::isfinite(memory.difficulty))
            return FsrsError::InvalidInput;
        items[static_cast<std::size_t>(rating - 1)] = ItemState{memory, interval(memory.stability, desiredRetention)};
    }
    return NextStates{items[0], items[1], items[2], items[3]};
}

std::variant<ItemState, FsrsError> FsrsModel::next_state(std::optional<MemoryState> current, float desiredRetention,
                                                        std::uint32_t elapsedDays, int rating) const
{
    // The parameters are finite and clipped, and a finite stored state is clamped into its ranges, so every
    // rating's state is finite then (bounded far below the float range): only the chosen one is needed. A
    // stored state that is not finite goes through all four ratings, whose first failure is refused.
    if (current && (!std::isfinite(current->stability) || !std::isfinite(current->difficulty))) {
        auto all = next_states(current, desiredRetention, elapsedDays);
        if (const auto *error = std::get_if<FsrsError>(&all))
            return *error;
        const NextStates &states = std::get<NextStates>(all);
        const std::array<ItemState, 4> items{states.again, states.hard, states.good, states.easy};
        return items[static_cast<std::size_t>(rating - 1)];
    }
    const float t = static_cast<float>(elapsedDays);
    const MemoryState memory = current ? step(*current, rating, t) : initial_state(rating);
    if (!std::isfinite(memory.stability) || !std::isfinite(memory.difficulty))
        return FsrsError::InvalidInput;
    return ItemState{memory, interval(memory.stability, desiredRetention)};
}

} // namespace tavrel::engine::fsrs
