/*
 * Checks the FSRS memory model against pinned values, its own formulas and a file of reference
 * review sequences. Most tests build a model from a parameter list, pass it a memory state, a
 * retention and the days elapsed, and look at the outcome for the four ratings. The two helpers
 * unwrap the variant results and throw on an error, so tests that expect a refusal call the model
 * directly instead. Many floats are compared exactly, so even a reordered operation in the model
 * can fail a test.
 */
#include "fsrs_engine/fsrs_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tavrel::engine::fsrs;

namespace {

// An empty list, the default here, stands for the default parameters. A refused list throws, which
// GoogleTest reports as a failure of the running test.
FsrsModel model(std::vector<float> parameters = {})
{
    auto built = FsrsModel::build(parameters);
    if (!std::holds_alternative<FsrsModel>(built))
        throw std::runtime_error("model refused");
    return std::get<FsrsModel>(built);
}

// Passing std::nullopt as the current state means a card without any review yet; days is the time
// since the last review.
NextStates states(const FsrsModel &m, std::optional<MemoryState> current, float retention, std::uint32_t days)
{
    auto result = m.next_states(current, retention, days);
    if (!std::holds_alternative<NextStates>(result))
        throw std::runtime_error("next states refused");
    return std::get<NextStates>(result);
}

// Distance in units in the last place between two floats of the same sign.
std::int64_t ulpDistance(float a, float b)
{
    std::int32_t ia = 0, ib = 0;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    // Float bits are sign and magnitude, so negative patterns run backwards as integers. The
    // subtraction puts them in numeric order: -0.0 has the bits of the minimum and becomes 0, like
    // 0.0, and the next float below becomes -1.
    if (ia < 0)
        ia = std::numeric_limits<std::int32_t>::min() - ia;
    if (ib < 0)
        ib = std::numeric_limits<std::int32_t>::min() - ib;
    // Widened first, because the difference of two 32-bit values can overflow 32 bits.
    return std::llabs(std::int64_t{ia} - std::int64_t{ib});
}

} // namespace

TEST(FsrsModel, FirstReviewTakesTheInitialStateOfEachRating)
{
    const NextStates next = states(model(), std::nullopt, 0.9f, 0);
    EXPECT_EQ(next.again.memory, (MemoryState{0.212f, 6.4133f}));
    EXPECT_EQ(next.hard.memory, (MemoryState{1.2931f, 5.112170696258545f}));
    EXPECT_EQ(next.good.memory, (MemoryState{2.3065f, 2.1181039810180664f}));
    // Initial difficulty falls exponentially with the rating: 6.4133 + 1 - e^(0.8334 * 2) is about
    // 2.118 for good. For easy the factor is 3 and the result about -4.77, which is raised to the
    // floor of 1.
    EXPECT_EQ(next.easy.memory, (MemoryState{8.2956f, 1.0f}));
    // At the retention the forgetting curve is anchored on, the interval is the stability itself.
    EXPECT_EQ(next.good.interval, 2.30649995803833f);
}

TEST(FsrsModel, LaterReviewsFollowTheReferenceValues)
{
    const FsrsModel m = model();
    const NextStates after = states(m, MemoryState{3.0f, 5.0f}, 0.9f, 10);
    EXPECT_EQ(after.again.memory, (MemoryState{0.8223962783813477f, 8.34176254272461f}));
    EXPECT_EQ(after.hard.memory, (MemoryState{13.142904281616211f, 6.6659955978393555f}));
    // Good leaves difficulty almost alone. Only a pull of one thousandth toward the unclamped
    // initial difficulty of easy remains: 5 + 0.001 * (-4.77 - 5) is about 4.990.
    EXPECT_EQ(after.good.memory, (MemoryState{19.86548614501953f, 4.990228176116943f}));
    EXPECT_EQ(after.easy.memory, (MemoryState{34.58736801147461f, 3.3144614696502686f}));

    // Same day: only again may lower stability.
    const NextStates sameDay = states(m, MemoryState{3.0f, 5.0f}, 0.9f, 0);
    EXPECT_EQ(sameDay.again.memory.stability, 0.9908417463302612f);
    // For hard and good the same-day growth factor is held at 1 or more, so the stability comes
    // back as exactly 3.
    EXPECT_EQ(sameDay.hard.memory.stability, 3.0f);
    EXPECT_EQ(sameDay.good.memory.stability, 3.0f);
    EXPECT_EQ(sameDay.easy.memory.stability, 5.044505596160889f);

    // Stored figures outside the model's ranges are clamped before use.
    const NextStates clamped = states(m, MemoryState{50000.0f, 12.0f}, 0.9f, 3);
    EXPECT_EQ(clamped.again.memory, (MemoryState{19.097787857055664f, 9.985228538513184f}));
    EXPECT_EQ(clamped.good.memory.stability, 36500.0f);
    const NextStates tiny = states(m, MemoryState{0.0001f, 0.5f}, 0.9f, 3);
    EXPECT_EQ(tiny.again.memory, (MemoryState{0.001f, 7.026989459991455f}));
}

