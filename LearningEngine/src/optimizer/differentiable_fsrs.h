#pragma once

// The FSRS-6 memory model with its derivatives with respect to the 21 parameters, for fitting them.
//
// The values follow fsrs::FsrsModel operation for operation: instantiated with float, every stability,
// difficulty and retrievability equals the scheduler's to the last bit (tests hold it to that), so the
// optimiser fits exactly the model that schedules. Training runs it in double precision.
//
// Derivatives are carried forward along a review history: each memory state holds dS/dw (all 21 parameters)
// and dD/dw (difficulty depends on w4 ... w7 only). A step combines them with its local partial derivatives,
// which costs a few dozen multiplications per review instead of one pass per parameter.

#include "fsrs_engine/fsrs_model.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace tavrel::engine::optimizer {

inline constexpr std::size_t kDifficultyParameterOffset = 4; // D depends on w4, w5, w6, w7
inline constexpr std::size_t kDifficultyParameterCount = 4;

template <class Real>
struct MemoryTrace {
    Real stability = 0;
    Real difficulty = 0;
    std::array<Real, fsrs::kParameterCount> dStability{};            // dS/dw
    std::array<Real, kDifficultyParameterCount> dDifficulty{};       // dD/dw4 ... dD/dw7
};

// A predicted recall probability with its derivatives by the stability it was predicted from and by w20.
template <class Real>
struct Recall {
    Real probability = 0;
    Real byStability = 0;
    Real byDecay = 0;
};

// x^y given ln x. In single precision it is std::pow, the scheduler's own operation, so the values agree bit for
// bit; in double precision exp(y ln x) reuses the logarithm that the derivatives need anyway.
template <class Real>
[[nodiscard]] inline Real power(Real x, Real y, Real lnX)
{
    if constexpr (std::is_same_v<Real, float>)
        return std::pow(x, y);
    else
        return std::exp(y * lnX);
}

template <class Real>
class DifferentiableFsrs {
public:
    using Weights = std::array<Real, fsrs::kParameterCount>;

    explicit DifferentiableFsrs(const Weights &w) : w_(w)
    {
        // Same expressions as FsrsModel evaluates on every call, so the values agree exactly.
        const Real decay = -w_[20];
        const Real ln09 = std::log(Real(0.9f));
        const Real growth = std::exp(ln09 / decay);
        factor_ = growth - Real(1.0f);
        // factor = exp(ln 0.9 / -w20) - 1, so d factor / d w20 = growth * ln 0.9 / w20^2.
        factorByDecay_ = growth * ln09 / (w_[20] * w_[20]);
        expW8_ = std::exp(w_[8]);
        easyInitialDifficulty_ = initial_difficulty(4);
        expThreeW5_ = std::exp(w_[5] * Real(3.0f));
        lapseCeilingDivisor_ = std::exp(w_[17] * w_[18]);
    }

    [[nodiscard]] const Weights &weights() const { return w_; }

    // The state after the first review of a unit.
    [[nodiscard]] MemoryTrace<Real> initial(int rating) const
    {
        MemoryTrace<Real> m;
        const auto index = static_cast<std::size_t>(rating - 1);
        m.stability = clamp(w_[index], Real(fsrs::kMinimumStability), Real(fsrs::kMaximumStability));
        if (m.stability == w_[index])
            m.dStability[index] = Real(1.0f);
        const Real growth = std::exp(w_[5] * static_cast<Real>(static_cast<float>(rating - 1)));
        const Real d = initial_difficulty(rating);
        m.difficulty = clamp(d, Real(fsrs::kMinimumDifficulty), Real(fsrs::kMaximumDifficulty));
        if (m.difficulty == d) {
            m.dDifficulty[0] = Real(1.0f);
            m.dDifficulty[1] = -growth * static_cast<Real>(rating - 1);
        }
        return m;
    }

