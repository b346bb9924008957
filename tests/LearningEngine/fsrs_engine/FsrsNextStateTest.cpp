// One rating's state must be bit for bit the entry next_states gives for it, refusals included, over stored
// states at and beyond their ranges and parameter sets at the edges of theirs.
#include "fsrs_engine/fsrs_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tavrel::engine::fsrs;

namespace {

// std::get throws std::bad_variant_access if build gave anything but a model, so a parameter set
// that is refused ends the test at once.
FsrsModel built(const std::vector<float> &parameters)
{
    return std::get<FsrsModel>(FsrsModel::build(parameters));
}

TEST(FsrsNextState, AgreesWithAllFourStates)
{
    std::vector<float> low(kParameterCount);
    std::vector<float> high(kParameterCount);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        low[i] = -1000.0f;   // clipped to each range's floor
        high[i] = 1000.0f;   // and to its ceiling
    }
    // The empty list, both clipped extremes, and shorter lists of 17 and 19 values. Every one of
    // them has to be accepted by build, or the test stops here before comparing anything.
    const std::vector<FsrsModel> models = {built({}), built(low), built(high),
                                           built(std::vector<float>(17, 0.5f)), built(std::vector<float>(19, 2.0f))};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::optional<MemoryState>> stored = {
        std::nullopt,           MemoryState{0.0f, 0.0f},   MemoryState{0.001f, 1.0f}, MemoryState{3.5f, 5.25f},
        MemoryState{36500.0f, 10.0f}, MemoryState{1e30f, -1e30f}, MemoryState{inf, 5.0f}, MemoryState{5.0f, -inf},
        MemoryState{nan, 5.0f}, MemoryState{5.0f, nan}};
    const std::uint32_t days[] = {0, 1, 7, 400, 4294967295u};
    const float retentions[] = {0.9f, 0.7f, 0.99f, 1.0f, 0.0f, 2.0f};

    // Five models, ten stored states, five day counts and six retentions make 1500 calls of
    // next_states, each held against up to four calls of next_state.
    for (const FsrsModel &model : models)
        for (const auto &state : stored)
            for (const std::uint32_t elapsed : days)
                for (const float retention : retentions) {
                    const auto all = model.next_states(state, retention, elapsed);
                    for (int rating = 1; rating <= 4; ++rating) {
                        const auto one = model.next_state(state, retention, elapsed, rating);
                        // This is an ASSERT because the std::get calls below throw when the two
                        // results hold different alternatives.
                        ASSERT_EQ(std::holds_alternative<FsrsError>(all), std::holds_alternative<FsrsError>(one));
                        if (const auto *error = std::get_if<FsrsError>(&all)) {
                            EXPECT_EQ(*error, std::get<FsrsError>(one));
                            // A refusal carries no states to compare, so the remaining checks
                            // apply only when both calls succeeded.
                            continue;
                        }
                        const NextStates &states = std::get<NextStates>(all);
                        const ItemState expected[] = {states.again, states.hard, states.good, states.easy};
                        const ItemState &got = std::get<ItemState>(one);
                        // Ratings count from 1 and the array from 0: rating 3 picks expected[2],
                        // the good state.
                        const ItemState &want = expected[rating - 1];
                        EXPECT_EQ(got.memory, want.memory);
                        // Intervals may be NaN for retentions outside (0, 1): compare their bits.
                        EXPECT_EQ(std::isnan(got.interval), std::isnan(want.interval));
                        // NaN does not equal itself, so comparing two NaN intervals would fail
                        // although they agree. The check above has already required both sides to
                        // be NaN or neither.
                        if (!std::isnan(want.interval)) {
                            EXPECT_EQ(got.interval, want.interval);
                        }
                    }
                }
}

} // namespace
