/*
 * Reads a scheduler state and float lists straight from request text, and turns the numbers of a
 * payload into typed payloads. The work has two stages: read_state stores the payload's numbers as
 * figures, each with the kind it was written in, and fsrs_payload, sm2_payload and state_payload
 * later convert those figures without going back to the text. The readers give up by throwing
 * Refused, the payload views by returning nothing. Text laid out exactly as expected is matched in
 * long runs first, and read_members_on then picks up wherever that matching stopped and takes the
 * closing brace.
 */
#include "model/request_views.h"

#include "json/record.h"
#include "json/string_bytes.h"

#include <cfloat>
#include <iterator>
#include <limits>

namespace tavrel::engine::views {

namespace {

using Kind = PayloadFigure::Kind;

// Sorts the value by its first character and does not judge it: a string, list or boolean is
// skipped and stored as "other". It causes a refusal only if a view later asks for that figure, so
// an odd value under a key the chosen view ignores does no harm.
[[gnu::always_inline]] inline void readFigure(json::StrictReader &reader, PayloadFigure &figure)
{
    const int next = reader.peekAfterWhitespace();
    if (!starts_number(next)) {
        figure.kind = next == 'n' ? Kind::null : Kind::other;
        reader.skipValue(); // also checks that "null" is spelled out
        return;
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
}

// In the order the application writes an FSRS payload; SM-2's figures after them.
constexpr auto kPayloadKeys = key_set("stability", "difficulty", "repetitions", "lapses", "desiredRetention",
                                      "intervalDays", "easeFactor");

// Runs parallel to kPayloadKeys: the index of a matched key picks the member to fill, so both
// lists must keep the same order.
constexpr PayloadFigure PayloadFigures::*kPayloadTargets[] = {
    &PayloadFigures::stability,        &PayloadFigures::difficulty,   &PayloadFigures::repetitions,
    &PayloadFigures::lapses,           &PayloadFigures::desiredRetention, &PayloadFigures::intervalDays,
    &PayloadFigures::easeFactor};
// Catches a forgotten entry but not a swapped pair: exchanging lapses and repetitions here would
// still compile.
static_assert(std::size(kPayloadTargets) == kPayloadKeys.keys.size());

void readPayload(json::StrictReader &reader, PayloadFigures &figures)
{
    // The figures are fresh: the state comes as constructed, and a second payload is refused.
    figures.isObject = true;
    // A null payload is refused here as well, since its first character is not a brace.
    if (reader.peekAfterWhitespace() != '{')
        throw Refused{};
    reader.enterContainer();
    const auto member = [&](std::size_t key) {
        readFigure(reader, figures.*kPayloadTargets[key]); // the last of a repeated key counts
    };
    // The application's FSRS and SM-2 payloads, key by key; anything else goes on in the general loop.
    bool first = true;
    std::size_t expected = 0;
    // The numbers are indices into kPayloadKeys, here stability to desiredRetention. A complete
    // run leaves `expected` at 5.
    read_in_order<0, 1, 2, 3, 4>(reader, kPayloadKeys, first, expected, member);
    // `first` is still true only if not even "stability" matched, so nothing has been consumed and
    // the other order can start at the first member: repetitions, intervalDays, easeFactor,
    // lapses.
    if (first)
        read_in_order<2, 5, 6, 3>(reader, kPayloadKeys, first, expected, member);
    // Needed even after a complete run, because this call takes the closing brace and leaves the
    // container.
    read_members_on(reader, kPayloadKeys, first, expected, member);
}

// The number readers of the quick payload views (model/scheduler_payload_fields.h), on figures.
std::optional<std::uint32_t> figureU32(const PayloadFigure &figure)
{
    // 4294967295 passes and 4294967296 gives nothing. Signed and floating figures give nothing
    // whatever their value.
    if (figure.kind == Kind::unsignedInteger && figure.unsignedValue <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(figure.unsignedValue);
    return std::nullopt;
}

std::optional<std::int64_t> figureI64(const PayloadFigure &figure)
{
    // An unsigned figure above 9223372036854775807 fails this test and the next one, and so ends
    // as nothing instead of wrapping to a negative number.
    if (figure.kind == Kind::unsignedInteger &&
        figure.unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(figure.unsignedValue);
    if (figure.kind == Kind::signedInteger)
        return figure.signedValue;
    return std::nullopt;
}

// Integers beyond 2^53 are rounded to a nearby double: 9007199254740993 becomes 9007199254740992.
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
        // Converting a double outside the float range is undefined behaviour, so the range is
        // tested before the cast. The integer cases need no test: the largest 64-bit value, about
        // 1.8e19, is far below FLT_MAX, about 3.4e38.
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
    // `target` is written only after a successful read, so a failed figure leaves it as it was.
    const std::optional<T> value = read(figure);
    if (!value)
        return false;
    target = *value;
    return true;
}

// "Required" means that null is not accepted, not that the figure must be present: an absent one
// still keeps the default. Null reaches `read`, which has no number to give, and so fails. A
// caller that needs presence checks it first, as sm2_payload does.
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
    // The application's own figures (fractions as decimals, counts as integers) are settled first: exactly
    // what the steps below give them.
    const auto fraction = [](const PayloadFigure &figure) {
        // Also makes the cast in `narrow` well defined.
        return figure.kind == Kind::floating && figure.floatValue >= -static_cast<double>(FLT_MAX) &&
               figure.floatValue <= static_cast<double>(FLT_MAX);
    };
    const auto count = [](const PayloadFigure &figure) {
        return figure.kind == Kind::unsignedInteger && figure.unsignedValue <= std::numeric_limits<std::uint32_t>::max();
    };
    const auto integer = [](const PayloadFigure &figure) { return figure.kind == Kind::unsignedInteger; };
    // Any figure outside these shapes, including an absent or null one, falls through to the
    // general steps. A desiredRetention written as the integer 1 fails `fraction` here, for
    // example, and is read as 1.0 by figureF32 below.
    if (figures.isObject && (fraction(figures.stability) || integer(figures.stability)) &&
        (fraction(figures.difficulty) || integer(figures.difficulty)) && count(figures.repetitions) &&
        count(figures.lapses) && fraction(figures.desiredRetention)) {
        const auto narrow = [](const PayloadFigure &figure) {
            return figure.kind == Kind::floating ? static_cast<float>(figure.floatValue)
                                                 : static_cast<float>(figure.unsignedValue);
        };
        FsrsPayload payload;
        payload.stability = narrow(figures.stability);
        payload.difficulty = narrow(figures.difficulty);
        payload.repetitions = static_cast<std::uint32_t>(figures.repetitions.unsignedValue);
        payload.lapses = static_cast<std::uint32_t>(figures.lapses.unsignedValue);
        payload.desiredRetention = static_cast<float>(figures.desiredRetention.floatValue);
        return payload;
    }
    // Starts from the defaults, which remain for absent figures.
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
    // A figure written as null passes the presence test above but is refused here.
    if (figures.isObject && requiredFigure(figures.repetitions, payload.repetitions, figureU32) &&
        requiredFigure(figures.intervalDays, payload.intervalDays, figureU32) &&
        requiredFigure(figures.easeFactor, payload.easeFactor, figureF64) &&
        requiredFigure(figures.lapses, payload.lapses, figureU32))
        return payload;
    return std::nullopt;
}

// Accepts the payload of either scheduler: figures that one of them does not write stay at their
// defaults. desiredRetention and easeFactor are not looked at, so a wrong kind there does not
// matter. intervalDays is read as a signed 64-bit number, so unlike in sm2_payload it may be
// negative or exceed 32 bits.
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

// Converts the value at once instead of storing a figure, so null or text throws here.
float read_f32(json::StrictReader &reader)
{
    if (!starts_number(reader.peekAfterWhitespace()))
        throw Refused{};
    json::StrictReader::ScannedNumber number;
    reader.scanNumber(number);
    switch (number.kind) {
    case json::BufferedKind::unsignedInteger: return static_cast<float>(number.unsignedValue);
    case json::BufferedKind::signedInteger: return static_cast<float>(number.signedValue);
    default:
        // Within the float range a plain narrowing is the record reader's rounding; beyond it, its own rule.
        if (number.floatValue >= -static_cast<double>(FLT_MAX) && number.floatValue <= static_cast<double>(FLT_MAX))
            return static_cast<float>(number.floatValue);
        return json::detail::readF32(json::BufferedValue(number.floatValue));
    }
}

void read_f32_list(json::StrictReader &reader, std::vector<float> &values)
{
    if (reader.peekAfterWhitespace() != '[')
        throw Refused{};
    // Replaces earlier contents, and an empty list leaves the vector empty. If an element is
    // refused, the elements before it stay in `values`, so the vector is not usable after a throw.
    values.clear();
    reader.enterContainer();
    bool first = true;
    while (reader.nextElement(first))
        values.push_back(read_f32(reader));
    reader.endList();
    reader.leaveContainer();
}

namespace {

// A state's first members as the application writes them: the schema version 1 and the scheduler object, up
// to the value of "dueAt". The scheduler's spelling and version follow the common lead.
constexpr std::string_view kStateLead = R"("schemaVersion":1,"scheduler":{"algorithmID":")";

// Begins in the middle of a string value, because kStateLead ends with the opening quotation mark
// of the algorithm's name. The brace after the version ends the number: a tail for version 6
// cannot match the text 60.
constexpr json::FixedText<64> schedulerTail(Algorithm algorithm, std::uint32_t version)
{
    json::FixedText<64> tail;
    tail.append(rawValue(algorithm)).append(R"(","algorithmVersion":)").appendUnsigned(version).append(R"(},"dueAt":)");
    return tail;
}

// Built from the version constants, so raising a version changes the matched text too. A state
// stored with another version misses this shortcut and is read member by member.
constexpr auto kFsrsTail = schedulerTail(Algorithm::fsrs, kFsrsAlgorithmVersion);
constexpr auto kSm2Tail = schedulerTail(Algorithm::sm2, kSm2AlgorithmVersion);

// The scheduler object as one run of text: taken when the text is exactly the application's.
bool takeStateLead(json::StrictReader &reader, SchedulerStateView &state)
{
    // Remembered because the lead may match while both tails fail.
    const json::StrictReader::Mark start = reader.mark();
    // The scheduler object is one level deeper than the state: taken whole only far from the nesting limit.
    if (start.remainingDepth <= 1 || !reader.takeBytes(kStateLead.data(), kStateLead.size()))
        return false;
    if (reader.takeBytes(kFsrsTail.bytes.data(), kFsrsTail.size)) {
        state.scheduler = {Algorithm::fsrs, kFsrsAlgorithmVersion};
    } else if (reader.takeBytes(kSm2Tail.bytes.data(), kSm2Tail.size)) {
        state.scheduler = {Algorithm::sm2, kSm2AlgorithmVersion};
    } else {
        // Without this the reader would stand inside the algorithm's name, and the member loop
        // would start there. `state` has not been touched at this point.
        reader.restore(start);
        return false;
    }
    state.schemaVersion = 1;
    return true;
}

} // namespace

void read_state(json::StrictReader &reader, SchedulerStateView &state)
{
    static constexpr auto kStateKeys = key_set("schemaVersion", "scheduler", "dueAt", "lastReviewedAt", "payload");
    static constexpr auto kSchedulerKeys = key_set("algorithmID", "algorithmVersion");
    bool seen[5] = {};
    const auto member = [&](std::size_t key) {
        // Refuses a repeated state member, unlike a repeated payload key, whose last value counts.
        take(seen[key]);
        switch (key) {
        case 0: state.schemaVersion = read_u32(reader); break;
        case 1: {
            bool seenScheduler[2] = {};
            read_members(reader, kSchedulerKeys, [&](std::size_t schedulerKey) {
                take(seenScheduler[schedulerKey]);
                if (schedulerKey == 0)
                    state.scheduler.algorithmID = read_enum<Algorithm>(reader);
                else
                    state.scheduler.algorithmVersion = read_u32(reader);
            });
            // Half a scheduler description would otherwise pass with a default for the other half.
            if (!seenScheduler[0] || !seenScheduler[1])
                throw Refused{};
            break;
        }
        case 2: state.dueAt = read_optional_text(reader); break;
        case 3: state.lastReviewedAt = read_optional_text(reader); break;
        // Index 4, the payload: undeclared keys are skipped by the member loop and do not arrive
        // here.
        default: readPayload(reader, state.payload); break;
        }
    };
    if (reader.peekAfterWhitespace() != '{')
        throw Refused{};
    reader.enterContainer();
    bool first = true;
    std::size_t expected = 0;
    // On success the text up to and including the "dueAt" colon has been consumed.
    if (takeStateLead(reader, state)) {
        // Set by hand because `member` did not run for these two; a second "scheduler" later in
        // the object is thus still refused.
        seen[0] = seen[1] = true;
        // The reader already stands before the value of "dueAt", so it is read without looking for
        // its key.
        member(2);
        first = false;
        // Index of "lastReviewedAt", the key to try next, now with a comma before it.
        expected = 3;
        read_in_order<3, 4>(reader, kStateKeys, first, expected, member);
    }
    read_members_on(reader, kStateKeys, first, expected, member);
    // A missing payload is null, which no payload view reads.
    if (!seen[1] || !seen[4])
        throw Refused{};
}

} // namespace tavrel::engine::views
