/*
 * Writes the JSON envelope around an operation's outcome: a fixed start, then either the result
 * with a null error or a null result with the error. The start ends right after the "result" key,
 * so exactly one value and one closing piece must follow it.
 */
#include "model/envelope.h"

#include "json/json_writer.h"
#include "json/string_bytes.h"
#include "model/engine_version.h"

namespace tavrel::engine {

void serialize_engine_error(json::JsonWriter &writer, const EngineError &error)
{
    writer.writeRaw(R"({"code":)");
    writer.writeString(engine_error_code(error.kind));
    writer.writeRaw(R"(,"message":)");
    // Goes through writeString because the detail may quote received text, such as an unreadable
    // id holding a quotation mark.
    writer.writeString(engine_error_message(error));
    writer.writeRaw("}");
}

void write_response_start(json::JsonWriter &writer)
{
    // The same bytes open every response: composed at compile time.
    static constexpr auto kStart = [] {
        // Runs during compilation, where reaching the throw stops the build; a version text that
        // would need escaping therefore never gets into a response.
        for (const char byte : kEngineVersion)
            if (byte == '"' || byte == '\\' || static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) >= 0x80)
                throw "the engine version is written as it stands";
        json::FixedText<128> text;
        text.append(R"({"schemaVersion":)")
            .appendUnsigned(kResponseSchemaVersion)
            .append(R"(,"engineVersion":")")
            .append(kEngineVersion)
            .append(R"(","result":)");
        return text;
    }();
    writer.writeRaw(kStart.view());
}

namespace {

void writeEnvelopeFailure(json::JsonWriter &writer, const EngineError &error)
{
    // The leading null is the value of the "result" key that write_response_start left open.
    writer.writeRaw(R"(null,"error":)");
    serialize_engine_error(writer, error);
    writer.writeRaw("}");
}

} // namespace

std::string serialize_engine_response(const EngineOutcome &outcome)
{
    json::JsonWriter writer(128);
    write_response_start(writer);
    if (outcome) {
        writer.writeValue(outcome.value());
        writer.writeRaw(kResponseSuccessEnd);
    } else {
        writeEnvelopeFailure(writer, outcome.error());
    }
    return writer.take();
}

std::string serialize_engine_response(const OperationOutcome &outcome)
{
    const WrittenResult *written = outcome.written();
    json::JsonWriter writer(written != nullptr ? written->text.size() + 128 : 128);
    write_response_start(writer);
    if (written != nullptr) {
        // Copied without a check, so the text must already be one complete JSON value.
        writer.writeRaw(written->text);
        writer.writeRaw(kResponseSuccessEnd);
    } else if (const json::JsonValue *value = outcome.dynamicValue()) {
        writer.writeValue(*value);
        writer.writeRaw(kResponseSuccessEnd);
    } else {
        // With both pointers null the outcome holds an EngineError, which error() requires.
        writeEnvelopeFailure(writer, outcome.error());
    }
    return writer.take();
}

} // namespace tavrel::engine
