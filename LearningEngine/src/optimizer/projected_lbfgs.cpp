/*
 * Minimises a smooth function of a fixed number of variables within a box, using limited-memory
 * quasi-Newton steps. Each iteration picks the variables free to move, builds a direction from the
 * gradient and the stored corrections, and backtracks along it with every trial clamped to the
 * box. An accepted step yields a new correction and becomes the current point. The outcome is
 * updated after each acceptance, so every exit returns the last accepted point.
 */
#include "optimizer/projected_lbfgs.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace tavrel::engine::optimizer {

namespace {

// One accepted step s, the gradient change y across it, and rho = 1 / (s . y). Only pairs with
// positive s . y are stored, which keeps rho positive.
struct Correction {
    Vector s{};
    Vector y{};
    double rho = 0;
};

double dot(const Vector &a, const Vector &b, const std::array<bool, kOptimisedDimension> &mask)
{
    double sum = 0;
    for (std::size_t i = 0; i < kOptimisedDimension; ++i)
        if (mask[i])
            sum += a[i] * b[i];
    return sum;
}

} // namespace

// Needs low <= high for each variable that is not fixed. Fixed variables keep their starting value
// and are not clamped, even outside the bounds.
LbfgsOutcome minimise_within_bounds(const std::function<Evaluation(const Vector &)> &evaluate, Vector start,
                                    const Vector &low, const Vector &high,
                                    const std::array<bool, kOptimisedDimension> &fixed, const LbfgsSettings &settings)
{
    LbfgsOutcome outcome;
    Vector x = start;
    for (std::size_t i = 0; i < kOptimisedDimension; ++i)
        if (!fixed[i])
            x[i] = std::clamp(x[i], low[i], high[i]);

    Evaluation current = evaluate(x);
    outcome.evaluations = 1;
    outcome.point = x;
    outcome.value = current.value;
    // Returns with finite still unset, which the caller reads as failure; later non-finite trials
    // only shorten the step.
    if (!std::isfinite(current.value))
        return outcome;
    outcome.finite = true;

    std::deque<Correction> history;
    std::deque<double> recent{current.value};
    for (std::size_t iteration = 0; iteration < settings.maxIterations; ++iteration) {
        outcome.iterations = iteration + 1;
        // Variables at a bound whose gradient pushes them outward stay there this iteration.
        std::array<bool, kOptimisedDimension> free{};
        double projectedGradient = 0;
        for (std::size_t i = 0; i < kOptimisedDimension; ++i) {
            const double g = current.gradient[i];
            const bool heldLow = x[i] <= low[i] && g > 0;
            const bool heldHigh = x[i] >= high[i] && g < 0;
            // A variable with a non-finite gradient is held as well, so it cannot spoil the
            // direction of the others.
            free[i] = !fixed[i] && !heldLow && !heldHigh && std::isfinite(g);
            if (free[i])
                projectedGradient = std::max(projectedGradient, std::abs(g));
        }
        // The largest free component is 0 when every variable is held, so that case is covered
        // too.
        if (projectedGradient <= settings.gradientTolerance)
            break;

        // Two-loop recursion over the free variables.
        Vector direction{};
        for (std::size_t i = 0; i < kOptimisedDimension; ++i)
            direction[i] = free[i] ? current.gradient[i] : 0.0;
        std::vector<double> alpha(history.size());
        // Newest pair first here, oldest first in the second loop; each alpha must be reused with
        // the pair that produced it. With no history both loops are skipped and the direction is
        // the scaled gradient.
        for (std::size_t k = history.size(); k-- > 0;) {
            alpha[k] = history[k].rho * dot(history[k].s, direction, free);
            for (std::size_t i = 0; i < kOptimisedDimension; ++i)
                if (free[i])
                    direction[i] -= alpha[k] * history[k].y[i];
        }
        // s . y / y . y estimates the inverse curvature along the latest step. Over the free
        // variables alone it may not be positive, and then the scale stays 1.
        double scale = 1.0;
        if (!history.empty()) {
            const double yy = dot(history.back().y, history.back().y, free);
            const double sy = dot(history.back().s, history.back().y, free);
            if (yy > 0 && sy > 0)
                scale = sy / yy;
        } else {
            // First step: move the largest component by at most one unit.
            scale = 1.0 / std::max(projectedGradient, 1.0);
        }
        for (double &value : direction)
            value *= scale;
        for (std::size_t k = 0; k < history.size(); ++k) {
            const double beta = history[k].rho * dot(history[k].y, direction, free);
            for (std::size_t i = 0; i < kOptimisedDimension; ++i)
                if (free[i])
                    direction[i] += history[k].s[i] * (alpha[k] - beta);
        }
        for (std::size_t i = 0; i < kOptimisedDimension; ++i)
            direction[i] = free[i] ? -direction[i] : 0.0;
        // Written as a negated comparison so that a NaN product also triggers the restart.
        if (!(dot(direction, current.gradient, free) < 0)) {
            // The curvature pairs no longer describe a descent: start over from the gradient.
            history.clear();
            const double restart = 1.0 / std::max(projectedGradient, 1.0);
            for (std::size_t i = 0; i < kOptimisedDimension; ++i)
                direction[i] = free[i] ? -current.gradient[i] * restart : 0.0;
        }

        // Backtracking along the projected path, Armijo condition on the actual step taken.
        double step = 1.0;
        bool accepted = false;
        Vector trial{};
        Evaluation next;
        for (int attempt = 0; attempt < 40; ++attempt) {
            // Clamping can bend or shorten the step, so the expected decrease below is taken from
            // trial - x and not from step * direction.
            for (std::size_t i = 0; i < kOptimisedDimension; ++i)
                trial[i] = free[i] ? std::clamp(x[i] + step * direction[i], low[i], high[i]) : x[i];
            next = evaluate(trial);
            ++outcome.evaluations;
            double decrease = 0;
            for (std::size_t i = 0; i < kOptimisedDimension; ++i)
                decrease += current.gradient[i] * (trial[i] - x[i]);
            // A point where the loss cannot be evaluated counts as worse than any other.
            if (std::isfinite(next.value) && next.value <= current.value + 1e-4 * decrease) {
                accepted = true;
                break;
            }
            // Steps run 1, 0.5, 0.25 and so on; the fortieth and last is about 2e-12.
            step *= 0.5;
        }
        // No step helped, so x stays the result and the outcome still counts as finite.
        if (!accepted)
            break;

        Correction correction;
        for (std::size_t i = 0; i < kOptimisedDimension; ++i) {
            correction.s[i] = trial[i] - x[i];
            correction.y[i] = next.gradient[i] - current.gradient[i];
        }
        // Uses all variables, because the free set changes between iterations; the mask is applied
        // when the pair is used.
        std::array<bool, kOptimisedDimension> all{};
        all.fill(true);
        const double sy = dot(correction.s, correction.y, all);
        const double yy = dot(correction.y, correction.y, all);
        // Without clearly positive curvature rho could be negative or huge and turn the direction
        // uphill, so the pair is skipped while the step itself is kept.
        if (sy > 1e-12 * yy && std::isfinite(sy)) {
            correction.rho = 1.0 / sy;
            history.push_back(correction);
            if (history.size() > settings.memory)
                history.pop_front();
        }

        // Only now may x and current be replaced, since the correction above needed their old
        // values.
        x = trial;
        current = next;
        outcome.point = x;
        outcome.value = current.value;
        // Converged once the last few iterations together gained less than the tolerance: the quasi-Newton
        // steps then only polish directions the loss hardly depends on.
        recent.push_back(current.value);
        // The list starts with the initial value, so a window of 5 first compares after five
        // accepted steps, the newest value against the one five steps earlier.
        if (recent.size() > settings.window) {
            const double gained = recent.front() - current.value;
            recent.pop_front();
            // Below a value of 1 the tolerance is absolute: at a mean loss of 0.35 and a tolerance
            // of 5e-6, a gain of 5e-6 or less over the window stops the search.
            if (gained <= settings.relativeTolerance * std::max(1.0, std::abs(current.value)))
                break;
        }
    }
    return outcome;
}

} // namespace tavrel::engine::optimizer
