/*
 * Builds the errors of JSON decoding: a kind, a one-sentence text and an optional position. The
 * factories start without a position, and at() adds it later, both as a field and as a suffix of
 * the text. The describe functions turn an offending value into a phrase that fits the `found`
 * argument of the type and value errors, with describeFound choosing among them by the value's
 * kind.
 */
#include "json/decode_error.h"

#include "json/buffered_value.h"
#include "json/json_writer.h"

#include <charconv>

namespace tavrel::engine::json {

namespace {

constexpr char kBacktick = '`';

// The prefix brings its own trailing space, so "missing field " and the key stability give:
// missing field `stability`.
std::string quotedKey(std::string_view prefix, std::string_view key)
{
    std::string text;
    text.reserve(prefix.size() + key.size() + 2);
    text.append(prefix);
    text += kBacktick;
    text.append(key);
    text += kBacktick;
    return text;
}

} // namespace

DecodeError DecodeError::missingField(std::string_view key)
{
    return {DecodeErrorKind::missingField, quotedKey("missing field ", key), std::nullopt};
}

DecodeError DecodeError::duplicateField(std::string_view key)
{
    return {DecodeErrorKind::duplicateField, quotedKey("duplicate field ", key), std::nullopt};
}

DecodeError DecodeError::invalidType(std::string_view found, std::string_view expected)
{
    std::string text = "invalid type: ";
    text.append(found).append(", expected ").append(expected);
    return {DecodeErrorKind::invalidType, std::move(text), std::nullopt};
}

DecodeError DecodeError::invalidValue(std::string_view found, std::string_view expected)
{
    std::string text = "invalid value: ";
    text.append(found).append(", expected ").append(expected);
    return {DecodeErrorKind::invalidValue, std::move(text), std::nullopt};
}

// The accepted names keep the order of the span: hrd against again and hard gives: unknown variant
// `hrd`, expected one of `again`, `hard`.
DecodeError DecodeError::unknownVariant(std::string_view given, std::span<const std::string_view> expected)
{
    std::string text = quotedKey("unknown variant ", given);
    text.append(", expected one of ");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0)
            text.append(", ");
        text += kBacktick;
        text.append(expected[i]);
        text += kBacktick;
    }
    return {DecodeErrorKind::unknownVariant, std::move(text), std::nullopt};
}

DecodeError DecodeError::invalidLength(std::size_t length, std::string_view expected)
{
    std::string text = "invalid length ";
    text.append(std::to_string(length)).append(", expected ").append(expected);
    return {DecodeErrorKind::invalidLength, std::move(text), std::nullopt};
}

DecodeError DecodeError::syntax(std::string_view description)
{
    // The kind is derived from the exact wording, so rewording either text where it is raised,
    // without changing it here too, turns that error into a plain syntax one.
    DecodeErrorKind kind = DecodeErrorKind::syntax;
    if (description == "trailing characters")
        kind = DecodeErrorKind::trailingCharacters;
    else if (description == "recursion limit exceeded")
        kind = DecodeErrorKind::recursionLimit;
    return {kind, std::string(description), std::nullopt};
}

DecodeError &DecodeError::at(TextPosition where)
{
    // The first position wins. A later call neither replaces it nor appends a second suffix, so
    // the field and the text keep naming the same place.
    if (position)
        return *this;
    position = where;
    text.append(" at line ").append(std::to_string(where.line)).append(" column ").append(std::to_string(where.column));
    return *this;
}

std::string describeUnsigned(std::uint64_t value)
{
    return "integer `" + std::to_string(value) + "`";
}

std::string describeSigned(std::int64_t value)
{
    return "integer `" + std::to_string(value) + "`";
}

std::string describeFloat(double value)
{
    return "floating point `" + formatDouble(value) + "`";
}

std::string describeBoolean(bool value)
{
    return value ? "boolean `true`" : "boolean `false`";
}

// The text in double quotes with quotation mark, backslash and control characters escaped, so that an
// error text stays on one line and shows what was sent.
std::string describeString(std::string_view value)
{
    std::string text = "string \"";
    text.reserve(value.size() + 10);
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // pass the `< 0x20` test as control characters.
        const auto byte = static_cast<unsigned char>(value[i]);
        switch (byte) {
        case '"': text.append("\\\""); break;
        case '\\': text.append("\\\\"); break;
        case '\n': text.append("\\n"); break;
        case '\r': text.append("\\r"); break;
        case '\t': text.append("\\t"); break;
        case 0: text.append("\\0"); break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char hex[8];
                // to_chars writes no terminating null, so the digits are appended by the range up
                // to `end`.
                auto end = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned>(byte), 16).ptr;
                text.append("\\u{").append(hex, end).append("}");
            } else if (byte == 0xc2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                       static_cast<unsigned char>(value[i + 1]) <= 0x9f) {
                // C1 control characters (U+0080 to U+009F) are escaped as well.
                char hex[8];
                auto end = std::to_chars(hex, hex + sizeof hex,
                                         static_cast<unsigned>(static_cast<unsigned char>(value[i + 1])), 16)
                               .ptr;
                text.append("\\u{").append(hex, end).append("}");
                // The second byte is already used; without this step the loop would copy it again
                // as a stray byte.
                ++i;
            } else {
                // Other bytes are copied unchanged, which keeps the remaining multi-byte
                // characters whole.
                text += static_cast<char>(byte);
            }
        }
    }
    text += '"';
    return text;
}

// Lists and objects are named by shape alone, without their contents, whereas a string is quoted
// in full.
std::string describeFound(const BufferedValue &value)
{
    switch (value.kind()) {
    case BufferedKind::null: return "null";
    case BufferedKind::boolean: return describeBoolean(value.asBool());
    case BufferedKind::unsignedInteger: return describeUnsigned(value.asUnsigned());
    case BufferedKind::signedInteger: return describeSigned(value.asSigned());
    case BufferedKind::floating: return describeFloat(value.asFloat());
    case BufferedKind::text: return describeString(value.asText());
    case BufferedKind::list: return "sequence";
    case BufferedKind::object: return "map";
    }
    // The switch returns for every enumerator; this line gives the function a result on the path
    // after it.
    return "null";
}

} // namespace tavrel::engine::json