    // Probability of recall after `elapsedDays` at the state's stability.
    [[nodiscard]] Recall<Real> recall(Real elapsedDays, Real stability) const
    {
        const Real decay = -w_[20];
        const Real base = elapsedDays / stability * factor_ + Real(1.0f);
        const Real lnBase = std::log(base);
        Recall<Real> r;
        r.probability = power(base, decay, lnBase);
        // R = base^-w20 with base = 1 + factor * t / S.
        r.byStability = r.probability * w_[20] * factor_ * elapsedDays / (base * stability * stability);
        r.byDecay = -r.probability * (lnBase + w_[20] / base * elapsedDays / stability * factorByDecay_);
        return r;
    }

    // One later review: rating 1 to 4 after `elapsedDays` whole days (0 is a same-day review). `known` is the
    // recall at this review when the caller has already predicted it from the same state.
    void step(MemoryTrace<Real> &m, int rating, Real elapsedDays, const Recall<Real> *known = nullptr) const
    {
        const Real s = clamp(m.stability, Real(fsrs::kMinimumStability), Real(fsrs::kMaximumStability));
        const Real d = clamp(m.difficulty, Real(fsrs::kMinimumDifficulty), Real(fsrs::kMaximumDifficulty));

        // Local partial derivatives of the new stability: by the old stability, the old difficulty and the
        // parameters it uses directly (at most seven of them).
        Real bySBefore = 0;
        Real byDBefore = 0;
        std::array<std::size_t, 7> index{};
        std::array<Real, 7> byW{};
        std::size_t used = 0;
        auto local = [&](std::size_t i, Real value) {
            index[used] = i;
            byW[used] = value;
            ++used;
        };

        Real newStability = 0;
        const Real lnS = std::log(s);
        if (elapsedDays == Real(0.0f)) {
            const Real shift = static_cast<Real>(static_cast<float>(rating)) - Real(3.0f) + w_[18];
            const Real increase = std::exp(w_[17] * shift) * power(s, -w_[19], lnS);
            // Only again may lower stability within a day.
            const bool grows = rating < 2 || increase > Real(1.0f);
            newStability = s * (rating >= 2 ? std::fmax(increase, Real(1.0f)) : increase);
            if (grows) {
                const Real grown = s * increase;
                bySBefore = increase * (Real(1.0f) - w_[19]);
                local(17, grown * shift);
                local(18, grown * w_[17]);
                local(19, -grown * lnS);
            } else {
                bySBefore = Real(1.0f);
            }
        } else {
            const Recall<Real> r = known ? *known : recall(elapsedDays, s);
            Real byRecall = 0;
            if (rating == 1) {
                const Real lnD = std::log(d);
                const Real lnS1 = std::log(s + Real(1.0f));
                const Real difficultyTerm = power(d, -w_[12], lnD);
                const Real grownStability = power(s + Real(1.0f), w_[13], lnS1);
                const Real forgettingTerm = std::exp((Real(1.0f) - r.probability) * w_[14]);
                const Real forgotten = w_[11] * difficultyTerm * (grownStability - Real(1.0f)) * forgettingTerm;
                // A lapse never leaves more stability than the short-term terms would after a same-day again.
                const Real ceiling = s / lapseCeilingDivisor_;
                newStability = std::fmin(forgotten, ceiling);
                if (!(ceiling < forgotten)) {
                    const Real withoutW11 = difficultyTerm * (grownStability - Real(1.0f)) * forgettingTerm;
                    bySBefore = w_[11] * difficultyTerm * forgettingTerm * w_[13] * grownStability / (s + Real(1.0f));
                    byDBefore = -forgotten * w_[12] / d;
                    byRecall = -forgotten * w_[14];
                    local(11, withoutW11);
                    local(12, -forgotten * lnD);
                    local(13, w_[11] * difficultyTerm * forgettingTerm * grownStability * lnS1);
                    local(14, forgotten * (Real(1.0f) - r.probability));
                } else {
                    bySBefore = Real(1.0f) / lapseCeilingDivisor_;
                    local(17, -ceiling * w_[18]);
                    local(18, -ceiling * w_[17]);
                }
            } else {
                const Real hardPenalty = rating == 2 ? w_[15] : Real(1.0f);
                const Real easyBonus = rating == 4 ? w_[16] : Real(1.0f);
                const Real stabilityTerm = power(s, -w_[9], lnS);
                const Real recallGrowth = std::exp((Real(1.0f) - r.probability) * w_[10]);
                const Real increase =
                    expW8_ * (Real(11.0f) - d) * stabilityTerm * (recallGrowth - Real(1.0f)) * hardPenalty * easyBonus;
                newStability = s * (increase + Real(1.0f));
                const Real base = expW8_ * (Real(11.0f) - d) * stabilityTerm; // increase without recall and bonus
                bySBefore = increase + Real(1.0f) - w_[9] * increase;
                byDBefore = -s * expW8_ * stabilityTerm * (recallGrowth - Real(1.0f)) * hardPenalty * easyBonus;
                byRecall = -s * base * hardPenalty * easyBonus * w_[10] * recallGrowth;
                local(8, s * increase);
                local(9, -s * increase * lnS);
                local(10, s * base * hardPenalty * easyBonus * recallGrowth * (Real(1.0f) - r.probability));
                if (rating == 2)
                    local(15, s * base * (recallGrowth - Real(1.0f)));
                if (rating == 4)
                    local(16, s * base * (recallGrowth - Real(1.0f)));
            }
            bySBefore += byRecall * r.byStability;
            local(20, byRecall * r.byDecay);
        }

        const Real clamped = clamp(newStability, Real(fsrs::kMinimumStability), Real(fsrs::kMaximumStability));
        if (clamped != newStability) {
            // Held at a bound: the new stability no longer moves with anything.
            m.dStability.fill(Real(0.0f));
        } else {
            for (Real &x : m.dStability)
                x *= bySBefore;
            for (std::size_t k = 0; k < kDifficultyParameterCount; ++k)
                m.dStability[kDifficultyParameterOffset + k] += byDBefore * m.dDifficulty[k];
            for (std::size_t k = 0; k < used; ++k)
                m.dStability[index[k]] += byW[k];
        }
        m.stability = clamped;
        next_difficulty(m, d, rating);
    }

