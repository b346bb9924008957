#pragma once

#include "json/json_value.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrel::engine::json {

// A value the writer cannot express as JSON text (binary or discarded dynamic values).
class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact JSON into one growing buffer. Numbers: integers in decimal; doubles in the shortest text that reads
// back to the same value, always with a decimal point or an exponent ("1.0", "0.25", "1e-7"), non-finite ones
// as null. Strings: quotation mark, backslash and control characters escaped, everything else as its bytes.
class JsonWriter {
public:
    explicit JsonWriter(std::size_t initialCapacity = 128) { buffer_.reserve(initialCapacity); }
    // Writes into a buffer kept from an earlier call: emptied, its memory reused.
    JsonWriter(std::string &&reused, std::size_t initialCapacity) : buffer_(std::move(reused))
    {
        buffer_.clear();
        buffer_.reserve(initialCapacity);
    }

    void writeRaw(std::string_view text) { buffer_.append(text); }
    void reserve(std::size_t capacity) { buffer_.reserve(capacity); }
    void writeNull() { buffer_.append("null"); }
    void writeBool(bool value) { buffer_.append(value ? "true" : "false"); }
    void writeUnsigned(std::uint64_t value);
    void writeSigned(std::int64_t value);
    void writeDouble(double value);
    void writeString(std::string_view text);
    // A string known to need no escape (every byte plain): quoted as it is.
    void writePlainString(std::string_view text)
    {
        buffer_ += '"';
        buffer_.append(text);
        buffer_ += '"';
    }
    // A dynamic value; objects come out in their map's key order, which is byte order.
    void writeValue(const JsonValue &value);

    [[nodiscard]] const std::string &text() const noexcept { return buffer_; }
    [[nodiscard]] std::string take() noexcept { return std::move(buffer_); }

private:
    std::string buffer_;
};

// The writer's form of a double (finite or not), e.g. for error texts that show a number.
[[nodiscard]] std::string formatDouble(double value);
void appendDouble(std::string &out, double value);
// The same text as appendDouble, always through the general shortest conversion; kept to check the direct
// conversion of widened floats against it.
void appendDoubleGeneral(std::string &out, double value);
void appendQuoted(std::string &out, std::string_view text);

} // namespace tavrel::engine::json
