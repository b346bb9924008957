// Fitting FSRS-6 parameters: what the fit achieves on histories of a known learner, its bounds, its
// determinism and the inputs it refuses.
#include "fsrs_engine/fsrs_model.h"
#include "optimizer/fsrs_training.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

namespace fsrs = tavrel::engine::fsrs;
namespace optimizer = tavrel::engine::optimizer;

// These values both generate the histories and serve as the yardstick for the fit, so changing one
// of them shifts the margins the tests below rely on.
constexpr fsrs::Parameters kLearner = {0.6f, 2.4f, 5.1f, 15.0f, 5.6f, 0.95f, 2.4f, 0.02f, 1.6f, 0.2f, 1.0f,
                                       1.7f, 0.09f, 0.3f, 1.4f, 0.45f, 2.1f, 0.6f, 0.2f, 0.1f, 0.25f};

// Histories of the learner: reviews at the 90% interval, recalled with the model's probability, same-day steps
// after a first again or hard and after each lapse.
std::vector<optimizer::TrainingItem> simulate(std::size_t reviewCount, unsigned seed)
{
    const fsrs::FsrsModel model = std::get<fsrs::FsrsModel>(fsrs::FsrsModel::build(kLearner));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Returns a rating from 1 to 4 with probability proportional to its weight. With {0.25, 0.1,
    // 0.55, 0.1} and a roll of 0.3, taking off 0.25 leaves 0.05 and taking off 0.1 goes below
    // zero, so the rating is 2. The final return covers a roll that rounding leaves at or above
    // zero.
    auto pick = [&](std::array<double, 4> weights) {
        double roll = unit(random) * std::accumulate(weights.begin(), weights.end(), 0.0);
        for (std::uint32_t i = 0; i < 4; ++i)
            if ((roll -= weights[i]) < 0)
                return i + 1;
        return 4u;
    };
    std::vector<optimizer::TrainingItem> items;
    std::size_t total = 0;
    // The count is tested between items, so the last item can run past reviewCount. Reviews of
    // items dropped below count as well, so the result can also hold fewer.
    while (total < reviewCount) {
        optimizer::TrainingItem item;
        std::uint32_t rating = pick({0.25, 0.1, 0.55, 0.1});
        std::uint32_t elapsed = 0;
        fsrs::MemoryState memory{};
        // An item has 2 to 15 reviews.
        const int length = 2 + static_cast<int>(unit(random) * 14);
        for (int k = 0; k < length; ++k, ++total) {
            // The rating and gap stored here were chosen at the end of the previous pass. The
            // memory state must be updated before the next pair is chosen, because interval and
            // recall are taken from it.
            item.push_back({rating, elapsed});
            memory = k == 0 ? model.initial_state(static_cast<int>(rating))
                            : model.step(memory, static_cast<int>(rating), static_cast<float>(elapsed));
            // A first rating of 1 or 2 leads to a same-day step, but later only a 1 does. The
            // rating picked here can be 1 again, which adds another same-day step.
            if (k == 0 ? rating <= 2 : rating == 1) {
                elapsed = 0;
                rating = pick({0.05, 0.15, 0.8, 0});
                continue;
            }
            // The interval is varied by up to 10% either way and rounded, so 20 days becomes 18 to
            // 22. The lower limit of 1 keeps a short interval from rounding to 0 and turning into
            // a same-day review.
            const double interval = std::max(1.0, std::round(model.interval(memory.stability, 0.9f) *
                                                             (0.9 + 0.2 * unit(random))));
            elapsed = static_cast<std::uint32_t>(interval);
            // Recall is computed for the varied interval, not assumed to be 0.9, so a longer wait
            // really does fail more often.
            const double recall = model.retrievability(static_cast<float>(interval), memory.stability);
            rating = unit(random) < recall ? pick({0, 0.15, 0.75, 0.1}) : 1;
        }
        // An item can consist of same-day reviews alone, for example two reviews of which the
        // first was rated 2. compute_parameters refuses a set containing such an item, so it is
        // left out here.
        if (std::any_of(item.begin(), item.end(), [](const optimizer::TrainingReview &r) { return r.deltaT > 0; }))
            items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::size_t> positionsOf(const std::vector<optimizer::TrainingItem> &items)
{
    // Gives item n the position n, since compute_parameters expects exactly one position per item.
    std::vector<std::size_t> positions(items.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    return positions;
}

double meanLoss(const std::vector<optimizer::TrainingItem> &items, const fsrs::Parameters &w)
{
    std::array<double, fsrs::kParameterCount> at{};
    std::copy(w.begin(), w.end(), at.begin());
    const optimizer::LossAndGradient fit = optimizer::training_log_loss(items, at);
    // Dividing by the number of targets makes losses of sets with different sizes comparable.
    return fit.loss / static_cast<double>(fit.targets);
}

fsrs::Parameters fitted(const std::vector<optimizer::TrainingItem> &items, const optimizer::TrainingOptions &options = {})
{
    const auto result = optimizer::compute_parameters(items, positionsOf(items), options);
    // A refused fit is recorded as a failure but does not end the test; the caller carries on with
    // all parameters zero.
    EXPECT_TRUE(std::holds_alternative<fsrs::Parameters>(result));
    return std::holds_alternative<fsrs::Parameters>(result) ? std::get<fsrs::Parameters>(result) : fsrs::Parameters{};
}

TEST(FsrsTraining, FitOfAKnownLearnerPredictsAsWellAsItsTrueParameters)
{
    const auto training = simulate(20000, 1);
    // Another seed gives the same learner different histories, which shows whether the fit has
    // merely adapted to its training set.
    const auto heldOut = simulate(20000, 2);
    const fsrs::Parameters w = fitted(training);
    const optimizer::ParameterBounds bounds = optimizer::training_bounds(fsrs::kDefaultParameters, true, 1);
    for (std::size_t i = 0; i < fsrs::kParameterCount; ++i) {
        SCOPED_TRACE(i);
        // The bounds are doubles and the parameters floats, so the bounds are rounded to float
        // first; otherwise a parameter sitting on its bound could fail by rounding.
        EXPECT_GE(w[i], static_cast<float>(bounds.low[i]));
        EXPECT_LE(w[i], static_cast<float>(bounds.high[i]));
    }
    // Far better than the defaults, and within a hair of the parameters that made the histories.
    EXPECT_LT(meanLoss(training, w), meanLoss(training, fsrs::kDefaultParameters) - 0.003);
    // Only an upper limit is set, because a fit may beat the true parameters on the histories it
    // was tuned to.
    EXPECT_LT(meanLoss(training, w), meanLoss(training, kLearner) + 0.0005);
    // The margin is four times the one above, as the fit has not seen these histories.
    EXPECT_LT(meanLoss(heldOut, w), meanLoss(heldOut, kLearner) + 0.002);
    // The parameters the data pins down come back close.
    EXPECT_NEAR(w[20], kLearner[20], 0.1);
    // A first rating of 3 has weight 0.55 in simulate, more than the other three together, so the
    // initial stability for that rating rests on the most data.
    EXPECT_NEAR(w[2], kLearner[2], 1.5);
}

TEST(FsrsTraining, SameInputSameParameters)
{
    const auto items = simulate(3000, 5);
    const fsrs::Parameters first = fitted(items);
    EXPECT_EQ(fitted(items), first);
    // Without this check, a fit that simply handed back the defaults would pass the comparison
    // above.
    EXPECT_NE(first, fsrs::kDefaultParameters);
}

TEST(FsrsTraining, LittleHistoryStaysCloseToTheDefaults)
{
    // The last item is always finished, so 25 to 39 reviews are generated before unusable items
    // are dropped.
    auto items = simulate(25, 9);
    const fsrs::Parameters w = fitted(items);
    // Spreads of the parameters between learners; a couple of dozen reviews move none by more than one.
    constexpr std::array<double, 21> spread = {6.43, 9.66, 17.58, 27.85, 0.57, 0.28, 0.6,  0.12, 0.39, 0.18, 0.33,
                                               0.3,  0.09, 0.16,  0.57,  0.25, 1.03, 0.31, 0.32, 0.14, 0.27};
    for (std::size_t i = 0; i < fsrs::kParameterCount; ++i) {
        SCOPED_TRACE(i);
        // The limits differ widely by parameter: index 3 may move by almost 27.85, index 12 by
        // less than 0.09.
        EXPECT_LT(std::abs(w[i] - fsrs::kDefaultParameters[i]), spread[i]);
    }
}

TEST(FsrsTraining, WithoutShortTermTheSameDayTermsStayAtTheDefaults)
{
    const auto items = simulate(3000, 4);
    optimizer::TrainingOptions options;
    // The items still contain same-day reviews, so the three parameters must stay put despite data
    // that could move them.
    options.enableShortTerm = false;
    const fsrs::Parameters w = fitted(items, options);
    for (std::size_t i : {17u, 18u, 19u})
        EXPECT_EQ(w[i], fsrs::kDefaultParameters[i]) << i;
    // Shows that the fit did run and that the equalities above do not come from returning the
    // defaults unchanged.
    EXPECT_NE(w[0], fsrs::kDefaultParameters[0]);
}

TEST(FsrsTraining, RefusesItemsItCannotLearnFrom)
{
    struct Case {
        const char *name;
        std::vector<optimizer::TrainingItem> items;
        std::vector<std::size_t> positions;
    };
    // Reviews are written as {rating, deltaT}. In the second case the first item is usable, with a
    // gap of 3 days; the second item, with no gap above 0, is enough to have the whole set
    // refused. The last case gives two positions for one item.
    const Case cases[] = {
        {"no items", {}, {}},
        {"no positive interval", {{{3, 0}, {3, 3}}, {{3, 0}, {1, 0}}}, {0, 1}},
        {"rating 0", {{{3, 0}, {0, 3}}}, {0}},
        {"rating 5", {{{5, 0}, {3, 3}}}, {0}},
        {"positions of another length", {{{3, 0}, {3, 3}}}, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = optimizer::compute_parameters(c.items, c.positions);
        // Reading the error from a result that holds parameters would throw, so the test stops
        // here in that case.
        ASSERT_TRUE(std::holds_alternative<fsrs::FsrsError>(result));
        EXPECT_EQ(std::get<fsrs::FsrsError>(result), fsrs::FsrsError::InvalidInput);
    }
}

TEST(FsrsTraining, SeveralRelearningStepsLowerTheSameDayCeiling)
{
    const optimizer::ParameterBounds one = optimizer::training_bounds(fsrs::kDefaultParameters, true, 1);
    const optimizer::ParameterBounds three = optimizer::training_bounds(fsrs::kDefaultParameters, true, 3);
    // One step leaves the ceiling at exactly 2.0. With three steps it drops, and indices 17 and 18
    // share the lowered value.
    EXPECT_EQ(one.high[17], 2.0);
    EXPECT_LT(three.high[17], 2.0);
    EXPECT_EQ(three.high[17], three.high[18]);
    // The bound is the float 0.01f widened to double, which is not the same number as the double
    // 0.01, so the cast is needed for equality. With the short-term terms off, the floor falls to
    // 0.
    EXPECT_EQ(one.low[19], static_cast<double>(0.01f));
    EXPECT_EQ(optimizer::training_bounds(fsrs::kDefaultParameters, false, 1).low[19], 0.0);
}

} // namespace
