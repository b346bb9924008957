// The in-place field readers must give the record reader's values, bit for bit.
#include "entry/request_views.h"
#include "json/record.h"
#include "json/strict_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

namespace {

namespace json = tavrel::engine::json;
namespace views = tavrel::engine::views;

// Floats near the ends of the float range, subnormals, integers beyond 2^24, and decimals read quickly.
TEST(RequestViews, FloatFieldsNarrowAsTheRecordReaderDoes)
{
    // 16777217 is 2^24 + 1, halfway between two floats, so it shows how a tie is rounded; 7e-46
    // lies just under half the smallest subnormal.
    std::vector<std::string> texts = {"0", "1", "-1", "16777217", "-16777217", "18446744073709551615",
                                      "-9223372036854775808", "0.1", "-0.0", "7.500000", "0.9", "1e-46", "-1e-46",
                                      "1.4e-45", "7e-46", "3.4028234663852886e38", "3.4028235677973362e38",
                                      "3.4028235677973366e38", "3.5e38", "-3.5e38", "1e39", "1.7976931348623157e308"};
    // The fixed seed brings a failing text back on the next run.
    std::mt19937_64 random(8);
    for (int round = 0; round < 5000; ++round) {
        std::string text = random() % 4 == 0 ? "-" : "";
        text += std::to_string(random() % 100000) + "." + std::to_string(random() % 100000000);
        // Exponents run from -45 to 44, enough to pass both ends of the float range.
        if (random() % 3 == 0)
            text += "e" + std::to_string(static_cast<int>(random() % 90) - 45);
        texts.push_back(text);
    }
    for (const std::string &number : texts) {
        // The number ends once at the end of the input and twice before other bytes, which must be
        // neither read as digits nor consumed.
        for (const std::string &text : {number, number + ",", number + "]                "}) {
            SCOPED_TRACE(text);
            json::StrictReader inPlace(text);
            float read = 0.0f;
            ASSERT_TRUE(views::read_f32(inPlace, read));
            EXPECT_EQ(inPlace.offset(), number.size());
            json::StrictReader full(text);
            const float expected = json::detail::readF32(full.readNumberValue());
            // Comparing floats with == would let -0.0 pass for 0.0.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(expected));
        }
        // EXPECT does not stop the loop, so it ends here after the first number that fails.
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace
