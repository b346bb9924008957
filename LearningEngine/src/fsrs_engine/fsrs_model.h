#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace tavrel::engine::fsrs {

inline constexpr std::size_t kParameterCount = 21;
using Parameters = std::array<float, kParameterCount>;

// The FSRS-6 default parameters, fitted to the average learner.
inline constexpr Parameters kDefaultParameters = {
    0.212f,  1.2931f, 2.3065f, 8.2956f, 6.4133f, 0.8334f, 3.0194f, 0.001f,  1.8722f, 0.1666f, 0.796f,
    1.4835f, 0.0614f, 0.2629f, 1.6483f, 0.6014f, 1.8729f, 0.5425f, 0.0912f, 0.0658f, 0.1542f,
};

// The desired retention the forgetting factor is anchored at, and the one most decks keep.
inline constexpr float kAnchorRetention = 0.9f;

// The decay that FSRS-4.5 and FSRS-5 parameter sets imply.
inline constexpr float kFsrs5Decay = 0.5f;

inline constexpr float kMinimumStability = 0.001f;
inline constexpr float kMaximumStability = 36500.0f;
inline constexpr float kMinimumDifficulty = 1.0f;
inline constexpr float kMaximumDifficulty = 10.0f;

// Failures of the FSRS-6 model, named as the engine reports them.
enum class FsrsError { NotEnoughData, Interrupted, InvalidParameters, OptimalNotFound, InvalidInput, InvalidDeckSize };

[[nodiscard]] std::string_view map_fsrs_error(FsrsError error);

struct MemoryState {
    float stability = 0.0f;
    float difficulty = 0.0f;

    friend bool operator==(const MemoryState &, const MemoryState &) = default;
};

struct ItemState {
    MemoryState memory;
    float interval = 0.0f;    // days, unrounded

    friend bool operator==(const ItemState &, const ItemState &) = default;
};

struct NextStates {
    ItemState again;
    ItemState hard;
    ItemState good;
    ItemState easy;

    friend bool operator==(const NextStates &, const NextStates &) = default;
};

// A parameter list as the model uses it: empty means the defaults; 17 values (FSRS-4.5) and 19 values
// (FSRS-5) are converted; 21 values are taken as they are. Any other length, or a value that is not
// finite, is refused. No clipping happens here.
[[nodiscard]] std::variant<Parameters, FsrsError> fill_parameters(std::span<const float> parameters);

// Clamps each parameter into the range the model is defined on (one relearning step, no short-term
// training), as the reference implementation does when it builds a model. Out-of-range parameters
// would otherwise give negative stabilities, divisions by zero or a decay that never forgets.
[[nodiscard]] Parameters clip_parameters(Parameters parameters);

// The FSRS-6 memory model in single precision, with the operations in the same order as the
// reference implementation so that results agree to the last bit.
class FsrsModel {
public:
    // Fills (17/19/21 values or the defaults) and clips the list; fails with InvalidParameters.
    [[nodiscard]] static std::variant<FsrsModel, FsrsError> build(std::span<const float> parameters);

    // The model of the default parameters, built once and shared: what build gives for an empty list.
    [[nodiscard]] static const FsrsModel &default_model();

    [[nodiscard]] const Parameters &parameters() const { return w_; }

    // The states after each rating. `current` is empty for a card that was never reviewed; `elapsedDays`
    // counts whole days since the last review. A result that is not finite fails with InvalidInput.
    [[nodiscard]] std::variant<NextStates, FsrsError> next_states(std::optional<MemoryState> current,
                                                                 float desiredRetention,
                                                                 std::uint32_t elapsedDays) const;

    // The state after one rating: next_states' entry for it, with the same refusal. Only that rating's
    // interval is worked out.
    [[nodiscard]] std::variant<ItemState, FsrsError> next_state(std::optional<MemoryState> current,
                                                               float desiredRetention, std::uint32_t elapsedDays,
                                                               int rating) const;

    // Probability of recall after `elapsedDays` at `stability`: (1 + factor * t / S) ^ -decay.
    [[nodiscard]] float retrievability(float elapsedDays, float stability) const;

    // Days until retrievability falls to `desiredRetention`, unrounded and unclamped.
    [[nodiscard]] float interval(float stability, float desiredRetention) const;

    [[nodiscard]] MemoryState initial_state(int rating) const;
    [[nodiscard]] MemoryState step(MemoryState state, int rating, float elapsedDays) const;

private:
    explicit FsrsModel(const Parameters &w);

    [[nodiscard]] float init_difficulty(int rating) const;
    [[nodiscard]] float next_difficulty(float difficulty, int rating) const;
    [[nodiscard]] float stability_after_success(float s, float d, float r, int rating) const;
    [[nodiscard]] float stability_after_failure(float s, float d, float r) const;
    [[nodiscard]] float stability_short_term(float s, int rating) const;

    Parameters w_;
    // Terms that depend on the parameters alone, worked out once per model with the very same float
    // operations the formulas use, so results stay bit for bit those of evaluating them on every call.
    float decay_ = 0.0f;
    float factor_ = 0.0f;
    float inverseDecay_ = 0.0f;
    float expW8_ = 0.0f;
    float easyInitialDifficulty_ = 0.0f;
    float shortTermDivisor_ = 0.0f;
    // The interval's retention term at kAnchorRetention: most decks keep it, and a pow is a good part of a step.
    float anchorRetentionTerm_ = 0.0f;
};

// The forgetting-curve factor 0.9^(-1/decay) - 1, chosen so that retrievability is 0.9 when the elapsed
// time equals the stability.
[[nodiscard]] float forgetting_factor(float decay);

} // namespace tavrel::engine::fsrs
