// The optimiser's differentiable model: the scheduler's values to the bit, and gradients that match the loss.
#include "fsrs_engine/fsrs_model.h"
#include "optimizer/differentiable_fsrs.h"
#include "optimizer/fsrs_training.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

namespace fsrs = tavrel::engine::fsrs;
namespace optimizer = tavrel::engine::optimizer;

// Parameter sets across the model's whole range, with the defaults first.
std::vector<fsrs::Parameters> parameterSets()
{
    // The set list ends up with 41 entries, the defaults plus 40 drawn ones, and the total checked
    // at the end of the bit test depends on that number. The fixed seed repeats the same generator
    // output on each run, so a failing set can be reproduced.
    std::vector<fsrs::Parameters> sets{fsrs::kDefaultParameters};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const optimizer::ParameterBounds bounds = optimizer::training_bounds(fsrs::kDefaultParameters, true, 1);
    for (int n = 0; n < 40; ++n) {
        fsrs::Parameters w{};
        for (std::size_t i = 0; i < fsrs::kParameterCount; ++i) {
            const auto low = static_cast<float>(bounds.low[i]);
            const auto high = static_cast<float>(bounds.high[i]);
            // Every fifth set sits on bounds, where the clamps decide.
            w[i] = n % 5 == 4 ? (unit(random) < 0.5f ? low : high) : low + (high - low) * unit(random);
        }
        sets.push_back(w);
    }
    return sets;
}

TEST(DifferentiableFsrs, SinglePrecisionValuesEqualTheSchedulersBitForBit)
{
    // Both implementations walk through the same random reviews, each continuing from its own
    // previous state. A difference in one step is therefore not reset but carried into the next
    // comparison.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> rating(1, 4);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<std::uint32_t> shortDays(1, 20);
    std::uniform_int_distribution<std::uint32_t> longDays(21, 5000);
    std::size_t compared = 0;
    for (const fsrs::Parameters &given : parameterSets()) {
        const auto built = fsrs::FsrsModel::build(given);
        ASSERT_TRUE(std::holds_alternative<fsrs::FsrsModel>(built));
        const fsrs::FsrsModel &model = std::get<fsrs::FsrsModel>(built);
        // The twin takes the parameters the built model holds, not the ones passed to build, so an
        // adjustment made while building would apply to both sides.
        const optimizer::DifferentiableFsrs<float> twin(model.parameters());
        for (int sequence = 0; sequence < 25; ++sequence) {
            const int first = rating(random);
            fsrs::MemoryState expected = model.initial_state(first);
            optimizer::MemoryTrace<float> actual = twin.initial(first);
            for (int k = 0; k < 30; ++k) {
                SCOPED_TRACE(::testing::Message() << "sequence " << sequence << " step " << k);
                // Bit patterns are stricter than float equality: 0.0f and -0.0f compare equal as
                // floats but differ here. The check comes before the step, so k = 0 covers the
                // initial states.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(actual.stability), std::bit_cast<std::uint32_t>(expected.stability));
                ASSERT_EQ(std::bit_cast<std::uint32_t>(actual.difficulty),
                          std::bit_cast<std::uint32_t>(expected.difficulty));
                const int roll = kind(random);
                // Of the ten possible rolls, 0 to 2 give a same-day review, 3 to 7 a gap of 1 to
                // 20 days, and 8 or 9 a gap of 21 to 5000 days.
                const float days = roll < 3 ? 0.0f : static_cast<float>(roll < 8 ? shortDays(random) : longDays(random));
                if (days > 0.0f) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(twin.recall(days, actual.stability).probability),
                              std::bit_cast<std::uint32_t>(model.retrievability(days, expected.stability)));
                }
                const int r = rating(random);
                // The model returns a new state, while the twin changes its argument in place. The
                // rating is drawn once beforehand so that both get the same review.
                expected = model.step(expected, r, days);
                twin.step(actual, r, days);
                ++compared;
            }
        }
    }
    // A full run makes 41 * 25 * 30 = 30750 comparisons. Losing a single parameter set leaves
    // exactly 30000, which already fails.
    EXPECT_GT(compared, 30000u);
}

// Review histories with same-day steps, lapses and long gaps.
std::vector<optimizer::TrainingItem> sampleItems(unsigned seed, std::size_t count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> rating(1, 4);
    std::uniform_int_distribution<std::uint32_t> days(0, 40);
    std::uniform_int_distribution<std::size_t> length(2, 12);
    std::vector<optimizer::TrainingItem> items;
    for (std::size_t n = 0; n < count; ++n) {
        optimizer::TrainingItem item{{rating(random), 0}};
        const std::size_t reviews = length(random);
        for (std::size_t k = 1; k < reviews; ++k) {
            const std::uint32_t d = days(random);
            // Draws of 0 to 7 become a same-day review and the rest shift down by 7, so 8 gives 1
            // day and 40 gives 33. About one review in five is same-day.
            item.push_back({rating(random), d < 8 ? 0 : d - 7});
        }
        // The closing 3-day review guarantees a positive interval even if the draws above were all
        // same-day. An item thus has 3 to 13 reviews.
        item.push_back({rating(random), 3});
        items.push_back(item);
    }
    return items;
}

TEST(DifferentiableFsrs, LossGradientMatchesCentralDifferences)
{
    const std::vector<optimizer::TrainingItem> items = sampleItems(3, 200);
    std::array<double, fsrs::kParameterCount> defaults{};
    for (std::size_t i = 0; i < fsrs::kParameterCount; ++i)
        defaults[i] = fsrs::kDefaultParameters[i];
    // A second point away from the defaults catches a gradient term that is right, or zero, at the
    // defaults alone.
    std::array<double, fsrs::kParameterCount> elsewhere = {0.9,  3.1,  6.0,  20.0, 5.0,  1.1,  1.7,
                                                           0.1,  1.4,  0.3,  1.2,  1.1,  0.15, 0.5,
                                                           2.0,  0.4,  2.5,  0.8,  0.3,  0.2,  0.35};
    for (const auto &point : {defaults, elsewhere}) {
        const optimizer::LossAndGradient exact = optimizer::training_log_loss(items, point);
        ASSERT_GT(exact.targets, 200u);
        for (std::size_t i = 0; i < fsrs::kParameterCount; ++i) {
            SCOPED_TRACE(::testing::Message() << "w" << i);
            // The step grows with the parameter: 20.0 is moved by 2e-5, while 0.1 is moved by
            // 1e-6. A much smaller step would drown the difference of two nearly equal losses in
            // rounding.
            const double h = 1e-6 * std::max(1.0, std::abs(point[i]));
            auto up = point;
            auto down = point;
            up[i] += h;
            down[i] -= h;
            const double numeric =
                (optimizer::training_log_loss(items, up).loss - optimizer::training_log_loss(items, down).loss) / (2 * h);
            // The tolerance is absolute for slopes up to 1 and relative above: a slope of 50 may
            // be off by 5e-4.
            EXPECT_NEAR(exact.gradient[i], numeric, 1e-5 * std::max(1.0, std::abs(numeric)));
        }
    }
}

} // namespace
