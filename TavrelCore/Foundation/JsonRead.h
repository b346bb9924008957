#pragma once

// Strict keyed reading of nlohmann values for the JSON forms of the domain
// types. Every failure is a DecodingError; nothing here converts silently
// (1.5 is not an integer, "1" is not a number, true is not 1).
// Include only from .cpp files: it pulls in the full JSON library.

#include "Foundation/DecodingError.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::json {

[[nodiscard]] const char *typeName(const nlohmann::json &value);

// The value must be an object; `path` names it in the error.
const nlohmann::json &expectObject(const nlohmann::json &value, std::string_view path);
const nlohmann::json &expectArray(const nlohmann::json &value, std::string_view path);

// A required member of an object (keyNotFound when absent; null is present).
const nlohmann::json &member(const nlohmann::json &object, std::string_view key);
// An optional member: nullptr when absent or null.
const nlohmann::json *optionalMember(const nlohmann::json &object, std::string_view key);

[[nodiscard]] QString toQString(const nlohmann::json &stringValue);

[[nodiscard]] QString stringValue(const nlohmann::json &value, std::string_view path);
[[nodiscard]] std::int64_t int64Value(const nlohmann::json &value, std::string_view path);
[[nodiscard]] double doubleValue(const nlohmann::json &value, std::string_view path);
[[nodiscard]] bool boolValue(const nlohmann::json &value, std::string_view path);
// Canonical UUID text in either case.
[[nodiscard]] QUuid uuidValue(const nlohmann::json &value, std::string_view path);

[[nodiscard]] QString requiredString(const nlohmann::json &object, std::string_view key);
[[nodiscard]] std::optional<QString> optionalString(const nlohmann::json &object, std::string_view key);
[[nodiscard]] std::int64_t requiredInt64(const nlohmann::json &object, std::string_view key);
[[nodiscard]] std::optional<double> optionalDouble(const nlohmann::json &object, std::string_view key);
[[nodiscard]] QUuid requiredUuid(const nlohmann::json &object, std::string_view key);

[[nodiscard]] nlohmann::json fromQString(const QString &text);

// Writes a double, refusing the non-finite values JSON has no form for
// (the library would silently write null). A to_json that can reach a throw builds
// its object in a local and assigns it whole at the end: nlohmann 3.11.2 runs to_json
// inside the converting constructor and never frees what it had written when it throws.
[[nodiscard]] nlohmann::json finiteNumber(double value, std::string_view path);

} // namespace tavrel::json