TEST(FsrsModel, IntervalIsUnroundedAndUnclampedForTheRetentionAsked)
{
    const FsrsModel m = model();
    const NextStates next = states(m, MemoryState{5.0f, 5.0f}, 0.8f, 3);
    EXPECT_EQ(next.good.interval, 44.449607849121094f);
    // A retention above 1 is not refused: 1.5 raised to the negative power 1 / decay is below 1,
    // so subtracting 1 turns the interval negative. Retention 0 raised to that power is infinite.
    EXPECT_EQ(states(m, MemoryState{5.0f, 5.0f}, 1.5f, 3).good.interval, -12.687402725219727f);
    EXPECT_TRUE(std::isinf(m.interval(5.0f, 0.0f)));
}

TEST(FsrsModel, IntervalFollowsEachCallsRetentionAndModel)
{
    // Calls alternate retentions and decays, as mixed decks do: each interval is the formula's own value.
    const FsrsModel standard = model();
    // The first 19 defaults form a list without a decay of its own, which is filled in as 0.5. The
    // two models therefore give different intervals for the same stability and retention.
    const FsrsModel fsrs5 = model(std::vector<float>(kDefaultParameters.begin(), kDefaultParameters.begin() + 19));
    const auto expected = [](const FsrsModel &m, float stability, float retention) {
        // Parameter 20 holds the decay as a positive number, while the formula needs it negative.
        // The comparison is exact, so the order of the float operations here matters.
        const float decay = -m.parameters()[20];
        return stability / forgetting_factor(decay) * (std::pow(retention, 1.0f / decay) - 1.0f);
    };
    struct Call {
        const FsrsModel *model;
        float retention;
    };
    // The order covers a new retention on the same model, a new model at the same retention, and a
    // plain repeat. A value carried over from the previous call with only one of the two checked
    // would give a wrong interval.
    const std::vector<Call> calls = {{&standard, 0.9f}, {&standard, 0.8f}, {&fsrs5, 0.8f}, {&fsrs5, 0.8f},
                                     {&standard, 0.8f}, {&standard, 0.9f}, {&standard, 0.97f}, {&fsrs5, 0.9f}};
    for (const Call &call : calls) {
        SCOPED_TRACE(call.retention);
        EXPECT_EQ(call.model->interval(7.5f, call.retention), expected(*call.model, 7.5f, call.retention));
    }
    // NaN is unequal even to itself, hence isnan. The ordinary call after it must not be affected
    // by the NaN call.
    EXPECT_TRUE(std::isnan(standard.interval(7.5f, std::nanf(""))));
    EXPECT_EQ(standard.interval(7.5f, 0.9f), expected(standard, 7.5f, 0.9f));
}

