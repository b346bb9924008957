#pragma once

#include "json/json_value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tavrel::engine::json {

// A value the writer cannot express as JSON text (binary or discarded dynamic values).
class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact JSON into one growing buffer. Numbers: integers in decimal; doubles in the shortest text that reads
// back to the same value, always with a decimal point or an exponent ("1.0", "0.25", "1e-7"), non-finite ones
// as null. Strings: quotation mark, backslash and control characters escaped, everything else as its bytes.
//
// The buffer is kept at its full size and the written length counted apart, so a write is a bounds check and
// a copy; take() cuts the buffer to the written length.
class JsonWriter {
public:
    explicit JsonWriter(std::size_t initialCapacity = 128) { buffer_.resize(initialCapacity); }
    JsonWriter(const JsonWriter &) = default;
    JsonWriter &operator=(const JsonWriter &) = default;
    // A writer moved from is left empty (its written length goes with the buffer).
    JsonWriter(JsonWriter &&other) noexcept
        : buffer_(std::move(other.buffer_)), length_(std::exchange(other.length_, 0))
    {
        other.buffer_.clear();
    }
    JsonWriter &operator=(JsonWriter &&other) noexcept
    {
        if (this != &other) {
            buffer_ = std::move(other.buffer_);
            length_ = std::exchange(other.length_, 0);
            other.buffer_.clear();
        }
        return *this;
    }
    ~JsonWriter() = default;

    void writeRaw(std::string_view text)
    {
        if (!text.empty())
            std::memcpy(room(text.size()), text.data(), text.size());
        length_ += text.size();
    }
    void reserve(std::size_t capacity)
    {
        if (capacity > buffer_.size())
            buffer_.resize(capacity);
    }
    void writeNull() { writeRaw("null"); }
    void writeBool(bool value)
    {
        if (value)
            writeRaw("true");
        else
            writeRaw("false");
    }
    void writeUnsigned(std::uint64_t value)
    {
        // Counts, days and versions: mostly a single digit.
        if (value < 10 && length_ < buffer_.size()) {
            buffer_.data()[length_++] = static_cast<char>('0' + value);
            return;
        }
        writeLongerUnsigned(value);
    }
    void writeSigned(std::int64_t value);
    void writeDouble(double value);
    void writeString(std::string_view text);
    // A string known to need no escape (every byte plain): quoted as it is.
    void writePlainString(std::string_view text)
    {
        char *at = room(text.size() + 2);
        at[0] = '"';
        if (!text.empty())
            std::memcpy(at + 1, text.data(), text.size());
        at[text.size() + 1] = '"';
        length_ += text.size() + 2;
    }
    // A dynamic value; objects come out in their map's key order, which is byte order.
    void writeValue(const JsonValue &value);

    // Room for up to `size` bytes, written through a plain pointer with the put functions below and no check
    // per piece; closeSpan takes the end of what was written there.
    [[nodiscard]] char *openSpan(std::size_t size) { return room(size); }
    void closeSpan(const char *end) noexcept { length_ = static_cast<std::size_t>(end - buffer_.data()); }

    // Starts the text again; the buffer and its room stay.
    void clear() noexcept { length_ = 0; }
    // Bytes of room the writer holds, written or not.
    [[nodiscard]] std::size_t capacity() const noexcept { return buffer_.size(); }

    // The text written so far; valid until the next write.
    [[nodiscard]] std::string_view text() const noexcept { return {buffer_.data(), length_}; }
    [[nodiscard]] std::string take() noexcept
    {
        buffer_.resize(length_);
        length_ = 0;
        return std::move(buffer_);
    }

private:
    // Room for `size` more bytes after the written ones; they count once length_ moves past them.
    char *room(std::size_t size)
    {
        if (buffer_.size() - length_ < size)
            grow(size);
        return buffer_.data() + length_;
    }
    void grow(std::size_t size);
    void writeLongerUnsigned(std::uint64_t value);
    void writeChar(char c)
    {
        *room(1) = c;
        ++length_;
    }

    // Bytes from length_ on are room, not text.
    std::string buffer_;
    std::size_t length_ = 0;
};

// Pieces of text written at a plain pointer (inside a writer's span); each returns the end of what it wrote.
inline char *putRaw(char *at, std::string_view text) noexcept
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}
// Needs 20 bytes of room.
char *putUnsignedText(char *at, std::uint64_t value) noexcept;
// The writer's form of any double; needs kDoubleTextRoom bytes of room, more than the text itself takes.
inline constexpr std::size_t kDoubleTextRoom = 64;
char *putDoubleText(char *at, double value) noexcept;

// The writer's form of a double (finite or not), e.g. for error texts that show a number.
[[nodiscard]] std::string formatDouble(double value);
void appendDouble(std::string &out, double value);
// The same text as appendDouble, always through the general shortest conversion; kept to check the direct
// conversion of widened floats against it.
void appendDoubleGeneral(std::string &out, double value);
void appendQuoted(std::string &out, std::string_view text);

} // namespace tavrel::engine::json
