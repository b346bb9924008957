// The engine's answers to a fixed set of requests, kept in data/golden_answers.txt: plain schedule, classify,
// plan and fold requests, and a few thousand variants of them with numbers, texts and white space changed, the
// text cut short or bytes dropped in, so that error texts and their positions are pinned as well. Every answer
// must stay byte for byte what the file holds, through the entry, the reusing entry and the full reader alike.
//
// After a change that is meant to alter answers, write the file anew with TAVREL_WRITE_GOLDEN_ANSWERS=1 set and
// read the difference.
#include "entry/dispatcher.h"
#include "entry/engine_entry.h"
#include "model/envelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace engine = tavrel::engine;

// A bare member without braces, to be spliced into a larger object. The same text serves states,
// plans and the fold's initial states.
const std::string kFsrs = R"("scheduler":{"algorithmID":"fsrs","algorithmVersion":6})";
const std::string kSm2 = R"("scheduler":{"algorithmID":"sm2","algorithmVersion":1})";

// Both arguments are raw JSON. `lastReviewedAt` carries its own quotation marks so that a caller
// can pass `null` for a card that was never reviewed.
std::string fsrsState(const std::string &payload, const std::string &lastReviewedAt = R"("2024-01-01T14:00:00Z")")
{
    return R"({"schemaVersion":1,)" + kFsrs + R"(,"dueAt":"2024-01-10T14:00:00Z","lastReviewedAt":)" + lastReviewedAt +
           R"(,"payload":)" + payload + "}";
}

std::string sm2State(const std::string &payload, const std::string &lastReviewedAt = R"("2024-01-03T14:00:00Z")")
{
    return R"({"schemaVersion":1,)" + kSm2 + R"(,"dueAt":"2024-01-10T14:00:00Z","lastReviewedAt":)" + lastReviewedAt +
           R"(,"payload":)" + payload + "}";
}

// `rating` is put between quotation marks here, while `rest` is appended as it stands just before
// the closing brace, so a non-empty `rest` must begin with a comma.
std::string schedule(const std::string &state, const std::string &rating, const std::string &rest = "")
{
    return R"({"operation":"schedule","state":)" + state + R"(,"rating":")" + rating +
           R"(","reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Europe/Berlin")" + rest + "}";
}

// 21 numbers, the same count as in the lists that the in-place tests expect to be accepted.
const std::string kParameters = R"([0.212,1.2931,2.3065,8.2956,6.4133,0.8334,3.0194,0.001,1.8722,0.1666,0.796,1.4835,)"
                                R"(0.0614,0.2629,1.6483,0.6014,1.8729,0.5425,0.0912,0.0658,0.1542])";

const std::string kFsrsPayload = R"({"stability":12.5,"difficulty":6.25,"repetitions":4,"lapses":1,"desiredRetention":0.9})";
const std::string kSm2Payload = R"({"repetitions":2,"intervalDays":6,"easeFactor":2.5,"lapses":0})";

