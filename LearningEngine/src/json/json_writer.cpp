#include "json/json_writer.h"
#include "json/string_bytes.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace tavrel::engine::json {

void appendDouble(std::string &out, double value)
{
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    if (value == 0.0) {
        out.append(std::signbit(value) ? "-0.0" : "0.0");
        return;
    }
    // The shortest round-trip digits, then laid out: plain decimals for magnitudes from 1e-5 up to 1e16,
    // an exponent beyond, always with a decimal point or an exponent. Composed in place, appended once;
    // pieces are copied in fixed 24-byte blocks (the buffers leave room), which compile to plain moves.
    char scientific[48];
    const auto result = std::to_chars(scientific, scientific + 40, value, std::chars_format::scientific);
    const char *cursor = scientific;
    const char *const end = result.ptr;
    char text[80];
    char *put = text;
    if (*cursor == '-') {
        *put++ = '-';
        ++cursor;
    }
    // "d.ddde+XX" or "de+XX": the exponent is the short tail after the last 'e'.
    const char *e = end - 1;
    while (*e != 'e')
        --e;
    char digits[48];
    digits[0] = cursor[0];
    int length = 1;
    if (cursor[1] == '.') {
        std::memcpy(digits + 1, cursor + 2, 24);
        length += static_cast<int>(e - (cursor + 2));
    }
    int exponent = 0;
    const char *exponentDigit = e + 1;
    const bool negativeExponent = *exponentDigit == '-';
    if (*exponentDigit == '+' || *exponentDigit == '-')
        ++exponentDigit;
    for (; exponentDigit < end; ++exponentDigit)
        exponent = exponent * 10 + (*exponentDigit - '0');
    if (negativeExponent)
        exponent = -exponent;

    const int kk = exponent + 1; // 10^(kk-1) <= |value| < 10^kk
    const int k = kk - length;
    if (k >= 0 && kk <= 16) {
        std::memcpy(put, digits, 24);
        put += length;
        std::memset(put, '0', 16);
        put += kk - length;
        *put++ = '.';
        *put++ = '0';
    } else if (kk > 0 && kk <= 16) {
        std::memcpy(put, digits, 24);
        put += kk;
        *put++ = '.';
        std::memcpy(put, digits + kk, 24);
        put += length - kk;
    } else if (kk > -5 && kk <= 0) {
        *put++ = '0';
        *put++ = '.';
        std::memset(put, '0', 8);
        put += -kk;
        std::memcpy(put, digits, 24);
        put += length;
    } else {
        *put++ = digits[0];
        if (length > 1) {
            *put++ = '.';
            std::memcpy(put, digits + 1, 24);
            put += length - 1;
        }
        *put++ = 'e';
        put = std::to_chars(put, text + sizeof text, kk - 1).ptr;
    }
    out.append(text, static_cast<std::size_t>(put - text));
}

std::string formatDouble(double value)
{
    std::string text;
    appendDouble(text, value);
    return text;
}

void appendQuoted(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Runs without anything to escape, eight bytes at a time.
        while (i + 8 <= text.size()) {
            std::uint64_t chunk;
            std::memcpy(&chunk, text.data() + i, sizeof chunk);
            if (hasSpecialByte(chunk))
                break;
            i += 8;
        }
        if (i >= text.size())
            break;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (kPlain[byte])
            continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        switch (byte) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xf]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(text.data() + start, text.size() - start);
    out += '"';
}

void JsonWriter::writeUnsigned(std::uint64_t value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
}

void JsonWriter::writeSigned(std::int64_t value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
}

void JsonWriter::writeDouble(double value)
{
    appendDouble(buffer_, value);
}

void JsonWriter::writeString(std::string_view text)
{
    appendQuoted(buffer_, text);
}

void JsonWriter::writeValue(const JsonValue &value)
{
    switch (value.type()) {
    case JsonValue::value_t::null: writeNull(); return;
    case JsonValue::value_t::boolean: writeBool(value.get<bool>()); return;
    case JsonValue::value_t::number_unsigned: writeUnsigned(value.get<std::uint64_t>()); return;
    case JsonValue::value_t::number_integer: writeSigned(value.get<std::int64_t>()); return;
    case JsonValue::value_t::number_float: writeDouble(value.get<double>()); return;
    case JsonValue::value_t::string: writeString(value.get_ref<const std::string &>()); return;
    case JsonValue::value_t::array: {
        buffer_ += '[';
        bool first = true;
        for (const JsonValue &item : value.get_ref<const JsonValue::array_t &>()) {
            if (!first)
                buffer_ += ',';
            first = false;
            writeValue(item);
        }
        buffer_ += ']';
        return;
    }
    case JsonValue::value_t::object: {
        buffer_ += '{';
        bool first = true;
        for (const auto &[key, item] : value.get_ref<const JsonValue::object_t &>()) {
            if (!first)
                buffer_ += ',';
            first = false;
            writeString(key);
            buffer_ += ':';
            writeValue(item);
        }
        buffer_ += '}';
        return;
    }
    case JsonValue::value_t::binary:
    case JsonValue::value_t::discarded: break;
    }
    throw JsonWriteError("value cannot be written as JSON text");
}

} // namespace tavrel::engine::json
