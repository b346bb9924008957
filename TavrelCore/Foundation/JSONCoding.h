#pragma once

// What the three JSON coders of stored and synced data share: the two written forms of an instant,
// checked writing of a whole tree, and the rewriting of a record's instants from the neutral form its
// to_json writes (RFC 3339 text) into the form of the coder in use. Include only from .cpp files.

#include "Foundation/DecodingError.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel {

// How a coder writes an instant: RFC 3339 text in UTC with milliseconds and "Z" (release contract,
// sync), or a number of seconds since 2001-01-01 00:00:00 UTC (the persistence coder).
enum class JSONInstantForm { rfc3339, referenceDateSeconds };

// 2001-01-01 00:00:00 UTC in seconds since 1970-01-01.
inline constexpr std::int64_t referenceDateUnixSeconds = 978'307'200;

// An invalid instant has no form: EncodingError.
[[nodiscard]] nlohmann::json encodeInstant(const QDateTime &instant, JSONInstantForm form);
// Text with or without a fraction for rfc3339 ("Expected an RFC3339 timestamp, got " otherwise), a finite
// number for referenceDateSeconds; any other value is a DecodingError naming `path`.
[[nodiscard]] QDateTime decodeInstant(const nlohmann::json &value, JSONInstantForm form, std::string_view path);
// The instant `seconds` after the reference date, as decodeInstant reads a number of that form; none
// when it is not finite or lies too far out for milliseconds.
[[nodiscard]] std::optional<QDateTime> instantFromReferenceDateSeconds(double seconds);

// A text that UTF-8 can carry: no unpaired surrogate. EncodingError otherwise, naming `path`.
void requireEncodableText(const QString &text, std::string_view path);

// Compact text of a whole tree. A non-finite number (the library would write null) or text that is
// not valid UTF-8 is an EncodingError and nothing is written.
[[nodiscard]] std::string writeCheckedJSON(const nlohmann::json &tree);

// The members of a record that hold instants, as paths of keys joined by "." ("previousState.dueAt");
// "*" stands for every element of an array or every member of an object. Absent and null members are
// passed over. A record type whose to_json writes instants declares them by specialising this
// template, so that the persistence coder can write them in its own form; a type without instants
// declares an empty list. The primary template is left undefined: encoding a type that declares
// nothing fails to compile rather than writing the wrong form.
template <typename T>
struct JSONInstantPaths;

template <typename T>
concept DeclaresJSONInstants = requires {
    { JSONInstantPaths<T>::paths() } -> std::convertible_to<std::span<const std::string_view>>;
};

// A record whose JSONInstantPaths also offers read(tree, form) reads its instants in any form itself,
// so a coder reads its tree as it is instead of rewriting each instant to RFC 3339 text and parsing
// that back. read must give what the rewrite and the record's from_json give, errors included.
template <typename T>
concept ReadsJSONInstantsInPlace =
    DeclaresJSONInstants<T> && requires(const nlohmann::json &tree, JSONInstantForm form) {
        { JSONInstantPaths<T>::read(tree, form) } -> std::same_as<T>;
    };

// The text framing of a coder whose records write their instants in its form themselves (the release
// contract and sync coders): checked compact writing, and reading whole texts.
class CheckedJSONEncoder {
public:
    [[nodiscard]] std::string encode(const nlohmann::json &tree) const { return writeCheckedJSON(tree); }

    template <typename T>
    [[nodiscard]] std::string encode(const T &value) const
    {
        const nlohmann::json tree = value;
        return writeCheckedJSON(tree);
    }
};

class JSONTextDecoder {
public:
    // Malformed text and every failure of the record's own reading are DecodingErrors.
    [[nodiscard]] nlohmann::json decode(std::string_view text) const;

    template <typename T>
    [[nodiscard]] T decode(std::string_view text) const
    {
        return decode(text).template get<T>();
    }
};

// Rewrites the instants at `paths` from one form to the other. A value at a path that is not an
// instant of the `from` form is an error: EncodingError when writing (from rfc3339), DecodingError
// when reading (to rfc3339).
void rewriteInstants(nlohmann::json &tree, std::span<const std::string_view> paths, JSONInstantForm from,
                     JSONInstantForm to);

} // namespace tavrel