// The order of this list matters as much as its contents. A request's index is written into the
// golden file, and all bases draw from one random sequence, so adding, removing or editing a base
// shifts the variants of those after it and calls for writing the file anew.
std::vector<std::string> baseRequests()
{
    std::vector<std::string> requests = {
        schedule(fsrsState(kFsrsPayload), "good"),
        schedule(fsrsState(kFsrsPayload), "again", R"(,"desiredRetention":0.85,"fsrsParameters":)" + kParameters),
        schedule(fsrsState(R"({"stability":3,"difficulty":5,"repetitions":1,"lapses":0,"desiredRetention":0.9})"), "hard"),
        schedule(fsrsState(R"({"stability":1.234567e1,"difficulty":-0.5,"repetitions":2,"lapses":0})"), "easy"),
        schedule(fsrsState("{}", "null"), "good"),
        schedule(fsrsState(R"({"stability":null,"difficulty":null,"repetitions":0,"lapses":0,"desiredRetention":0.9})", "null"),
                 "easy", R"(,"schemaVersion":1)"),
        R"({"desiredRetention":0.9,"fsrsParameters":[],"operation":"schedule","rating":"hard",)"
        R"("reviewedAt":"2024-03-31T01:30:00+01:00","schemaVersion":1,"state":)" + fsrsState(kFsrsPayload) +
            R"(,"timezoneID":"Europe/Berlin"})",
        schedule(sm2State(kSm2Payload), "good"),
        schedule(sm2State(kSm2Payload), "again"),
        schedule(sm2State(R"({"repetitions":0,"intervalDays":0,"easeFactor":1.3,"lapses":3})", "null"), "easy"),
        schedule(sm2State(R"({"easeFactor":2.36,"intervalDays":15,"lapses":1,"repetitions":5})"), "hard"),
        R"({"operation":"classifyState","now":"2024-01-10T14:00:00Z","state":)" + fsrsState(kFsrsPayload) + "}",
        R"({"operation":"classifyState","now":"2024-01-10T14:00:00Z","desiredRetention":0.95,"state":)" +
            sm2State(kSm2Payload) + "}",
        R"({"operation":"classifyStates","now":"2024-01-10T14:00:00Z","desiredRetention":0.9,"states":[)" +
            fsrsState(kFsrsPayload) + "," + sm2State(kSm2Payload) + "," + fsrsState("{}", "null") + "," +
            fsrsState(R"({"stability":0.5,"difficulty":9,"repetitions":1,"lapses":2,"intervalDays":3})",
                      R"("2023-11-01T00:00:00Z")") +
            "]}",
        R"({"now":"2024-02-10T14:00:00Z","fsrsParameters":)" + kParameters +
            R"(,"operation":"classifyStates","states":[)" + fsrsState(kFsrsPayload) + "]}",
        R"({"operation":"classifyStates","states":[)" + sm2State(kSm2Payload) +
            R"(],"now":"2024-03-10T14:00:00Z","desiredRetention":0.99})",
        R"({"operation":"planStudyPlanDay","plan":{"schemaVersion":1,"examDate":"2024-06-30T10:00:00Z",)"
        R"("timezoneID":"UTC","maximumNewCardsPerDay":2,"maximumReviewsPerDay":10,)" + kSm2 + R"(},"cards":[)"
        R"({"memoryUnitID":"a","isNew":false,"state":)" + sm2State(kSm2Payload) + R"(},)"
        R"({"memoryUnitID":"b","isNew":true,"state":{)" + kFsrs + R"(,"payload":{}}},)"
        R"({"memoryUnitID":"c","isNew":false,"state":)" + fsrsState(kFsrsPayload) + R"(}],)"
        R"("capacities":[],"now":"2024-06-01T10:00:00Z"})",
        R"({"operation":"planSession","now":"2025-03-10T12:00:00Z","plan":{"id":"abc","deckID":"d",)"
        R"("profile":"practice","selection":{"kind":"all"},"feedbackPolicy":"immediate",)"
        R"("schedulingPolicy":"practiceOnly","completionPolicy":{"kind":"questionCount","count":1}},)"
        R"("candidates":[{"memoryUnitID":"m","cardID":"c","isNew":true,"category":"x"},)"
        R"({"memoryUnitID":"n","cardID":"c2","isNew":true,"category":"x","dueAt":null}]})",
    };
    // A fold over three reviews, the second in another zone, the last with a policy change before it.
    std::string events;
    // The second time is 07:00 in UTC, so the three reviews are in rising order although their
    // offsets differ.
    const char *const occurred[] = {"2024-01-01T10:00:00Z", "2024-01-05T09:00:00+02:00", "2024-01-20T10:00:00Z"};
    for (int i = 0; i < 3; ++i) {
        // The fixed part has 24 characters and the padded number 12, so the id takes 36 characters
        // and a terminator, which fits into 40. The ids end in 1 to 3 while `deviceSeq` runs from
        // 0 to 2.
        char id[40];
        std::snprintf(id, sizeof id, "e0000000-0000-0000-0000-%012d", i + 1);
        events += std::string(i > 0 ? "," : "") + R"({"eventId":")" + id +
                  R"(","kind":"reviewEvent","deviceInstallationId":"d0000000-0000-0000-0000-000000000001",)"
                  R"("deviceSeq":)" + std::to_string(i) + R"(,"eventClock":{"physicalMillis":)" +
                  std::to_string(1000 + i) + R"(,"logicalCounter":0},"occurredAt":")" + occurred[i] +
                  R"(","payload":{"rating":")" + (i == 1 ? "again" : "good") + R"("}})";
    }
    requests.push_back(R"({"operation":"foldLearningHistory","timezoneID":"UTC",)"
                       R"("initialPolicy":{"algorithmID":"sm2","algorithmVersion":1},"initialState":{)" +
                       kSm2 + R"(,"payload":{"repetitions":0,"intervalDays":0,"easeFactor":2.5,"lapses":0}},"events":[)" +
                       events + "]}");
    // The same three events are folded again under the other algorithm, in another time zone and
    // from an empty payload, so a difference between the two answers comes from the policy, the
    // zone or the start and not from the history.
    requests.push_back(R"({"operation":"foldLearningHistory","timezoneID":"Europe/Berlin",)"
                       R"("initialPolicy":{"algorithmID":"fsrs","algorithmVersion":6},"initialState":{)" +
                       kFsrs + R"(,"payload":{}},"events":[)" + events + "]}");
    return requests;
}

