#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::engine::json {

class BufferedValue;

enum class DecodeErrorKind : std::uint8_t {
    missingField,
    duplicateField,
    invalidType,
    invalidValue,
    unknownVariant,
    invalidLength,
    syntax,
    trailingCharacters,
    recursionLimit,
};

// Where the reader stood when it failed: line counted from 1, column in bytes since the last line feed.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 0;
    friend bool operator==(const TextPosition &, const TextPosition &) = default;
};

// One failure to read a request. `text` is the complete description handed to the caller, position suffix
// included when there is one ("EOF while parsing a value at line 1 column 0").
struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::syntax;
    std::string text;
    std::optional<TextPosition> position;

    friend bool operator==(const DecodeError &, const DecodeError &) = default;

    [[nodiscard]] static DecodeError missingField(std::string_view key);
    [[nodiscard]] static DecodeError duplicateField(std::string_view key);
    // `found` is a value description as made by describeFound().
    [[nodiscard]] static DecodeError invalidType(std::string_view found, std::string_view expected);
    [[nodiscard]] static DecodeError invalidValue(std::string_view found, std::string_view expected);
    [[nodiscard]] static DecodeError unknownVariant(std::string_view given, std::span<const std::string_view> expected);
    [[nodiscard]] static DecodeError invalidLength(std::size_t length, std::string_view expected);
    [[nodiscard]] static DecodeError syntax(std::string_view description);

    // Appends " at line L column C" once; an error that already has a position keeps it.
    DecodeError &at(TextPosition where);
};

// Thrown inside the readers only; every public entry point catches it and answers an Expected.
class DecodeFailure : public std::exception {
public:
    explicit DecodeFailure(DecodeError error) : error_(std::move(error)) {}
    [[nodiscard]] const char *what() const noexcept override { return error_.text.c_str(); }
    [[nodiscard]] const DecodeError &error() const noexcept { return error_; }
    [[nodiscard]] DecodeError &error() noexcept { return error_; }

private:
    DecodeError error_;
};

// How error texts name a value that was found: "string \"x\"", "integer `3`", "floating point `2.0`",
// "boolean `true`", "null", "sequence", "map".
[[nodiscard]] std::string describeFound(const BufferedValue &value);
[[nodiscard]] std::string describeUnsigned(std::uint64_t value);
[[nodiscard]] std::string describeSigned(std::int64_t value);
[[nodiscard]] std::string describeFloat(double value);
[[nodiscard]] std::string describeBoolean(bool value);
[[nodiscard]] std::string describeString(std::string_view value);

} // namespace tavrel::engine::json