TEST(FsrsModel, RetrievabilityFollowsTheTrainableDecay)
{
    EXPECT_NEAR(forgetting_factor(-0.1542f), 0.9803468f, 1e-6f);
    const FsrsModel m = model();
    // The arguments are days elapsed, then stability. When they are equal the result is 0.9,
    // because the factor is 0.9^(1 / decay) - 1 and the curve is (1 + factor * days /
    // stability)^decay.
    EXPECT_NEAR(m.retrievability(21.0f, 21.0f), 0.9f, 1e-6f);
    EXPECT_EQ(m.retrievability(0.0f, 7.0f), 1.0f);
    EXPECT_NEAR(m.retrievability(30.0f, 2.0f), 0.654f, 1e-3f);
    // A steeper decay forgets faster beyond the stability.
    const FsrsModel fsrs5 = model(std::vector<float>(kDefaultParameters.begin(), kDefaultParameters.begin() + 19));
    // At 100 days on a stability of 10, decay 0.5 leaves about 0.547 and the default decay about
    // 0.693.
    EXPECT_LT(fsrs5.retrievability(100.0f, 10.0f), m.retrievability(100.0f, 10.0f));
}

TEST(FsrsModel, ConvertsEarlierParameterSets)
{
    const std::vector<float> fsrs45 = {0.4f,  0.6f, 2.4f,  5.8f, 4.93f, 0.94f, 0.86f, 0.01f, 1.49f,
                                       0.14f, 0.94f, 2.18f, 0.05f, 0.34f, 1.26f, 0.29f, 2.61f};
    const auto filled = fill_parameters(fsrs45);
    ASSERT_TRUE(std::holds_alternative<Parameters>(filled));
    // Three of the 17 values are converted: 4.93 + 2 * 0.94 = 6.81, ln(3 * 0.94 + 1) / 3 =
    // 0.44675, and 0.86 + 0.5 = 1.36. The others are kept, then three zeros and the decay 0.5 are
    // appended.
    const Parameters expected = {0.4f,  0.6f,  2.4f,  5.8f, 6.81f, 0.44675013f, 1.36f, 0.01f, 1.49f, 0.14f, 0.94f,
                                 2.18f, 0.05f, 0.34f, 1.26f, 0.29f, 2.61f,       0.0f,  0.0f,  0.0f,  0.5f};
    EXPECT_EQ(std::get<Parameters>(filled), expected);

    const std::vector<float> fsrs5(kDefaultParameters.begin(), kDefaultParameters.begin() + 19);
    // A list of 19 only gains its last two values, a zero and the decay.
    const Parameters fsrs5Filled = std::get<Parameters>(fill_parameters(fsrs5));
    EXPECT_EQ(fsrs5Filled[19], 0.0f);
    EXPECT_EQ(fsrs5Filled[20], 0.5f);
    EXPECT_EQ(std::get<Parameters>(fill_parameters({})), kDefaultParameters);
}

TEST(FsrsModel, RefusesParameterListsItCannotUse)
{
    std::vector<float> withNan(kDefaultParameters.begin(), kDefaultParameters.end());
    withNan[20] = std::nanf("");
    std::vector<float> withInfinity(kDefaultParameters.begin(), kDefaultParameters.end());
    withInfinity[3] = INFINITY;
    // Lengths 0, 17, 19 and 21 are accepted elsewhere in these tests, so the lengths here sit just
    // beside them. The last two lists have a valid length and fail on a single non-finite value.
    const std::vector<std::vector<float>> refused = {
        std::vector<float>(1, 1.0f), std::vector<float>(16, 1.0f), std::vector<float>(18, 1.0f),
        std::vector<float>(20, 1.0f), std::vector<float>(22, 1.0f), withNan, withInfinity,
    };
    for (const auto &parameters : refused) {
        SCOPED_TRACE(parameters.size());
        const auto built = FsrsModel::build(parameters);
        ASSERT_TRUE(std::holds_alternative<FsrsError>(built));
        EXPECT_EQ(map_fsrs_error(std::get<FsrsError>(built)), "InvalidParameters");
    }
}