// Where each number and each string of a request stands (strings with their quotation marks).
struct Token {
    // The range is half open: `begin` is the first byte and `end` the one after the last, so `end
    // - begin` is the length and `text[end]` is the byte that follows the token.
    std::size_t begin;
    std::size_t end;
    bool isString;
};

// A flat scan that knows strings and numbers but no nesting. For `{"a":-1.5}` it gives the string
// 1 to 4 and the number 5 to 9. Digits inside a string yield no number, because the string is
// consumed whole first. The words true, false and null are passed over byte by byte.
std::vector<Token> tokensOf(const std::string &text)
{
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"') {
            // A backslash steps over the byte after it as well, so an escaped quotation mark does
            // not end the string. With a backslash as the last byte, `j` can run past the text,
            // which is why the end is clamped below.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '"')
                j += text[j] == '\\' ? 2 : 1;
            tokens.push_back({i, std::min(j + 1, text.size()), true});
            i = j + 1;
        } else if (text[i] == '-' || (text[i] >= '0' && text[i] <= '9')) {
            // Takes the longest run of characters that can occur in a number without checking its
            // form; in the well-formed bases that run is exactly the number.
            std::size_t j = i + 1;
            while (j < text.size() && std::string_view("0123456789.eE+-").find(text[j]) != std::string_view::npos)
                ++j;
            tokens.push_back({i, j, false});
            i = j;
        } else {
            ++i;
        }
    }
    return tokens;
}

// Replacements for a number: values on both sides of the 32 and 64 bit integer limits and of the
// float range, spellings that JSON forbids such as `00`, `.5` and `+1`, and values of other kinds.
// The pick is a random number modulo the size of this list, so adding an entry changes picks for
// all the bases and not just where the new one lands.
const char *const kNumbers[] = {
    "0", "-0", "7", "-1", "1.5", "0.9", "0.85", "12.345", "1e2", "1E-2", "2.5e+1", "-0.0", "1e400", "-1e400", "1e-400",
    "4294967295", "4294967296", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "18446744073709551615", "18446744073709551616", "3.4028235e38", "3.5e38", "-3.5e38",
    "1.00000000000000000000001", "123456789012345678901234567890", "0.30000000000000004", "1.7976931348623157e308",
    "4.9e-324", "2.2250738585072014e-308", "00", "01", "1.", ".5", "-", "1e", "1e+", "+1", "0x10", "1.5.2", "NaN",
    "\"1\"", "null", "true", "[]", "{}", "12345678.12345678", "1234567.1234567", "0.123456789", "99999999999999999"};

