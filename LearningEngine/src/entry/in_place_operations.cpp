#include "entry/in_place_operations.h"

#include "entry/operations.h"
#include "fsrs_engine/schedule_fsrs.h"
#include "model/request_envelope.h"
#include "model/request_views.h"
#include "sm2/schedule_sm2.h"
#include "status/classify_state.h"

#include <vector>

namespace tavrel::engine {

namespace {

using json::StrictReader;
using views::Refused;
using views::take;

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

// The whole request has been read: only white space may follow.
void expectEnd(StrictReader &reader)
{
    if (!reader.atEndAfterWhitespace())
        throw Refused{};
}

// Written as json::writeJson writes a ScheduleResult whose payload holds the given figures.
template <class WritePayload>
void writeScheduleResult(json::JsonWriter &writer, const ScheduledTimes &times, std::uint32_t schemaVersion,
                         SchedulerDescriptor scheduler, WritePayload &&writePayload)
{
    writer.writeRaw(R"({"intervalDays":)");
    writer.writeUnsigned(times.intervalDays);
    writer.writeRaw(R"(,"state":{"dueAt":)");
    // Written instants hold only digits, '-', ':', '.', 'T', 'Z' and '+': nothing to escape.
    writer.writePlainString(times.dueAt.view());
    writer.writeRaw(R"(,"lastReviewedAt":)");
    writer.writePlainString(times.lastReviewedAt.view());
    writer.writeRaw(R"(,"payload":)");
    writePayload(writer);
    writer.writeRaw(R"(,"scheduler":{"algorithmID":)");
    writer.writeString(rawValue(scheduler.algorithmID));
    writer.writeRaw(R"(,"algorithmVersion":)");
    writer.writeUnsigned(scheduler.algorithmVersion);
    writer.writeRaw(R"(},"schemaVersion":)");
    writer.writeUnsigned(schemaVersion);
    writer.writeRaw("}}");
}

void runSchedule(StrictReader &reader, json::JsonWriter &writer)
{
    views::SchedulerStateView state;
    ScheduleInputs inputs;
    std::vector<float> parameters;
    bool seen[8] = {};
    views::read_members(reader, [&](std::string_view key) {
        if (key == "operation") {
            take(seen[0]);
            return false;
        }
        if (key == "schemaVersion") {
            take(seen[1]);
            inputs.schemaVersion = views::read_u32(reader);
        } else if (key == "state") {
            take(seen[2]);
            views::read_state(reader, state);
        } else if (key == "rating") {
            take(seen[3]);
            inputs.rating = views::read_enum<Rating>(reader);
        } else if (key == "reviewedAt") {
            take(seen[4]);
            inputs.reviewedAt = views::read_text(reader);
        } else if (key == "timezoneID") {
            take(seen[5]);
            inputs.timezoneID = views::read_text(reader);
        } else if (key == "desiredRetention") {
            take(seen[6]);
            inputs.desiredRetention = views::read_f32(reader);
        } else if (key == "fsrsParameters") {
            take(seen[7]);
            views::read_f32_list(reader, parameters);
        } else {
            return false;
        }
        return true;
    });
    expectEnd(reader);
    if (!seen[2] || !seen[3] || !seen[4] || !seen[5] || inputs.schemaVersion != 1)
        throw Refused{};
    inputs.fsrsParameters = parameters;
    inputs.lastReviewedAt = state.lastReviewedAt;

    if (state.scheduler.algorithmID == Algorithm::sm2) {
        const std::optional<Sm2Payload> payload = views::sm2_payload(state.payload);
        if (!payload)
            throw Refused{};
        EngineResult<Sm2StepResult> step = schedule_sm2_step(*payload, inputs);
        if (!step)
            throw Refused{};
        writeScheduleResult(writer, step->times, inputs.schemaVersion, {Algorithm::sm2, kSm2AlgorithmVersion},
                            [&](json::JsonWriter &out) { json::writeJson(out, step->payload); });
        return;
    }
    const std::optional<FsrsPayload> payload = views::fsrs_payload(state.payload);
    if (!payload)
        throw Refused{};
    EngineResult<FsrsStepResult> step = schedule_fsrs_step(*payload, inputs);
    if (!step)
        throw Refused{};
    writeScheduleResult(writer, step->times, inputs.schemaVersion, {Algorithm::fsrs, kFsrsAlgorithmVersion},
                               [&](json::JsonWriter &out) {
                                   // The five keys in byte order, as the payload's dynamic value has them.
                                   out.writeRaw(R"({"desiredRetention":)");
                                   out.writeDouble(step->desiredRetention);
                                   out.writeRaw(R"(,"difficulty":)");
                                   out.writeDouble(step->difficulty);
                                   out.writeRaw(R"(,"lapses":)");
                                   out.writeUnsigned(step->lapses);
                                   out.writeRaw(R"(,"repetitions":)");
                                   out.writeUnsigned(step->repetitions);
                                   out.writeRaw(R"(,"stability":)");
                                   out.writeDouble(step->stability);
                                   out.writeRaw("}");
                               });
}

ParsedNow parseNow(std::string_view now)
{
    auto parsed = parseRfc3339(now);
    if (const auto *error = std::get_if<TimestampParseError>(&parsed))
        return *error;
    return std::get<Timestamp>(parsed).instant;
}

void runClassifyStates(StrictReader &reader, json::JsonWriter &writer)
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
        views::SchedulerStateView state;
        reader.enterContainer();
        bool first = true;
        while (reader.nextElement(first)) {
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

    views::read_members(reader, [&](std::string_view key) {
        if (key == "operation") {
            take(seen[0]);
            return false;
        }
        if (key == "schemaVersion") {
            take(seen[1]);
            schemaVersion = views::read_u32(reader);
        } else if (key == "states") {
            take(seen[2]);
            statesAt = reader.mark();
            classified = seen[3];
            settingsAtList[0] = seen[4];
            settingsAtList[1] = seen[5];
            if (classified)
                classifyList();
            else
                reader.skipValue();
        } else if (key == "now") {
            take(seen[3]);
            now = views::read_text(reader);
        } else if (key == "desiredRetention") {
            take(seen[4]);
            desiredRetention = views::read_f32(reader);
        } else if (key == "fsrsParameters") {
            take(seen[5]);
            views::read_f32_list(reader, parameters);
        } else {
            return false;
        }
        return true;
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
        const StrictReader::Mark start = reader.mark();
        const Operation operation = findOperation(reader);
        reader.restore(start);
        switch (operation) {
        case Operation::schedule: runSchedule(reader, writer); return true;
        case Operation::classifyStates: runClassifyStates(reader, writer); return true;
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

bool respond_in_place(std::string_view request_json, std::string &out)
{
    json::JsonWriter writer(std::move(out), 384);
    write_response_start(writer);
    const bool answered = writeInPlace(request_json, writer);
    if (answered)
        writer.writeRaw(kResponseSuccessEnd);
    out = writer.take();
    return answered;
}

std::optional<std::string> respond_in_place(std::string_view request_json)
{
    std::string response;
    if (!respond_in_place(request_json, response))
        return std::nullopt;
    return response;
}

} // namespace tavrel::engine
