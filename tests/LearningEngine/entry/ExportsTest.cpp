// The C ABI as the application's bindings use it: buffers in and out, statuses, and aborts that leave the
// library usable.
#include "tavrel_learning_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The view points into the buffer's own memory and copies nothing, so a text that must outlive
// `release` has to be copied first. It spans `len` bytes, not `capacity`, and may contain NUL
// bytes.
std::string_view textOf(const EngineBuffer &buffer)
{
    return {reinterpret_cast<const char *>(buffer.data), static_cast<std::size_t>(buffer.len)};
}

// Requests go in through the library's own constructor, because the calls they are passed to take
// the memory over. The size is narrowed to int32_t, so a text has to stay below 2 GiB.
EngineBuffer bufferOf(std::string_view text)
{
    EngineCallStatus status{};
    EngineBuffer buffer = tavrel_learning_engine_buffer_from_bytes(
        EngineBytes{static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t *>(text.data())}, &status);
    EXPECT_EQ(status.code, 0);
    return buffer;
}

// The buffer is passed by value: afterwards the caller's copy still holds the old pointer and must
// be neither read nor released again.
void release(EngineBuffer buffer)
{
    EngineCallStatus status{};
    tavrel_learning_engine_buffer_free(buffer, &status);
    EXPECT_EQ(status.code, 0);
}