// Replacements for a string, keys included, as the scan does not tell keys from values. Among them
// are a lone surrogate, a date that does not exist, a raw byte that is not UTF-8 and an unescaped
// tab, next to values that are not strings at all.
const char *const kTexts[] = {
    R"("")", R"("fsrs")", R"("sm2")", R"("good")", R"("g\u006fod")", R"("\ud800")", R"("a\"b")", R"("caf\u00e9")",
    "\"caf\xc3\xa9\"", "\"\xff\"", R"("2024-01-10T14:00:00+14:00")", R"("2024-02-30T00:00:00Z")", R"("UTC")",
    R"("Mars/Base")", "1", "null", "[]", R"({"a":1})", R"("\x")", "\"tab\there\""};

// Small pieces that break or shift the structure. White space moves the positions named in error
// texts, while a lone `\xc3` starts a UTF-8 sequence that the next byte of the request does not
// complete.
const char *const kInsertions[] = {" ", "\n", "\t \r\n", ",", "}", "]", "\"x\":1,", "\"operation\":\"schedule\",",
                                   "null", "\"", "\\", "{", "[", ":", "\x01", "\xc3"};

// The bases and their variants, the same on every run.
std::vector<std::string> goldenRequests()
{
    // The standard fixes the numbers this generator gives for a seed. The modulo below keeps that
    // property, whereas std::uniform_int_distribution may give different results from one standard
    // library to another.
    std::mt19937 random(20240110);
    // `n` must not be 0. The results are 0 to n - 1, with a slight bias that does not matter here.
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<std::string> requests;
    for (const std::string &base : baseRequests()) {
        requests.push_back(base);
        const std::vector<Token> tokens = tokensOf(base);
        std::vector<Token> numbers;
        std::vector<Token> texts;
        for (const Token &token : tokens)
            (token.isString ? texts : numbers).push_back(token);
        // Offsets belong to the unchanged `base`, so each variant is built from it anew and
        // carries one replacement only.
        const auto replaced = [&](const Token &token, std::string_view with) {
            return base.substr(0, token.begin) + std::string(with) + base.substr(token.end);
        };
        // Every number with a few of the kinds of number, each text with a few texts.
        for (const Token &token : numbers)
            for (int k = 0; k < 3; ++k)
                requests.push_back(replaced(token, kNumbers[below(std::size(kNumbers))]));
        // One variant for a text where a number gets three. The draws for all numbers come before
        // those for the texts, and swapping the loops would change both the order and the picks.
        for (const Token &token : texts)
            requests.push_back(replaced(token, kTexts[below(std::size(kTexts))]));
        // Cut short, and bytes put in, anywhere.
        for (int k = 0; k < 8; ++k)
            requests.push_back(base.substr(0, below(base.size())));
        // Drawing from size + 1 positions lets a piece land after the last byte too, which gives
        // requests with trailing text. The cuts above draw from size positions, so they can yield
        // an empty request but never the whole one.
        for (int k = 0; k < 16; ++k) {
            std::string changed = base;
            changed.insert(below(base.size() + 1), kInsertions[below(std::size(kInsertions))]);
            requests.push_back(std::move(changed));
        }
        // A member's key repeated: a text token followed by a colon written again before itself.
        for (int k = 0; k < 4 && !texts.empty(); ++k) {
            const Token &token = texts[below(texts.size())];
            // A drawn text that is not a key adds no variant, so the number of requests per base
            // depends on the draws. The bases hold no white space before a colon, which makes the
            // next byte enough to recognise a key.
            if (token.end < base.size() && base[token.end] == ':') {
                // The copy reaches to the first comma or closing brace. For key `b`,
                // `{"a":1,"b":2}` becomes `{"a":1,"b":2,"b":2}`. Where the value is an object, the
                // copy is cut off inside it and leaves a brace open, so such a variant is
                // malformed instead of merely repeated.
                const std::size_t valueEnd = base.find_first_of(",}", token.end);
                if (valueEnd != std::string::npos)
                    requests.push_back(base.substr(0, token.begin) + base.substr(token.begin, valueEnd - token.begin) +
                                       "," + base.substr(token.begin));
            }
        }
    }
    return requests;
}

