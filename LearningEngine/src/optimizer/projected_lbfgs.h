#pragma once

// Minimisation of a smooth function within box bounds by L-BFGS on the free variables, with the step
// projected back into the box (variables held at a bound by their gradient leave the quasi-Newton model).
// Deterministic: no randomness, fixed order of operations.

#include <array>
#include <cstddef>
#include <functional>

namespace tavrel::engine::optimizer {

inline constexpr std::size_t kOptimisedDimension = 21;
using Vector = std::array<double, kOptimisedDimension>;

struct Evaluation {
    double value = 0;
    Vector gradient{};
};

struct LbfgsSettings {
    std::size_t maxIterations = 250;
    std::size_t memory = 10;
    double relativeTolerance = 1e-9;  // least relative gain over `window` iterations
    std::size_t window = 5;
    double gradientTolerance = 1e-8;
};

struct LbfgsOutcome {
    Vector point{};
    double value = 0;
    std::size_t iterations = 0;
    std::size_t evaluations = 0;
    bool finite = false; // false when not even the start could be evaluated
};

// `evaluate` answers the value and gradient at a point inside the box; a value that is not finite counts as
// worse than any other. `fixed[i]` keeps variable i at its start.
[[nodiscard]] LbfgsOutcome minimise_within_bounds(const std::function<Evaluation(const Vector &)> &evaluate,
                                                  Vector start, const Vector &low, const Vector &high,
                                                  const std::array<bool, kOptimisedDimension> &fixed,
                                                  const LbfgsSettings &settings);

} // namespace tavrel::engine::optimizer