TEST(FsrsModel, ModelsBuiltOneAfterAnotherFollowTheirOwnParameters)
{
    // Lists that differ in one bit, in the sign of a zero, or only in their length (a shorter list sharing the
    // longer one's start): each build, in any order and again, gives the model of exactly its own list.
    std::vector<float> defaults(kDefaultParameters.begin(), kDefaultParameters.end());
    std::vector<float> nudged = defaults;
    nudged[9] = std::nextafter(nudged[9], 1.0f);
    std::vector<float> negativeZero = defaults;
    // Slot 17 is zeroed before the copy is taken, and only then negated in one list, so the two
    // lists differ in nothing but a sign bit.
    negativeZero[17] = 0.0f;
    std::vector<float> positiveZero = negativeZero;
    negativeZero[17] = -0.0f;
    const std::vector<float> fsrs5(defaults.begin(), defaults.begin() + 19);
    const std::vector<float> fsrs45(defaults.begin(), defaults.begin() + 17);
    const std::vector<std::vector<float>> lists = {defaults, nudged, positiveZero, negativeZero, fsrs5, fsrs45, {}};

    // Compared as bits, since == on floats would treat the two zero lists as the same.
    const auto bitsOf = [](const Parameters &parameters) {
        std::vector<std::uint32_t> bits;
        for (const float value : parameters)
            bits.push_back(std::bit_cast<std::uint32_t>(value));
        return bits;
    };
    const auto expectOwnModel = [&](const std::vector<float> &list) {
        SCOPED_TRACE(list.size());
        const FsrsModel built = model(list);
        EXPECT_EQ(bitsOf(built.parameters()), bitsOf(clip_parameters(std::get<Parameters>(fill_parameters(list)))));
        // A model built on a fresh thread, where nothing was built before.
        std::optional<NextStates> fresh;
        // The list has already been built on the test thread, where a refusal is caught and
        // reported; an exception leaving this thread's function would end the process.
        std::thread([&] { fresh = states(model(list), MemoryState{4.0f, 6.0f}, 0.85f, 3); }).join();
        EXPECT_EQ(states(built, MemoryState{4.0f, 6.0f}, 0.85f, 3), *fresh);
    };
    // Going forward and then backward gives the lists different predecessors, and builds the last
    // one twice in a row. Between the rounds, the refused list falls between two builds of the
    // defaults.
    for (int round = 0; round < 2; ++round) {
        for (const auto &list : lists)
            expectOwnModel(list);
        for (auto list = lists.rbegin(); list != lists.rend(); ++list)
            expectOwnModel(*list);
        // A refused list in between leaves nothing behind.
        EXPECT_TRUE(std::holds_alternative<FsrsError>(FsrsModel::build(std::vector<float>(20, 1.0f))));
    }
}

TEST(FsrsModel, ClipsParametersIntoTheModelsRanges)
{
    std::vector<float> wild(kDefaultParameters.begin(), kDefaultParameters.end());
    wild[2] = 200.0f;     // initial stability of good, at most 100
    wild[4] = 12.0f;      // initial difficulty, at most 10
    wild[20] = 0.01f;     // decay, at least 0.1
    const FsrsModel m = model(wild);
    EXPECT_EQ(m.parameters()[2], 100.0f);
    EXPECT_EQ(m.parameters()[4], 10.0f);
    EXPECT_EQ(m.parameters()[20], 0.1f);
    const NextStates next = states(m, std::nullopt, 0.9f, 0);
    // Clipping the initial difficulty to 10 raises the result for good by 10 - 6.4133 = 3.5867,
    // from 2.1181 to 5.7048.
    EXPECT_EQ(next.good.memory, (MemoryState{100.0f, 5.704803943634033f}));
}

TEST(FsrsModel, NonFiniteMemoryStateIsInvalidInput)
{
    const FsrsModel m = model();
    // Called directly because states() would throw on the error. NaN has no place in an ordering,
    // so clamping cannot bring it into range as it does infinity.
    const auto result = m.next_states(MemoryState{std::nanf(""), 5.0f}, 0.9f, 3);
    ASSERT_TRUE(std::holds_alternative<FsrsError>(result));
    EXPECT_EQ(map_fsrs_error(std::get<FsrsError>(result)), "InvalidInput");
    // Infinite stability is clamped to the ceiling like any stored value beyond it.
    EXPECT_EQ(states(m, MemoryState{INFINITY, 5.0f}, 0.9f, 3).good.memory.stability, 36500.0f);
}

