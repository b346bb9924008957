/*
 * Runs the engine wrapper against the library that is really linked, from the binding check
 * through requests and replies to calls from several threads. The wrapper compares the library's
 * contract version and two checksums with the values it expects, and counts how often it has done
 * so. That count belongs to the whole process, so each test that reads it first calls the engine
 * itself and then expects exactly 1, whether it runs alone or after the others.
 */
#include "LearningEngineNative.h"

#include "tavrel_learning_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tavrel;
namespace native = tavrel::LearningEngineNative;

namespace {

TEST(LearningEngineNative, ChecksOnceAndReachesTheEngine)
{
    EXPECT_EQ(native::engineVersion(), "0.1.0");
    EXPECT_EQ(native::engineVersion(), "0.1.0");
    // The reply is compared as one whole text, so key order and spacing count too. A state with an
    // empty payload is classified as "new".
    const std::string reply = native::invoke(
        R"({"operation":"classifyState","state":{"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}},"now":"2024-01-01T00:00:00Z"})");
    EXPECT_EQ(reply, R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"status":"new"},"error":null})");
    EXPECT_EQ(native::bindingCheckCount(), 1);
}

TEST(LearningEngineNative, TheLinkedLibraryMatchesTheExpectedContract)
{
    // These values come straight from the library, so this fails when the library and the
    // wrapper's expected numbers drift apart.
    EXPECT_EQ(native::checkBindings(tavrel_learning_engine_contract_version(),
                                    tavrel_learning_engine_checksum_execute_learning_engine_json(),
                                    tavrel_learning_engine_checksum_learning_engine_version()),
              native::BindingCheckResult::ok);
}

TEST(LearningEngineNative, MismatchesAreFoundInOrder)
{
    // The expected checksums are asked for, not written out, so the cases below stay wrong by one
    // whatever their values are.
    const auto execute = native::expectedExecuteChecksum();
    const auto version = native::expectedVersionChecksum();
    struct Case {
        std::uint32_t contract;
        std::uint16_t execute;
        std::uint16_t version;
        native::BindingCheckResult expected;
    };
    // The contract version is compared first: 31 with a wrong checksum still reports the contract.
    // The casts bring the int results back to 16 bits, and even a wrapped sum differs from the
    // original.
    const Case cases[] = {
        {29, execute, version, native::BindingCheckResult::contractVersionMismatch},
        {31, static_cast<std::uint16_t>(execute + 1), version, native::BindingCheckResult::contractVersionMismatch},
        {30, static_cast<std::uint16_t>(execute + 1), version, native::BindingCheckResult::apiChecksumMismatch},
        {30, execute, static_cast<std::uint16_t>(version ^ 1), native::BindingCheckResult::apiChecksumMismatch},
        {30, execute, version, native::BindingCheckResult::ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contract);
        EXPECT_EQ(native::checkBindings(c.contract, c.execute, c.version), c.expected);
    }
    EXPECT_NE(native::bindingCheckFailureMessage(native::BindingCheckResult::contractVersionMismatch)
                  .find("rebuild"),
              std::string::npos);
    EXPECT_NE(native::bindingCheckFailureMessage(native::BindingCheckResult::apiChecksumMismatch).find("checksum"),
              std::string::npos);
}

TEST(LearningEngineNative, OversizedRequestIsATypedErrorNotAStop)
{
    // Only the length is passed, so the limit is tested without a huge request. 2147483647 is the
    // largest signed 32-bit value and still passes; one more must throw.
    EXPECT_EQ(native::checkedRequestLength(0), 0);
    EXPECT_EQ(native::checkedRequestLength(2147483647u), 2147483647);
    try {
        (void)native::checkedRequestLength(2147483648u);
        FAIL() << "no error";
    } catch (const EngineBindingError &error) {
        EXPECT_EQ(error.kind(), EngineBindingError::Kind::requestTooLarge);
    }
}

TEST(LearningEngineNative, EmptyAndMalformedRequestsComeBackAsEnvelopes)
{
    // Empty text still reaches the engine's parser, whose message comes back inside the reply
    // instead of as an exception.
    const std::string empty = native::invoke("");
    EXPECT_NE(empty.find("EOF while parsing a value at line 1 column 0"), std::string::npos) << empty;
    // Invalid UTF-8 inside a request never stops anything: the engine answers with its own error.
    const std::string broken = native::invoke("{\"operation\":\"\xC3\x28\"}");
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // error's own text open.
    EXPECT_EQ(broken.rfind(R"({"schemaVersion":1,"engineVersion":"0.1.0","result":null,"error":)", 0), 0u);
}

TEST(LearningEngineNative, MalformedReplyBytesBecomeReplacementCharacters)
{
    // The bytes are passed with their length, and a valid sequence must come through unchanged.
    // The surrogate's three bytes become three replacements, while the cut-off sequence becomes
    // one.
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\x80z", "a\xEF\xBF\xBDz"},                         // unpaired continuation byte
        {"\xC3\xA9", "\xC3\xA9"},                             // é stays
        {"\xE2\x82", "\xEF\xBF\xBD"},                         // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate is not UTF-8
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},           // four-byte emoji stays
        {"\xFF", "\xEF\xBF\xBD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(native::repairedUTF8(reinterpret_cast<const std::uint8_t *>(c.bytes.data()), c.bytes.size()),
                  c.text);
    }
}

TEST(LearningEngineNative, CallsFromSeveralThreadsAnswerAlike)
{
    const std::string request = R"({"operation":"pomodoro","command":"project","now":"2024-01-01T00:00:00Z"})";
    // The request carries its own time, so the same answer can be expected from every later call.
    const std::string expected = native::invoke(request);
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so the increments need no lock, and the expectations run
    // on the main thread after the joins.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (native::invoke(request) != expected)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
    EXPECT_EQ(native::bindingCheckCount(), 1);
}

} // namespace
