#include "model/request_views.h"

#include "json/record.h"

#include <cfloat>
#include <limits>

namespace tavrel::engine::views {

namespace {

using Kind = PayloadFigure::Kind;

bool startsNumber(int byte)
{
    return byte == '-' || (byte >= '0' && byte <= '9');
}

json::BufferedValue readNumber(json::StrictReader &reader)
{
    if (!startsNumber(reader.peekAfterWhitespace()))
        throw Refused{};
    return reader.readNumberValue();
}

PayloadFigure readFigure(json::StrictReader &reader)
{
    PayloadFigure figure;
    const int next = reader.peekAfterWhitespace();
    if (!startsNumber(next)) {
        figure.kind = next == 'n' ? Kind::null : Kind::other;
        reader.skipValue(); // also checks that "null" is spelled out
        return figure;
    }
    json::StrictReader::ScannedNumber number;
    reader.scanNumber(number);
    switch (number.kind) {
    case json::BufferedKind::unsignedInteger:
        figure.kind = Kind::unsignedInteger;
        figure.unsignedValue = number.unsignedValue;
        break;
    case json::BufferedKind::signedInteger:
        figure.kind = Kind::signedInteger;
        figure.signedValue = number.signedValue;
        break;
    default:
        figure.kind = Kind::floating;
        figure.floatValue = number.floatValue;
        break;
    }
    return figure;
}

void readPayload(json::StrictReader &reader, PayloadFigures &figures)
{
    figures = PayloadFigures{};
    figures.isObject = true;
    read_members(reader, [&](std::string_view key) {
        PayloadFigure *target = nullptr;
        if (key == "stability")
            target = &figures.stability;
        else if (key == "difficulty")
            target = &figures.difficulty;
        else if (key == "repetitions")
            target = &figures.repetitions;
        else if (key == "lapses")
            target = &figures.lapses;
        else if (key == "desiredRetention")
            target = &figures.desiredRetention;
        else if (key == "intervalDays")
            target = &figures.intervalDays;
        else if (key == "easeFactor")
            target = &figures.easeFactor;
        else
            return false;
        *target = readFigure(reader); // the last of a repeated key counts
        return true;
    });
}

// The number readers of the quick payload views (model/scheduler_payload_fields.h), on figures.
std::optional<std::uint32_t> figureU32(const PayloadFigure &figure)
{
    if (figure.kind == Kind::unsignedInteger && figure.unsignedValue <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(figure.unsignedValue);
    return std::nullopt;
}

std::optional<std::int64_t> figureI64(const PayloadFigure &figure)
{
    if (figure.kind == Kind::unsignedInteger &&
        figure.unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(figure.unsignedValue);
    if (figure.kind == Kind::signedInteger)
        return figure.signedValue;
    return std::nullopt;
}

std::optional<double> figureF64(const PayloadFigure &figure)
{
    switch (figure.kind) {
    case Kind::unsignedInteger: return static_cast<double>(figure.unsignedValue);
    case Kind::signedInteger: return static_cast<double>(figure.signedValue);
    case Kind::floating: return figure.floatValue;
    default: return std::nullopt;
    }
}

std::optional<float> figureF32(const PayloadFigure &figure)
{
    switch (figure.kind) {
    case Kind::unsignedInteger: return static_cast<float>(figure.unsignedValue);
    case Kind::signedInteger: return static_cast<float>(figure.signedValue);
    case Kind::floating:
        if (figure.floatValue >= -static_cast<double>(FLT_MAX) && figure.floatValue <= static_cast<double>(FLT_MAX))
            return static_cast<float>(figure.floatValue);
        return std::nullopt;
    default: return std::nullopt;
    }
}

// An absent figure keeps the view's default; null clears an optional one.
template <class T, class Read>
bool optionalFigure(const PayloadFigure &figure, std::optional<T> &target, Read read)
{
    if (figure.kind == Kind::absent)
        return true;
    if (figure.kind == Kind::null) {
        target.reset();
        return true;
    }
    const std::optional<T> value = read(figure);
    if (!value)
        return false;
    target = *value;
    return true;
}

template <class T, class Read>
bool requiredFigure(const PayloadFigure &figure, T &target, Read read)
{
    if (figure.kind == Kind::absent)
        return true;
    const std::optional<T> value = read(figure);
    if (!value)
        return false;
    target = *value;
    return true;
}

} // namespace

std::optional<FsrsPayload> fsrs_payload(const PayloadFigures &figures)
{
    FsrsPayload payload;
    if (figures.isObject && optionalFigure(figures.stability, payload.stability, figureF32) &&
        optionalFigure(figures.difficulty, payload.difficulty, figureF32) &&
        requiredFigure(figures.repetitions, payload.repetitions, figureU32) &&
        requiredFigure(figures.lapses, payload.lapses, figureU32) &&
        requiredFigure(figures.desiredRetention, payload.desiredRetention, figureF32))
        return payload;
    return std::nullopt;
}

std::optional<Sm2Payload> sm2_payload(const PayloadFigures &figures)
{
    // All four figures must be there.
    for (const PayloadFigure *figure : {&figures.repetitions, &figures.intervalDays, &figures.easeFactor, &figures.lapses})
        if (figure->kind == Kind::absent)
            return std::nullopt;
    Sm2Payload payload;
    if (figures.isObject && requiredFigure(figures.repetitions, payload.repetitions, figureU32) &&
        requiredFigure(figures.intervalDays, payload.intervalDays, figureU32) &&
        requiredFigure(figures.easeFactor, payload.easeFactor, figureF64) &&
        requiredFigure(figures.lapses, payload.lapses, figureU32))
        return payload;
    return std::nullopt;
}

std::optional<StatePayload> state_payload(const PayloadFigures &figures)
{
    StatePayload payload;
    if (figures.isObject && optionalFigure(figures.stability, payload.stability, figureF32) &&
        optionalFigure(figures.difficulty, payload.difficulty, figureF32) &&
        requiredFigure(figures.repetitions, payload.repetitions, figureU32) &&
        requiredFigure(figures.lapses, payload.lapses, figureU32) &&
        optionalFigure(figures.intervalDays, payload.intervalDays, figureI64))
        return payload;
    return std::nullopt;
}

std::uint32_t read_u32(json::StrictReader &reader)
{
    if (!startsNumber(reader.peekAfterWhitespace()))
        throw Refused{};
    json::StrictReader::ScannedNumber number;
    reader.scanNumber(number);
    // Anything but a plain integer in range is the full reader's to describe.
    if (number.kind != json::BufferedKind::unsignedInteger ||
        number.unsignedValue > std::numeric_limits<std::uint32_t>::max())
        throw Refused{};
    return static_cast<std::uint32_t>(number.unsignedValue);
}

float read_f32(json::StrictReader &reader)
{
    return json::detail::readF32(readNumber(reader));
}

std::string_view read_text(json::StrictReader &reader)
{
    std::string_view text;
    if (reader.peekAfterWhitespace() != '"' || !reader.readPlainString(text))
        throw Refused{};
    return text;
}

std::optional<std::string_view> read_optional_text(json::StrictReader &reader)
{
    if (reader.peekAfterWhitespace() == 'n') {
        reader.skipValue();
        return std::nullopt;
    }
    return read_text(reader);
}

void read_f32_list(json::StrictReader &reader, std::vector<float> &values)
{
    if (reader.peekAfterWhitespace() != '[')
        throw Refused{};
    values.clear();
    reader.enterContainer();
    bool first = true;
    while (reader.nextElement(first))
        values.push_back(read_f32(reader));
    reader.endList();
    reader.leaveContainer();
}

void read_state(json::StrictReader &reader, SchedulerStateView &state)
{
    state = SchedulerStateView{};
    bool seenVersion = false;
    bool seenScheduler = false;
    bool seenDue = false;
    bool seenLast = false;
    bool seenPayload = false;
    read_members(reader, [&](std::string_view key) {
        if (key == "schemaVersion") {
            take(seenVersion);
            state.schemaVersion = read_u32(reader);
        } else if (key == "scheduler") {
            take(seenScheduler);
            bool seenID = false;
            bool seenAlgorithmVersion = false;
            read_members(reader, [&](std::string_view schedulerKey) {
                if (schedulerKey == "algorithmID") {
                    take(seenID);
                    state.scheduler.algorithmID = read_enum<Algorithm>(reader);
                } else if (schedulerKey == "algorithmVersion") {
                    take(seenAlgorithmVersion);
                    state.scheduler.algorithmVersion = read_u32(reader);
                } else {
                    return false;
                }
                return true;
            });
            if (!seenID || !seenAlgorithmVersion)
                throw Refused{};
        } else if (key == "dueAt") {
            take(seenDue);
            state.dueAt = read_optional_text(reader);
        } else if (key == "lastReviewedAt") {
            take(seenLast);
            state.lastReviewedAt = read_optional_text(reader);
        } else if (key == "payload") {
            take(seenPayload);
            readPayload(reader, state.payload);
        } else {
            return false;
        }
        return true;
    });
    // A missing payload is null, which no payload view reads.
    if (!seenScheduler || !seenPayload)
        throw Refused{};
}

} // namespace tavrel::engine::views
