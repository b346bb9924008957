/*
 * Splits a request text into its operation and a buffered body, without knowing the record that
 * the operation expects. The first byte chooses the object or the array form; either reader takes
 * out the operation name and buffers the rest for RequestBody to read later. Failures on the way
 * are thrown as DecodeFailure and become a returned error in deserialize_engine_request.
 */
#include "model/request_envelope.h"

#include "json/strict_reader.h"

namespace tavrel::engine {

namespace {

constexpr std::string_view kTagKey = kOperationKey;
constexpr std::string_view kEnvelopeDescription = "internally tagged enum EngineRequest";
constexpr std::string_view kTagDescription = "variant identifier";

using json::DecodeError;
using json::DecodeFailure;
using json::StrictReader;

// A failure found inside a container is placed where the reader stands once the container's closing byte
// (if it is next) has been taken, so "{}" fails at column 2.
[[noreturn]] void failAfterClosing(StrictReader &reader, DecodeError error, char closing)
{
    if (reader.peekAfterWhitespace() == closing)
        reader.advance();
    throw DecodeFailure(std::move(error.at(reader.position())));
}

// The tag's value: a string naming one of the operations.
Operation readTag(StrictReader &reader)
{
    const int next = reader.peekAfterWhitespace();
    if (next < 0)
        reader.failAhead(json::syntax::eofInValue);
    if (next != '"') {
        std::string found = reader.readForTypeError();
        throw DecodeFailure(DecodeError::invalidType(found, kTagDescription).at(reader.position()));
    }
    const std::string name = reader.readString();
    if (const std::optional<Operation> operation = operationFromText(name))
        return *operation;
    // The name has been consumed by now, so the position is the one just after its closing quote.
    throw DecodeFailure(DecodeError::unknownVariant(name, kOperationNames).at(reader.position()));
}

// The tag may stand anywhere among the members: {"a":1,"operation":"pomodoro","b":2} gives
// pomodoro with a and b, in that order. Other keys are kept as they come, repeated ones included,
// and are left to the record's reader.
std::pair<Operation, json::BufferedValue> readObjectForm(StrictReader &reader)
{
    reader.enterContainer();
    std::optional<Operation> operation;
    json::BufferedValue::Object members;
    members.reserve(8);
    bool first = true;
    while (reader.nextKey(first)) {
        std::string key = reader.readString();
        if (key == kTagKey) {
            // Checked before the colon and the value are read, so a second tag fails as a
            // duplicate whatever its value is.
            if (operation)
                failAfterClosing(reader, DecodeError::duplicateField(kTagKey), '}');
            reader.readColon();
            operation = readTag(reader);
            continue;
        }
        reader.readColon();
        members.push_back({std::move(key), reader.readValue()});
    }
    // Must come before endObject, because failAfterClosing expects to take the closing brace
    // itself.
    if (!operation)
        failAfterClosing(reader, DecodeError::missingField(kTagKey), '}');
    reader.endObject();
    reader.leaveContainer();
    return {*operation, json::BufferedValue(std::move(members))};
}

std::pair<Operation, json::BufferedValue> readArrayForm(StrictReader &reader)
{
    reader.enterContainer();
    bool first = true;
    if (!reader.nextElement(first))
        failAfterClosing(reader, DecodeError::missingField(kTagKey), ']');
    const Operation operation = readTag(reader);
    json::BufferedValue::List elements;
    // Continues with the same flag as the call above, so the operation name counts as the first
    // element and the body starts at the second.
    while (reader.nextElement(first))
        elements.push_back(reader.readValue());
    reader.endList();
    reader.leaveContainer();
    return {operation, json::BufferedValue(std::move(elements))};
}

} // namespace

std::optional<Operation> operationFromText(std::string_view text) noexcept
{
    // The index becomes the enum value, so kOperationNames must keep the order of Operation:
    // "planSession" is found at 1, which is Operation::planSession. The match is exact, including
    // case.
    for (std::size_t i = 0; i < kOperationNames.size(); ++i)
        if (kOperationNames[i] == text)
            return static_cast<Operation>(i);
    return std::nullopt;
}

json::Expected<EngineRequest, DecodeError> deserialize_engine_request(std::string_view request_json)
{
    StrictReader reader(request_json);
    try {
        std::pair<Operation, json::BufferedValue> envelope;
        switch (reader.peekAfterWhitespace()) {
        // Has no break, as it relies on failAhead not returning.
        case -1: reader.failAhead(json::syntax::eofInValue);
        case '{': envelope = readObjectForm(reader); break;
        case '[': envelope = readArrayForm(reader); break;
        default: {
            std::string found = reader.readForTypeError();
            throw DecodeFailure(DecodeError::invalidType(found, kEnvelopeDescription).at(reader.position()));
        }
        }
        // Text after the envelope is reported only once the record has been read without error.
        std::optional<DecodeError> trailing;
        // The extra byte is only peeked at, hence peekPosition. The error travels inside the body
        // instead of being thrown, which lets a record error take precedence.
        if (!reader.atEndAfterWhitespace())
            trailing = DecodeError::syntax(json::syntax::trailingCharacters).at(reader.peekPosition());
        EngineRequest request{envelope.first, RequestBody(std::move(envelope.second), std::move(trailing))};
        return request;
    } catch (DecodeFailure &failure) {
        // Only decoding failures are turned into a result; another exception, such as a failed
        // allocation, passes to the caller.
        return std::move(failure.error());
    }
}

} // namespace tavrel::engine
