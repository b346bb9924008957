#include "entry/in_place_operations.h"

#include "entry/operations.h"
#include "entry/request_views.h"
#include "fsrs_engine/schedule_fsrs.h"
#include "json/put_record.h"
#include "json/string_bytes.h"
#include "model/request_envelope.h"
#include "model/schedule_messages.h"
#include "sm2/schedule_sm2.h"
#include "status/classify_state.h"

#include <cstring>
#include <vector>

namespace tavrel::engine {

// Written instants hold only digits, '-', ':', '.', 'T', 'Z' and '+': nothing to escape. The whole array is
// copied (its room is reserved) and only its text counted.
consteval std::size_t putRoomOf(json::Tag<TimestampText>)
{
    return sizeof(TimestampText::bytes) + 2;
}

char *putJsonOf(char *at, const TimestampText &text) noexcept
{
    *at++ = '"';
    std::memcpy(at, text.bytes.data(), text.bytes.size());
    at += text.size;
    *at++ = '"';
    return at;
}

namespace {

using json::StrictReader;

// The operation value after its key: the two read in place are matched whole.
[[nodiscard]] std::optional<Operation> readOperation(StrictReader &reader)
{
    static constexpr auto kSchedule = json::writtenText(rawValue(Operation::schedule), false);
    static constexpr auto kClassifyStates = json::writtenText(rawValue(Operation::classifyStates), false);
    if (reader.peekAfterWhitespace() == '"') {
        if (reader.takeWritten(kSchedule))
            return Operation::schedule;
        if (reader.takeWritten(kClassifyStates))
            return Operation::classifyStates;
    }
    std::string_view text;
    if (!views::read_text(reader, text))
        return std::nullopt;
    return operationFromText(text);
}

// The operation named by the envelope object's "operation" member, wherever it stands among the members.
[[nodiscard]] std::optional<Operation> findOperation(StrictReader &reader)
{
    if (reader.peekAfterWhitespace() != '{')
        return std::nullopt;
    reader.enterContainer();
    bool first = true;
    while (reader.nextKey(first)) {
        std::string_view key;
        if (!reader.readPlainString(key))
            return std::nullopt;
        reader.readColon();
        if (key == kOperationKey)
            return readOperation(reader);
        reader.skipValue();
    }
    return std::nullopt;
}

// The state a step answers, written as json::writeJson writes a ScheduleResult whose payload holds the step's
// figures: all in one span of the writer.
template <class Payload>
void writeScheduleResult(json::JsonWriter &writer, const ScheduledTimes &times, std::uint32_t schemaVersion,
                         SchedulerDescriptor scheduler, const Payload &payload)
{
    const auto result = json::recordValues<ScheduleResult>(
        json::recordValues<SchedulerState>(schemaVersion, scheduler, times.dueAt, times.lastReviewedAt, payload),
        times.intervalDays);
    char *put = writer.openSpan(json::putRoom<std::remove_const_t<decltype(result)>>());
    writer.closeSpan(json::putJson(put, result));
}

// The state of a view and the rest of a schedule request's fields, as the steps take them.
[[nodiscard]] ScheduleInputs scheduleInputs(const views::RecordView<ScheduleRequest> &request)
{
    const auto &state = request.get<&ScheduleRequest::state>();
    return ScheduleInputs{request.get<&ScheduleRequest::schemaVersion>(),
                          request.get<&ScheduleRequest::rating>(),
                          request.get<&ScheduleRequest::reviewedAt>(),
                          request.get<&ScheduleRequest::timezoneID>(),
                          request.get<&ScheduleRequest::desiredRetention>(),
                          request.get<&ScheduleRequest::fsrsParameters>(),
                          state.get<&SchedulerState::lastReviewedAt>()};
}

// One scheduler's step on the payload view its figures make, written as its answer.
template <class Payload, class Step>
[[nodiscard]] bool answerStep(json::JsonWriter &writer, const views::PayloadFigures &figures,
                              const ScheduleInputs &inputs, SchedulerDescriptor scheduler, Step &&step)
{
    const std::optional<Payload> payload = views::payload_view<Payload>(figures);
    if (!payload)
        return false;
    const auto result = step(*payload, inputs);
    if (!result)
        return false;
    writeScheduleResult(writer, result->times, inputs.schemaVersion, scheduler, result->payload);
    return true;
}

[[nodiscard]] bool runSchedule(StrictReader &reader, json::JsonWriter &writer, views::OuterKey &operation)
{
    views::RecordView<ScheduleRequest> request;
    if (!views::read_record_on(reader, request, !operation.seen, &operation) || !reader.atEndAfterWhitespace())
        return false;
    // Other versions are refused with the full reader's error.
    if (request.get<&ScheduleRequest::schemaVersion>() != 1)
        return false;
    const ScheduleInputs inputs = scheduleInputs(request);
    const auto &state = request.get<&ScheduleRequest::state>();
    const views::PayloadFigures &figures = state.get<&SchedulerState::payload>();
    const SchedulerDescriptor scheduler = views::record_of(state.get<&SchedulerState::scheduler>());

    if (scheduler.algorithmID == Algorithm::sm2)
        return answerStep<Sm2Payload>(writer, figures, inputs, {Algorithm::sm2, kSm2AlgorithmVersion},
                                      schedule_sm2_step);
    return answerStep<FsrsPayload>(writer, figures, inputs, {Algorithm::fsrs, kFsrsAlgorithmVersion},
                                   schedule_fsrs_step);
}

[[nodiscard]] ParsedNow parseNow(std::string_view now)
{
    auto parsed = parseRfc3339(now);
    if (const auto *error = std::get_if<TimestampParseError>(&parsed))
        return *error;
    return std::get<Timestamp>(parsed).instant;
}

[[nodiscard]] bool runClassifyStates(StrictReader &reader, json::JsonWriter &writer, views::OuterKey &operation)
{
    views::RecordView<ClassifyStatesRequest> request;
    std::vector<CardStatus> statuses;
    // The states are classified as they are read, with the settings of the request; settings that come
    // after the list send the reader back to it once everything else has been read.
    const auto classifyList = [&] {
        statuses.clear();
        if (reader.peekAfterWhitespace() != '[')
            return false;
        const ParsedNow now = parseNow(request.get<&ClassifyStatesRequest::now>());
        const float decay = classification_decay(request.get<&ClassifyStatesRequest::fsrsParameters>());
        const float desiredRetention = request.get<&ClassifyStatesRequest::desiredRetention>();
        reader.enterContainer();
        bool first = true;
        while (reader.nextElement(first)) {
            views::RecordView<SchedulerState> state;
            if (!views::read_record(reader, state))
                return false;
            const std::optional<StatePayload> payload =
                views::payload_view<StatePayload>(state.get<&SchedulerState::payload>());
            if (!payload)
                return false;
            const EngineResult<CardStatus> status =
                classify_payload(*payload, state.get<&SchedulerState::lastReviewedAt>(), now, decay, desiredRetention);
            if (!status)
                return false;
            statuses.push_back(*status);
        }
        reader.endList();
        reader.leaveContainer();
        return true;
    };
    // The list is classified where it stands once "now" has been read, with the settings read so far; when a
    // setting turns up after it, the list is classified again at the end.
    bool classifiedAtList = false;
    bool retentionAtList = false;
    bool parametersAtList = false;
    const auto atList = [&](StrictReader &, views::ListMark &list) {
        list.at = reader.mark();
        classifiedAtList = request.has<&ClassifyStatesRequest::now>();
        retentionAtList = request.has<&ClassifyStatesRequest::desiredRetention>();
        parametersAtList = request.has<&ClassifyStatesRequest::fsrsParameters>();
        if (classifiedAtList)
            return classifyList();
        reader.skipValue();
        return true;
    };
    if (!views::read_record_on(reader, request, !operation.seen, &operation, atList) || !reader.atEndAfterWhitespace())
        return false;
    if (request.get<&ClassifyStatesRequest::schemaVersion>() != 1)
        return false;
    if (!classifiedAtList || retentionAtList != request.has<&ClassifyStatesRequest::desiredRetention>() ||
        parametersAtList != request.has<&ClassifyStatesRequest::fsrsParameters>()) {
        reader.restore(request.get<&ClassifyStatesRequest::states>().at);
        if (!classifyList())
            return false;
    }
    // About 12 bytes a status: "inProcess" with its quotes and comma.
    writer.reserve(16 + statuses.size() * 12);
    json::writeJson(writer, ClassifyStatesResult{std::move(statuses)});
    return true;
}

// Writes the result of a request answered in place; false (the writer then holds anything) otherwise.
[[nodiscard]] bool writeAnswer(std::string_view request_json, json::JsonWriter &writer)
{
    StrictReader reader(request_json);
    if (reader.peekAfterWhitespace() != '{')
        return false;
    const StrictReader::Mark start = reader.mark();
    reader.enterContainer();
    // "operation" first, as the application writes it: the other members are read on from there.
    // Anywhere else: found first, then every member is read from the beginning.
    static constexpr auto kOperationFirst = json::writtenText(kOperationKey, true);
    views::OuterKey operationKey{kOperationKey};
    std::optional<Operation> operation;
    bool first = true;
    if (reader.nextKey(first) && reader.takeWritten(kOperationFirst)) {
        operation = readOperation(reader);
        operationKey.seen = true;
    } else {
        reader.restore(start);
        operation = findOperation(reader);
        reader.restore(start);
        reader.enterContainer();
    }
    if (!operation)
        return false;
    switch (*operation) {
    case Operation::schedule: return runSchedule(reader, writer, operationKey);
    case Operation::classifyStates: return runClassifyStates(reader, writer, operationKey);
    default: return false;
    }
}

bool writeInPlace(std::string_view request_json, json::JsonWriter &writer)
{
    try {
        return writeAnswer(request_json, writer);
    } catch (const json::DecodeFailure &) {
        // Malformed text: the full reader reads it again and names the fault.
        return false;
    }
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
