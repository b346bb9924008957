#include "model/envelope.h"

#include "entry/engine_version.h"
#include "json/json_writer.h"

namespace tavrel::engine {

void serialize_engine_error(json::JsonWriter &writer, const EngineError &error)
{
    writer.writeRaw(R"({"code":)");
    writer.writeString(engine_error_code(error.kind));
    writer.writeRaw(R"(,"message":)");
    writer.writeString(engine_error_message(error));
    writer.writeRaw("}");
}

namespace {

void writeEnvelopeStart(json::JsonWriter &writer)
{
    writer.writeRaw(R"({"schemaVersion":)");
    writer.writeUnsigned(kResponseSchemaVersion);
    writer.writeRaw(R"(,"engineVersion":)");
    writer.writeString(kEngineVersion);
    writer.writeRaw(R"(,"result":)");
}

} // namespace

void write_response_start(json::JsonWriter &writer)
{
    // The same bytes for every response: written once, then copied.
    static const std::string kStart = [] {
        json::JsonWriter start(64);
        writeEnvelopeStart(start);
        return start.take();
    }();
    writer.writeRaw(kStart);
}

namespace {

void writeEnvelopeFailure(json::JsonWriter &writer, const EngineError &error)
{
    writer.writeRaw(R"(null,"error":)");
    serialize_engine_error(writer, error);
    writer.writeRaw("}");
}

} // namespace

std::string serialize_engine_response(const EngineOutcome &outcome)
{
    json::JsonWriter writer(128);
    writeEnvelopeStart(writer);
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
    writeEnvelopeStart(writer);
    if (written != nullptr) {
        writer.writeRaw(written->text);
        writer.writeRaw(kResponseSuccessEnd);
    } else if (const json::JsonValue *value = outcome.dynamicValue()) {
        writer.writeValue(*value);
        writer.writeRaw(kResponseSuccessEnd);
    } else {
        writeEnvelopeFailure(writer, outcome.error());
    }
    return writer.take();
}

} // namespace tavrel::engine