TEST(FsrsModel, ErrorNamesAreTheImplementationsOwn)
{
    // In this file only InvalidParameters and InvalidInput also come out of a real refusal; the
    // other names are checked here alone.
    EXPECT_EQ(map_fsrs_error(FsrsError::NotEnoughData), "NotEnoughData");
    EXPECT_EQ(map_fsrs_error(FsrsError::Interrupted), "Interrupted");
    EXPECT_EQ(map_fsrs_error(FsrsError::InvalidParameters), "InvalidParameters");
    EXPECT_EQ(map_fsrs_error(FsrsError::OptimalNotFound), "OptimalNotFound");
    EXPECT_EQ(map_fsrs_error(FsrsError::InvalidInput), "InvalidInput");
    EXPECT_EQ(map_fsrs_error(FsrsError::InvalidDeckSize), "InvalidDeckSize");
}

// Review sequences replayed through the single-precision reference implementation (see
// bench/crosscheck/generate_fsrs_expected.mjs): every stability, difficulty and interval must agree
// within one unit in the last place.
TEST(FsrsModel, AgreesWithTheReferenceImplementationOnReviewSequences)
{
    // The path is taken from this source file, so the working directory does not matter, but the
    // source tree must be present when the test runs.
    std::ifstream file(std::filesystem::path(__FILE__).parent_path() / "data" / "fsrs_reference_sequences.txt");
    ASSERT_TRUE(file.is_open());
    // Model, memory and retention carry over from line to line: a "sequence" line sets them and
    // the "step" lines after it replay reviews on them.
    std::optional<FsrsModel> current;
    std::optional<MemoryState> memory;
    float retention = 0.9f;
    int sequences = 0, steps = 0, inexact = 0;
    std::int64_t worst = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "sequence") {
            // The line goes on with the parameter count, that many values, a label that is read
            // but not checked, and the retention.
            std::size_t count = 0;
            in >> count;
            std::vector<float> parameters(count);
            for (float &w : parameters) {
                double value = 0;
                in >> value;
                w = static_cast<float>(value);
            }
            double dr = 0;
            in >> word >> dr;
            retention = static_cast<float>(dr);
            current = model(parameters);
            // A new sequence starts with a card that has no memory state.
            memory.reset();
            ++sequences;
            continue;
        }
        ASSERT_EQ(word, "step");
        ASSERT_TRUE(current.has_value());
        int rating = 0;
        std::uint32_t elapsed = 0;
        in >> rating >> elapsed;
        SCOPED_TRACE(line);
        const NextStates next = states(*current, memory, retention, elapsed);
        // The order must match both the ratings 1 to 4 and the order of the stability, difficulty
        // and interval triples on the line.
        const ItemState *items[] = {&next.again, &next.hard, &next.good, &next.easy};
        for (const ItemState *item : items) {
            double s = 0, d = 0, i = 0;
            in >> s >> d >> i;
            for (auto [ours, theirs] : {std::pair{item->memory.stability, s}, std::pair{item->memory.difficulty, d},
                                        std::pair{item->interval, i}}) {
                // The reference value is narrowed to float first, so the distance is counted in
                // float steps.
                const std::int64_t distance = ulpDistance(ours, static_cast<float>(theirs));
                EXPECT_LE(distance, 1) << ours << " vs " << theirs;
                worst = std::max(worst, distance);
                inexact += distance != 0;
            }
        }
        // The next step starts from the state computed here, not from the reference's, so small
        // errors can build up over a sequence and must still stay within the limit. Rating 3, for
        // example, picks index 1 less, the good item.
        memory = items[rating - 1]->memory;
        ++steps;
    }
    // Without this, an empty or cut-off data file would pass with little or nothing compared.
    EXPECT_GE(sequences, 50);
    std::cout << "[ reference ] " << sequences << " sequences, " << steps << " steps, " << inexact
              << " values off by one ulp, worst " << worst << " ulp\n";
}