// One line of the file: control bytes, bytes from 0x80 and the backslash escaped.
std::string lineOf(std::string_view text)
{
    std::string line;
    for (const char c : text) {
        // Plain char may be signed. Without the cast, a byte from 0x80 would be negative, miss the
        // upper comparison and print as more than two hexadecimal digits.
        const auto byte = static_cast<unsigned char>(c);
        // Doubling the backslash keeps the form unambiguous: a real newline is written as `\x0a`,
        // while the four characters `\x0a` in an answer become `\\x0a`. No line break gets
        // through, so one text stays one line.
        if (byte == '\\') {
            line += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

// A request stands in the file as its number and a hash of its bytes (the test names it in full on a failure).
std::string requestLine(std::size_t index, std::string_view request)
{
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (const char c : request)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    // At the longest, a mark, 20 digits, a space and 16 hexadecimal digits make 38 characters, and
    // with the terminator they fit into 48.
    char line[48];
    std::snprintf(line, sizeof line, "#%zu %016llx", index, static_cast<unsigned long long>(hash));
    return line;
}

// Built from the path of this source file as the compiler was given it, so the file is read and
// written in the source tree. If that path is relative, the test depends on the working directory.
std::filesystem::path goldenPath()
{
    return std::filesystem::path(__FILE__).parent_path() / "data" / "golden_answers.txt";
}

TEST(GoldenAnswers, EveryAnswerIsTheRecordedOne)
{
    const std::vector<std::string> requests = goldenRequests();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        lines.push_back(requestLine(i, requests[i]));
        lines.push_back(lineOf(engine::execute_learning_engine_json(requests[i])));
    }
    // Only the first character of the variable is looked at. This branch comes before the reading,
    // so a missing file can be created by it.
    if (const char *write = std::getenv("TAVREL_WRITE_GOLDEN_ANSWERS"); write != nullptr && *write == '1') {
        // Binary mode here and in the reading below keeps line ends as a single newline on every
        // platform.
        std::ofstream file(goldenPath(), std::ios::binary | std::ios::trunc);
        for (const std::string &line : lines)
            file << line << '\n';
        // Skipping leaves the test here and reports it as skipped, so a run that rewrote the
        // expectations does not count as a pass.
        GTEST_SKIP() << "wrote " << goldenPath();
    }

    std::ifstream file(goldenPath(), std::ios::binary);
    ASSERT_TRUE(file) << goldenPath();
    std::vector<std::string> recorded;
    for (std::string line; std::getline(file, line);)
        recorded.push_back(line);
    // Has to stop the test when the counts differ, because the loop below indexes `recorded`
    // without further checks.
    ASSERT_EQ(recorded.size(), lines.size()) << "the request set changed: write the file anew";
    // Limits the output when much has changed. The limit is tested between requests, so a request
    // that starts at 9 differences can still bring the count to 12.
    int differences = 0;
    for (std::size_t i = 0; i < requests.size() && differences < 10; ++i) {
        const std::string &request = requests[i];
        SCOPED_TRACE(lineOf(request));
        // Compares number and hash before the answer, so a changed generator is reported as such
        // and not as wrong answers.
        ASSERT_EQ(lines[2 * i], recorded[2 * i]) << "the request set changed: write the file anew";
        const std::string &expected = recorded[2 * i + 1];
        // The first answer was computed while the lines were built, the other two are made now.
        // All are escaped the same way as the recorded line before the comparison.
        const std::string answers[] = {
            lines[2 * i + 1],
            lineOf(engine::execute_learning_engine_json_reusing(request)),
            lineOf(engine::serialize_engine_response(engine::dispatch_with_full_reader(request))),
        };
        for (const std::string &answer : answers) {
            EXPECT_EQ(answer, expected);
            differences += answer != expected;
        }
    }
}

} // namespace
