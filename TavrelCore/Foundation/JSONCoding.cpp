/*
 * Converts instants between RFC 3339 text and seconds from the reference date, singly or in place
 * across a JSON tree, and writes trees as compact text once they pass its checks. rewriteInstants
 * hands each path to rewriteAt, which descends one key at a time and, at the path's end, turns the
 * value into a QDateTime and encodes it in the target form. The tree is changed as the walk goes,
 * so an exception leaves the instants handled earlier already rewritten.
 */
#include "Foundation/JSONCoding.h"

#include "Foundation/JsonText.h"
#include "Foundation/Rfc3339.h"

#include <cmath>

namespace tavrel {

namespace {

constexpr std::int64_t referenceDateUnixMilliseconds = referenceDateUnixSeconds * 1000;

bool hasNonFiniteNumber(const nlohmann::json &tree)
{
    switch (tree.type()) {
    case nlohmann::json::value_t::number_float:
        return !std::isfinite(tree.get_ref<const double &>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
        // Iterating an object yields its member values, so both container kinds share this loop.
        // Each nesting level costs one call frame, and an empty container counts as finite.
        for (const auto &element : tree)
            if (hasNonFiniteNumber(element))
                return true;
        return false;
    default:
        return false;
    }
}

// "previousState.dueAt" returns "previousState" and leaves "dueAt" in rest. Without a dot the
// whole path is returned and rest becomes empty, which rewriteAt takes as the end of the path.
std::string_view firstSegment(std::string_view path, std::string_view &rest)
{
    const auto dot = path.find('.');
    if (dot == std::string_view::npos) {
        rest = {};
        return path;
    }
    rest = path.substr(dot + 1);
    return path.substr(0, dot);
}

void rewriteAt(nlohmann::json &node, std::string_view path, JSONInstantForm from, JSONInstantForm to,
               const std::string &walked)
{
    // Tested before the end of the path, so a null instant stays null instead of raising an error.
    if (node.is_null())
        return;
    if (path.empty()) {
        // This direction parses the text itself because decodeInstant reports failures as
        // DecodingError, while a failure during writing has to be an EncodingError.
        if (from == JSONInstantForm::rfc3339) {
            // Writing: the neutral tree must hold an instant here.
            const auto parsed = node.is_string() ? parseRfc3339(QString::fromStdString(node.get<std::string>()))
                                                 : std::nullopt;
            if (!parsed)
                throw EncodingError(EncodingError::Kind::invalidValue, "no instant at " + walked);
            node = encodeInstant(*parsed, to);
        } else {
            node = encodeInstant(decodeInstant(node, from, walked), to);
        }
        return;
    }
    std::string_view rest;
    const std::string_view key = firstSegment(path, rest);
    if (key == "*") {
        if (!node.is_array() && !node.is_object())
            return;
        for (auto &element : node)
            rewriteAt(element, rest, from, to, walked + ".*");
        return;
    }
    if (!node.is_object())
        return;
    const auto found = node.find(key);
    if (found == node.end())
        return;
    // The first key is added without a leading dot, so errors name the place as the path list
    // spells it.
    rewriteAt(*found, rest, from, to, walked.empty() ? std::string(key) : walked + "." + std::string(key));
}

} // namespace

nlohmann::json encodeInstant(const QDateTime &instant, JSONInstantForm form)
{
    if (!instant.isValid())
        throw EncodingError(EncodingError::Kind::invalidValue, "an instant is not valid");
    if (form == JSONInstantForm::rfc3339)
        return formatRfc3339(instant).toStdString();
    // One and a half seconds after the reference date is 978307201500 ms since 1970; subtracting
    // 978307200000 leaves 1500, written as 1.5. Earlier instants come out negative.
    return double(instant.toMSecsSinceEpoch() - referenceDateUnixMilliseconds) / 1000.0;
}

QDateTime decodeInstant(const nlohmann::json &value, JSONInstantForm form, std::string_view path)
{
    if (form == JSONInstantForm::rfc3339) {
        if (!value.is_string())
            throw DecodingError(DecodingError::Kind::typeMismatch, std::string(path), "Expected an RFC3339 timestamp");
        const auto text = QString::fromStdString(value.get<std::string>());
        const auto parsed = parseRfc3339(text);
        if (!parsed)
            throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                                "Expected an RFC3339 timestamp, got " + value.get<std::string>());
        return *parsed;
    }
    if (!value.is_number())
        throw DecodingError(DecodingError::Kind::typeMismatch, std::string(path), "Expected a number of seconds");
    std::optional<QDateTime> instant = instantFromReferenceDateSeconds(value.get<double>());
    if (!instant)
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path), "An instant out of range");
    return *std::move(instant);
}

std::optional<QDateTime> instantFromReferenceDateSeconds(double seconds)
{
    // Beyond roughly 292 million years the milliseconds leave the 64-bit range.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12)
        return std::nullopt;
    // At the limit above the product is 9.0e15, so rounding and adding the offset both stay inside
    // 64 bits. Rounding rather than truncating keeps a value written as milliseconds / 1000.0 from
    // losing a millisecond on the way back.
    const auto milliseconds = std::int64_t(std::llround(seconds * 1000.0)) + referenceDateUnixMilliseconds;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

void requireEncodableText(const QString &text, std::string_view path)
{
    if (!text.isValidUtf16())
        throw EncodingError(EncodingError::Kind::invalidValue, "a text is not valid UTF-8 at " + std::string(path));
}

std::string writeCheckedJSON(const nlohmann::json &tree)
{
    if (hasNonFiniteNumber(tree))
        throw EncodingError(EncodingError::Kind::invalidValue, "a number is not finite");
    try {
        // The strict handler makes dump throw type_error on invalid UTF-8, which the catch turns
        // into the EncodingError callers expect.
        return tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error &) {
        throw EncodingError(EncodingError::Kind::invalidValue, "a text is not valid UTF-8");
    }
}

nlohmann::json JSONTextDecoder::decode(std::string_view text) const
{
    return parseJSONText(text);
}

void rewriteInstants(nlohmann::json &tree, std::span<const std::string_view> paths, JSONInstantForm from,
                     JSONInstantForm to)
{
    // With equal forms nothing is visited, so the values at the paths are not validated either.
    if (from == to)
        return;
    // Each instant must be reached by one path only: a second visit would find it already in the
    // target form and throw.
    for (const std::string_view path : paths)
        rewriteAt(tree, path, from, to, {});
}

} // namespace tavrel
