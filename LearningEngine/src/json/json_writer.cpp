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
    // an exponent beyond, always with a decimal point or an exponent. Composed in place, appended once.
    char scientific[40];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const char *cursor = scientific;
    const char *const end = result.ptr;
    char text[64];
    char *put = text;
    if (*cursor == '-') {
        *put++ = '-';
        ++cursor;
    }
    char digits[24];
    int length = 0;
    for (; cursor < end && *cursor != 'e'; ++cursor)
        if (*cursor != '.')
            digits[length++] = *cursor;
    int exponent = 0;
    if (cursor < end) {
        ++cursor; // the 'e'
        bool negativeExponent = false;
        if (cursor < end && (*cursor == '+' || *cursor == '-'))
            negativeExponent = *cursor++ == '-';
        for (; cursor < end; ++cursor)
            exponent = exponent * 10 + (*cursor - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    const auto copy = [&put](const char *from, int count) {
        std::memcpy(put, from, static_cast<std::size_t>(count));
        put += count;
    };
    const auto fill = [&put](char byte, int count) {
        std::memset(put, byte, static_cast<std::size_t>(count));
        put += count;
    };

    const int kk = exponent + 1; // 10^(kk-1) <= |value| < 10^kk
    const int k = kk - length;
    if (k >= 0 && kk <= 16) {
        copy(digits, length);
        fill('0', kk - length);
        *put++ = '.';
        *put++ = '0';
    } else if (kk > 0 && kk <= 16) {
        copy(digits, kk);
        *put++ = '.';
        copy(digits + kk, length - kk);
    } else if (kk > -5 && kk <= 0) {
        *put++ = '0';
        *put++ = '.';
        fill('0', -kk);
        copy(digits, length);
    } else {
        *put++ = digits[0];
        if (length > 1) {
            *put++ = '.';
            copy(digits + 1, length - 1);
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