    // Unclamped initial difficulty, as FsrsModel::init_difficulty.
    [[nodiscard]] Real initial_difficulty(int rating) const
    {
        return w_[4] - std::exp(w_[5] * static_cast<Real>(static_cast<float>(rating - 1))) + Real(1.0f);
    }

    [[nodiscard]] static Real clamp(Real value, Real low, Real high)
    {
        // Keeps NaN, as the scheduler does.
        if (value < low)
            return low;
        if (value > high)
            return high;
        return value;
    }

private:
    void next_difficulty(MemoryTrace<Real> &m, Real d, int rating) const
    {
        const Real grade = static_cast<Real>(static_cast<float>(rating)) - Real(3.0f);
        const Real deltaD = -w_[6] * grade;
        const Real damped = d + (Real(10.0f) - d) * deltaD / Real(9.0f);
        const Real reverted = w_[7] * (easyInitialDifficulty_ - damped) + damped;
        const Real next = clamp(reverted, Real(fsrs::kMinimumDifficulty), Real(fsrs::kMaximumDifficulty));
        if (next != reverted) {
            m.dDifficulty.fill(Real(0.0f));
        } else {
            const Real keep = Real(1.0f) - w_[7];
            const Real byD = keep * (Real(1.0f) - deltaD / Real(9.0f));
            for (Real &x : m.dDifficulty)
                x *= byD;
            m.dDifficulty[0] += w_[7];                                          // w4
            m.dDifficulty[1] += -w_[7] * Real(3.0f) * expThreeW5_;              // w5
            m.dDifficulty[2] += -keep * (Real(10.0f) - d) * grade / Real(9.0f); // w6
            m.dDifficulty[3] += easyInitialDifficulty_ - damped;                // w7
        }
        m.difficulty = next;
    }

    Weights w_;
    Real factor_ = 0;
    Real factorByDecay_ = 0;
    Real expW8_ = 0;
    Real easyInitialDifficulty_ = 0;
    Real expThreeW5_ = 0;
    Real lapseCeilingDivisor_ = 0;
};

} // namespace tavrel::engine::optimizer
