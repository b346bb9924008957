#pragma once

// JSON values kept as bytes in the user defaults, for the stores built on them. The two coders the
// stores use (release contract, persistence) read and write a JSON tree alike; they differ only in
// how instants are written, which each record's own JSON form or its store takes care of. Include only
// from .cpp files.

#include "Foundation/DecodingError.h"

#include <QSettings>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace tavrel::UserDefaults {

// The bytes under the key read as JSON text; none when absent, not bytes, or not JSON.
[[nodiscard]] std::optional<nlohmann::json> jsonData(const QSettings &defaults, const QString &key);
// Writes the tree as compact JSON text in bytes. A tree without a JSON form (a non-finite number,
// text that is not UTF-8) leaves the stored value as it was and answers false.
bool setJSONData(QSettings &defaults, const QString &key, const nlohmann::json &tree);

// The value under the key; none when absent or when it does not decode as a T.
template <typename T>
[[nodiscard]] std::optional<T> decodedData(const QSettings &defaults, const QString &key)
{
    const auto tree = jsonData(defaults, key);
    if (!tree)
        return std::nullopt;
    try {
        return tree->template get<T>();
    } catch (const Error &) {
    } catch (const nlohmann::json::exception &) {
    }
    return std::nullopt;
}

// Writes the value's JSON form; a value without one leaves the stored value and answers false.
template <typename T>
bool setEncodedData(QSettings &defaults, const QString &key, const T &value)
{
    nlohmann::json tree;
    try {
        tree = value;
    } catch (const Error &) {
        return false;
    }
    return setJSONData(defaults, key, tree);
}

} // namespace tavrel::UserDefaults
