#include "entry/in_place_operations.h"

#include "entry/operations.h"
#include "fsrs_engine/schedule_fsrs.h"
#include "model/request_envelope.h"
#include "json/string_bytes.h"
#include "model/request_views.h"
#include "sm2/schedule_sm2.h"
#include "status/classify_state.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace tavrel::engine {

namespace {

using json::StrictReader;
using views::Refused;
using views::take;

constexpr auto kOperationKey = json::writtenText("operation", true);

// The operation named by the envelope object's "operation" member, wherever it stands among the members.
Operation findOperation(StrictReader &reader)
{
    if (reader.peekAfterWhitespace() != '{')
        throw Refused{};
    reader.enterContainer();
    bool first = true;
    while (reader.nextKey(first)) {
        std::string_view key;
        if (!reader.readPlainString(key))
            throw Refused{};
        reader.readColon();
        if (key == "operation") {
            const std::optional<Operation> operation = operationFromText(views::read_text(reader));
            if (!operation)
                throw Refused{};
            return *operation;
        }
        reader.skipValue();
    }
    throw Refused{};
}

// The operation value after its key: the two read in place are matched whole.
Operation readOperation(StrictReader &reader)
{
    static constexpr auto kSchedule = json::writtenText(rawValue(Operation::schedule), false);
    static constexpr auto kClassifyStates = json::writtenText(rawValue(Operation::classifyStates), false);
    if (reader.peekAfterWhitespace() == '"') {
        if (reader.takeWritten(kSchedule))
            return Operation::schedule;
        if (reader.takeWritten(kClassifyStates))
            return Operation::classifyStates;
    }
    const std::optional<Operation> operation = operationFromText(views::read_text(reader));
    if (!operation)
        throw Refused{};
    return *operation;
}

// The whole request has been read: only white space may follow.
void expectEnd(StrictReader &reader)
{
    if (!reader.atEndAfterWhitespace())
        throw Refused{};
}

// The scheduler descriptor after the payload, as json::writeJson writes it, up to the schema version's value.
// (Spellings of the scheduler need no escape.)
constexpr json::FixedText<96> schedulerText(SchedulerDescriptor scheduler)
{
    json::FixedText<96> text;
    text.append(R"(,"scheduler":{"algorithmID":")")
        .append(rawValue(scheduler.algorithmID))
        .append(R"(","algorithmVersion":)")
        .appendUnsigned(scheduler.algorithmVersion)
        .append(R"(},"schemaVersion":)");
    return text;
}

// Room for a schedule answer's pieces: its fixed text (under 256 bytes), two instants, three doubles with
// their writing room and five integers.
constexpr std::size_t kScheduleAnswerRoom = 256 + 2 * sizeof(TimestampText::bytes) + 3 * json::kDoubleTextRoom + 5 * 20;

// Written as json::writeJson writes a ScheduleResult whose payload holds the given figures: all in one span of
// the writer, piece by piece.
template <class PutPayload>
void writeScheduleResult(json::JsonWriter &writer, const ScheduledTimes &times, std::uint32_t schemaVersion,
                         std::string_view schedulerText, PutPayload &&putPayload)
{
    using json::putRaw;
    using json::putUnsignedText;
    char *put = writer.openSpan(kScheduleAnswerRoom);
    put = putRaw(put, R"({"intervalDays":)");
    put = putUnsignedText(put, times.intervalDays);
    // Written instants hold only digits, '-', ':', '.', 'T', 'Z' and '+': nothing to escape.
    // Each instant's whole array is copied (its room is reserved) and only its text counted.
    const auto putInstant = [](char *at, const TimestampText &text) {
        std::memcpy(at, text.bytes.data(), text.bytes.size());
        return at + text.size;
    };
    put = putRaw(put, R"(,"state":{"dueAt":")");
    put = putInstant(put, times.dueAt);
    put = putRaw(put, R"(","lastReviewedAt":")");
    put = putInstant(put, times.lastReviewedAt);
    put = putRaw(put, R"(","payload":)");
    put = putPayload(put);
    put = putRaw(put, schedulerText);
    put = putUnsignedText(put, schemaVersion);
    put = putRaw(put, "}}");
    writer.closeSpan(put);
}

// A deck's desired retention is the same from card to card: its text is kept from one answer to the next.
char *putRetention(char *put, float retention) noexcept
{
    struct Kept {
        std::uint32_t bits = 0;
        std::size_t size = 0; // none kept yet
        std::array<char, json::kDoubleTextRoom> text{};
    };
    thread_local Kept kept;
    const auto bits = std::bit_cast<std::uint32_t>(retention);
    if (kept.size != 0 && kept.bits == bits) {
        std::memcpy(put, kept.text.data(), 32); // a double's text takes at most 24 bytes; its room is 64
        return put + kept.size;
    }
    char *const end = json::putDoubleText(put, static_cast<double>(retention));
    kept.bits = bits;
    kept.size = static_cast<std::size_t>(end - put);
    std::memcpy(kept.text.data(), put, 32);
    return end;
}

// Where the envelope's members are read from: the opening brace has been taken, and "operation" was either
// read as the first member (the others follow) or found further on (then all are read from the first).
struct EnvelopeResume {
    bool operationRead = false;
};

void runSchedule(StrictReader &reader, json::JsonWriter &writer, EnvelopeResume resume)
{
    // In the order the application's own requests usually have them.
    static constexpr auto kKeys = views::key_set("operation", "state", "rating", "reviewedAt", "timezoneID",
                                                 "desiredRetention", "fsrsParameters", "schemaVersion");
    views::SchedulerStateView state;
    // The inputs' fields one by one; they are put together once everything has been read.
    std::uint32_t schemaVersion = 1;
    Rating rating = Rating::again;
    std::string_view reviewedAt;
    std::string_view timezoneID;
    float desiredRetention = kDefaultDesiredRetention;
    std::vector<float> parameters;
    bool seen[8] = {};
    seen[0] = resume.operationRead;
    const auto member = [&](std::size_t key) {
        take(seen[key]);
        switch (key) {
        case 0: reader.skipValue(); break;
        case 1: views::read_state(reader, state); break;
        case 2: rating = views::read_enum<Rating>(reader); break;
        case 3: reviewedAt = views::read_text(reader); break;
        case 4: timezoneID = views::read_text(reader); break;
        case 5: desiredRetention = views::read_f32(reader); break;
        case 6: views::read_f32_list(reader, parameters); break;
        default: schemaVersion = views::read_u32(reader); break;
        }
    };
    bool first = !resume.operationRead;
    std::size_t expected = resume.operationRead ? 1 : 0;
    // After "operation", the members in the application's order, key by key.
    if (resume.operationRead)
        views::read_in_order<1, 2, 3, 4, 5>(reader, kKeys, first, expected, member);
    views::read_members_on(reader, kKeys, first, expected, member);
    expectEnd(reader);
    if (!seen[1] || !seen[2] || !seen[3] || !seen[4] || schemaVersion != 1)
        throw Refused{};
    const ScheduleInputs inputs{schemaVersion,    rating,     reviewedAt, timezoneID,
                                desiredRetention, parameters, state.lastReviewedAt};

    if (state.scheduler.algorithmID == Algorithm::sm2) {
        const std::optional<Sm2Payload> payload = views::sm2_payload(state.payload);
        if (!payload)
            throw Refused{};
        EngineResult<Sm2StepResult> step = schedule_sm2_step(*payload, inputs);
        if (!step)
            throw Refused{};
        static constexpr auto kScheduler = schedulerText({Algorithm::sm2, kSm2AlgorithmVersion});
        writeScheduleResult(writer, step->times, inputs.schemaVersion, kScheduler.view(), [&](char *put) {
            // The four keys in byte order, as the record writer has them.
            const Sm2Payload &payload = step->payload;
            put = json::putRaw(put, R"({"easeFactor":)");
            put = json::putDoubleText(put, payload.easeFactor);
            put = json::putRaw(put, R"(,"intervalDays":)");
            put = json::putUnsignedText(put, payload.intervalDays);
            put = json::putRaw(put, R"(,"lapses":)");
            put = json::putUnsignedText(put, payload.lapses);
            put = json::putRaw(put, R"(,"repetitions":)");
            put = json::putUnsignedText(put, payload.repetitions);
            return json::putRaw(put, "}");
        });
        return;
    }
    const std::optional<FsrsPayload> payload = views::fsrs_payload(state.payload);
    if (!payload)
        throw Refused{};
    EngineResult<FsrsStepResult> step = schedule_fsrs_step(*payload, inputs);
    if (!step)
        throw Refused{};
    static constexpr auto kScheduler = schedulerText({Algorithm::fsrs, kFsrsAlgorithmVersion});
    writeScheduleResult(writer, step->times, inputs.schemaVersion, kScheduler.view(), [&](char *put) {
        // The five keys in byte order, as the payload's dynamic value has them.
        put = json::putRaw(put, R"({"desiredRetention":)");
        put = putRetention(put, step->desiredRetention);
        put = json::putRaw(put, R"(,"difficulty":)");
        put = json::putDoubleText(put, step->difficulty);
        put = json::putRaw(put, R"(,"lapses":)");
        put = json::putUnsignedText(put, step->lapses);
        put = json::putRaw(put, R"(,"repetitions":)");
        put = json::putUnsignedText(put, step->repetitions);
        put = json::putRaw(put, R"(,"stability":)");
        put = json::putDoubleText(put, step->stability);
        return json::putRaw(put, "}");
    });
}

ParsedNow parseNow(std::string_view now)
{
    auto parsed = parseRfc3339(now);
    if (const auto *error = std::get_if<TimestampParseError>(&parsed))
        return *error;
    return std::get<Timestamp>(parsed).instant;
}

void runClassifyStates(StrictReader &reader, json::JsonWriter &writer, EnvelopeResume resume)
{
    std::uint32_t schemaVersion = 1;
    std::string_view now;
    float desiredRetention = kDefaultDesiredRetention;
    std::vector<float> parameters;
    bool seen[6] = {};

    std::vector<CardStatus> statuses;
    // The states are classified as they are read, with the settings read so far (once "now" is known).
    // Settings that come after the list send the reader back to it once everything else has been read.
    StrictReader::Mark statesAt;
    bool classified = false;
    bool settingsAtList[2] = {};
    const auto classifyList = [&] {
        statuses.clear();
        if (reader.peekAfterWhitespace() != '[')
            throw Refused{};
        const ParsedNow parsedNow = parseNow(now);
        const float decay = classification_decay(parameters);
        reader.enterContainer();
        bool first = true;
        while (reader.nextElement(first)) {
            views::SchedulerStateView state;
            views::read_state(reader, state);
            const std::optional<StatePayload> payload = views::state_payload(state.payload);
            if (!payload)
                throw Refused{};
            EngineResult<CardStatus> status =
                classify_payload(*payload, state.lastReviewedAt, parsedNow, decay, desiredRetention);
            if (!status)
                throw Refused{};
            statuses.push_back(*status);
        }
        reader.endList();
        reader.leaveContainer();
    };

    static constexpr auto kKeys =
        views::key_set("operation", "schemaVersion", "states", "now", "desiredRetention", "fsrsParameters");
    seen[0] = resume.operationRead;
    views::read_members_on(reader, kKeys, !resume.operationRead, resume.operationRead ? 1 : 0, [&](std::size_t key) {
        take(seen[key]);
        switch (key) {
        case 0: reader.skipValue(); break;
        case 1: schemaVersion = views::read_u32(reader); break;
        case 2:
            statesAt = reader.mark();
            classified = seen[3];
            settingsAtList[0] = seen[4];
            settingsAtList[1] = seen[5];
            if (classified)
                classifyList();
            else
                reader.skipValue();
            break;
        case 3: now = views::read_text(reader); break;
        case 4: desiredRetention = views::read_f32(reader); break;
        default: views::read_f32_list(reader, parameters); break;
        }
    });
    expectEnd(reader);
    if (!seen[2] || !seen[3] || schemaVersion != 1)
        throw Refused{};
    if (!classified || settingsAtList[0] != seen[4] || settingsAtList[1] != seen[5]) {
        reader.restore(statesAt);
        classifyList();
    }
    // About 12 bytes a status: "inProcess" with its quotes and comma.
    writer.reserve(16 + statuses.size() * 12);
    json::writeJson(writer, ClassifyStatesResult{std::move(statuses)});
}

// Writes the result of a request answered in place; false (the writer then holds anything) otherwise.
bool writeInPlace(std::string_view request_json, json::JsonWriter &writer)
{
    try {
        StrictReader reader(request_json);
        if (reader.peekAfterWhitespace() != '{')
            return false;
        const StrictReader::Mark start = reader.mark();
        reader.enterContainer();
        // "operation" first, as the application writes it: the other members are read on from there.
        // Anywhere else: found first, then every member is read from the beginning.
        EnvelopeResume resume;
        Operation operation = Operation::schedule;
        static constexpr std::string_view kScheduleFirst = R"("operation":"schedule")";
        bool first = true;
        if (reader.takeBytes(kScheduleFirst.data(), kScheduleFirst.size())) {
            resume.operationRead = true;
        } else if (reader.nextKey(first) && reader.takeWritten(kOperationKey)) {
            operation = readOperation(reader);
            resume.operationRead = true;
        } else {
            reader.restore(start);
            operation = findOperation(reader);
            reader.restore(start);
            reader.enterContainer();
        }
        switch (operation) {
        case Operation::schedule: runSchedule(reader, writer, resume); return true;
        case Operation::classifyStates: runClassifyStates(reader, writer, resume); return true;
        default: return false;
        }
    } catch (const Refused &) {
    } catch (const json::DecodeFailure &) {
    }
    return false;
}

} // namespace

std::optional<OperationOutcome> run_in_place(std::string_view request_json)
{
    json::JsonWriter writer(320);
    if (!writeInPlace(request_json, writer))
        return std::nullopt;
    return WrittenResult{writer.take()};
}

bool respond_in_place(std::string_view request_json, json::JsonWriter &writer)
{
    writer.clear();
    write_response_start(writer);
    const bool answered = writeInPlace(request_json, writer);
    if (answered)
        writer.writeRaw(kResponseSuccessEnd);
    return answered;
}

std::optional<std::string> respond_in_place(std::string_view request_json)
{
    json::JsonWriter writer(384);
    if (!respond_in_place(request_json, writer))
        return std::nullopt;
    return writer.take();
}

} // namespace tavrel::engine
