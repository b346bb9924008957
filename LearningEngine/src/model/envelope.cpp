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

std::string serialize_engine_response(const EngineOutcome &outcome)
{
    json::JsonWriter writer(128);
    writer.writeRaw(R"({"schemaVersion":)");
    writer.writeUnsigned(kResponseSchemaVersion);
    writer.writeRaw(R"(,"engineVersion":)");
    writer.writeString(kEngineVersion);
    writer.writeRaw(R"(,"result":)");
    if (outcome) {
        writer.writeValue(outcome.value());
        writer.writeRaw(R"(,"error":null})");
    } else {
        writer.writeRaw(R"(null,"error":)");
        serialize_engine_error(writer, outcome.error());
        writer.writeRaw("}");
    }
    return writer.take();
}

} // namespace tavrel::engine