// The request buffer is not released here, because the call takes it over; only the response is
// the caller's to free. Status 0 is expected even for a malformed request, since such errors
// travel inside the JSON answer.
std::string execute(std::string_view request)
{
    EngineCallStatus status{};
    EngineBuffer response = tavrel_learning_engine_execute_learning_engine_json(bufferOf(request), &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_GE(response.capacity, response.len);
    // Copied before the release, as the view would dangle after it.
    std::string text(textOf(response));
    release(response);
    return text;
}

TEST(EngineExports, VersionContractAndChecksums)
{
    EngineCallStatus status{};
    EngineBuffer version = tavrel_learning_engine_learning_engine_version(&status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(textOf(version), "0.1.0");
    // Five bytes for five characters: the length counts no terminating NUL.
    EXPECT_EQ(version.len, 5u);
    release(version);

    EXPECT_EQ(tavrel_learning_engine_contract_version(), 30u);
    // Fixed per function, and distinct so that a swapped binding is caught.
    EXPECT_EQ(tavrel_learning_engine_checksum_execute_learning_engine_json(),
              tavrel_learning_engine_checksum_execute_learning_engine_json());
    EXPECT_NE(tavrel_learning_engine_checksum_execute_learning_engine_json(),
              tavrel_learning_engine_checksum_learning_engine_version());
}

TEST(EngineExports, ExecuteAnswersEnvelopesForAnyRequest)
{
    EXPECT_EQ(execute(""),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":null,"error":{"code":"invalidRequest","message":"invalid request: EOF while parsing a value at line 1 column 0"}})");
    EXPECT_EQ(execute("{}"),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":null,"error":{"code":"invalidRequest","message":"invalid request: missing field `operation` at line 1 column 2"}})");
    // Bytes that are not UTF-8, NUL included, are refused like any malformed text.
    EXPECT_NE(execute(std::string_view("{\"operation\":\"\xff\"}", 17)).find("invalid unicode code point"),
              std::string::npos);
    // The length 3 is given explicitly, since a view built from the literal alone would stop at
    // the NUL and hold just the brace.
    EXPECT_NE(execute(std::string_view("{\0}", 3)).find("key must be a string at line 1 column 2"), std::string::npos);
}

TEST(EngineExports, EmptyRequestBufferIsAnEmptyText)
{
    EngineCallStatus status{};
    EngineBuffer response =
        tavrel_learning_engine_execute_learning_engine_json(EngineBuffer{0, 0, nullptr}, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_NE(textOf(response).find("EOF while parsing a value at line 1 column 0"), std::string::npos);
    release(response);
}

TEST(EngineExports, MalformedArgumentsAbortWithTextAndLeaveTheLibraryUsable)
{
    // The malformed arguments point at this local byte, which the library did not allocate, so
    // they must be refused before anything is freed through them.
    uint8_t byte = 0;
    struct Case {
        const char *name;
        EngineCallStatus status{};
        EngineBuffer result{};
    };
    std::vector<Case> cases(4);
    cases[0].name = "length above capacity";
    cases[0].result =
        tavrel_learning_engine_execute_learning_engine_json(EngineBuffer{1, 2, &byte}, &cases[0].status);
    cases[1].name = "no data with a length";
    cases[1].result = tavrel_learning_engine_execute_learning_engine_json(EngineBuffer{4, 4, nullptr}, &cases[1].status);
    cases[2].name = "negative byte view";
    cases[2].result = tavrel_learning_engine_buffer_from_bytes(EngineBytes{-1, &byte}, &cases[2].status);
    cases[3].name = "byte view without data";
    cases[3].result = tavrel_learning_engine_buffer_from_bytes(EngineBytes{3, nullptr}, &cases[3].status);
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Status 2 marks an abort. Its text sits in `error_buf`, which the caller owns and
        // releases like an answer, while the returned buffer is all zero and needs no release.
        EXPECT_EQ(c.status.code, 2);
        EXPECT_FALSE(textOf(c.status.error_buf).empty());
        EXPECT_EQ(c.result.capacity, 0u);
        EXPECT_EQ(c.result.len, 0u);
        EXPECT_EQ(c.result.data, nullptr);
        release(c.status.error_buf);
    }
    // The expected prefix is exactly 19 characters long; getting it back shows that an ordinary
    // request is still answered after the four aborts.
    EXPECT_EQ(execute("{}").substr(0, 19), R"({"schemaVersion":1,)");
}

TEST(EngineExports, BufferOperations)
{
    EngineCallStatus status{};
    EngineBuffer zeroed = tavrel_learning_engine_buffer_alloc(16, &status);
    EXPECT_EQ(status.code, 0);
    ASSERT_EQ(zeroed.len, 16u);
    EXPECT_EQ(zeroed.capacity, 16u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(zeroed.data), 16), std::string(16, '\0'));
    zeroed.data[0] = 'x';

    // Reserving takes over `zeroed`, which must not be used or released afterwards. The 100 bytes
    // are asked for beyond the length, so the capacity has to reach 16 + 100 = 116 while the
    // length stays 16.
    EngineBuffer grown = tavrel_learning_engine_buffer_reserve(zeroed, 100, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(grown.len, 16u);
    EXPECT_GE(grown.capacity, 116u);
    EXPECT_EQ(grown.data[0], 'x');
    release(grown);

    EngineBuffer huge = tavrel_learning_engine_buffer_alloc(UINT64_MAX, &status);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(huge.data, nullptr);
    release(status.error_buf);

    // `status` still holds 2 from the refused allocation, so expecting 0 below also checks that a
    // success overwrites the code. A null pointer is accepted because the length is 0.
    EngineBuffer empty = tavrel_learning_engine_buffer_from_bytes(EngineBytes{0, nullptr}, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(empty.capacity, 0u);
    release(empty);
}

// Buffers released and made again in turn: each use sees only its own bytes, grows like any other buffer, and
// may be released on another thread than the one it came from.
TEST(EngineExports, ReleasedBuffersServeLaterCalls)
{
    release(bufferOf(std::string(1000, 'a')));
    EngineBuffer small = bufferOf("xyz");
    EXPECT_EQ(textOf(small), "xyz");
    EXPECT_GE(small.capacity, 3u);
    EngineCallStatus status{};
    EngineBuffer grown = tavrel_learning_engine_buffer_reserve(small, 3000, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_GE(grown.capacity, 3003u);
    EXPECT_EQ(textOf(grown), "xyz");
    release(grown);

    // Short and long answers in turn, against the answers given once alone.
    const std::string shortRequest = R"({"operation":"pomodoro"})";
    std::string longRequest = R"({"operation":"classifyStates","now":"2024-01-10T14:00:00Z","states":[)";
    for (int i = 0; i < 300; ++i)
        longRequest += std::string(i > 0 ? "," : "") + R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"payload":{}})";
    longRequest += "]}";
    const std::string shortAnswer = execute(shortRequest);
    const std::string longAnswer = execute(longRequest);
    ASSERT_GT(longAnswer.size(), 1024u);
    // The long request goes out at 0, 3, 6 and so on up to 18, so short answers follow long ones
    // and would show any bytes left over from them.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(execute(i % 3 == 0 ? longRequest : shortRequest), i % 3 == 0 ? longAnswer : shortAnswer);
    }

    std::vector<EngineBuffer> made;
    for (int i = 0; i < 8; ++i)
        made.push_back(bufferOf(std::string(static_cast<std::size_t>(10 + i), 'b')));
    // The thread is joined in the same statement, so `made` can be captured by reference and has
    // no buffer left to release once the test goes on.
    std::thread([&made] {
        for (const EngineBuffer &buffer : made)
            release(buffer);
        const EngineBuffer there = bufferOf("on another thread");
        EXPECT_EQ(textOf(there), "on another thread");
        release(there);
    }).join();
}

// A buffer made from bytes holds exactly them: its capacity and length are their count, whatever buffers
// were released before it (an answer's buffer, kept for the next answer, is not one of them).
TEST(EngineExports, BytesBecomeABufferOfExactlyTheirLength)
{
    release(bufferOf(std::string(1000, 'a')));
    (void)execute(R"({"operation":"pomodoro"})");
    for (const std::size_t size : {1u, 3u, 1023u, 1024u, 1025u, 4000u}) {
        SCOPED_TRACE(size);
        const std::string bytes(size, 'q');
        EngineBuffer buffer = bufferOf(bytes);
        EXPECT_EQ(buffer.len, size);
        EXPECT_EQ(buffer.capacity, size);
        EXPECT_EQ(textOf(buffer), bytes);
        release(buffer);
    }
}

TEST(EngineExports, ConcurrentCallsGiveTheSameAnswers)
{
    const std::string request = R"({"operation":"pomodoro","unknown":[1,2.5,"x"]})";
    const std::string expected = execute(request);
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element; the counters are read
    // after the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. The strings
        // are captured by reference and outlive the threads through the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                if (execute(request) != expected)
                    ++mismatches[static_cast<std::size_t>(t)];
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
