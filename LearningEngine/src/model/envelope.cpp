#include "model/envelope.h"

#include "entry/engine_version.h"
#include "json/json_writer.h"

#include <array>
#include <string_view>

namespace tavrel::engine {

void serialize_engine_error(json::JsonWriter &writer, const EngineError &error)
{
    writer.writeRaw(R"({"code":)");
    writer.writeString(engine_error_code(error.kind));
    writer.writeRaw(R"(,"message":)");
    writer.writeString(engine_error_message(error));
    writer.writeRaw("}");
}

void write_response_start(json::JsonWriter &writer)
{
    // The same bytes open every response: composed at compile time.
    static constexpr auto kStart = [] {
        struct Text {
            std::array<char, 128> bytes{};
            std::size_t size = 0;
            constexpr void append(std::string_view piece)
            {
                for (const char byte : piece)
                    bytes[size++] = byte;
            }
        } text;
        text.append(R"({"schemaVersion":)");
        std::uint32_t version = kResponseSchemaVersion;
        char digits[10] = {};
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + version % 10);
            version /= 10;
        } while (version != 0);
        while (count > 0)
            text.bytes[text.size++] = digits[--count];
        text.append(R"(,"engineVersion":")");
        for (const char byte : kEngineVersion)
            if (byte == '"' || byte == '\\' || static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) >= 0x80)
                throw "the engine version is written as it stands";
        text.append(kEngineVersion);
        text.append(R"(","result":)");
        return text;
    }();
    writer.writeRaw(std::string_view(kStart.bytes.data(), kStart.size));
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
