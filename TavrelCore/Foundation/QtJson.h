#pragma once

// JSON forms of the Qt value types, written once for every record:
// QString as a JSON string (UTF-8), QUuid as upper-case canonical text (the
// device form; wire formats write uuidLowerText explicitly) and read in
// either case, QDateTime as an RFC 3339 instant in UTC with milliseconds.
// Failures are tavrel::DecodingError; a QString with an unpaired surrogate is
// an EncodingError when written. Include only from .cpp files.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace nlohmann {

template <>
struct adl_serializer<QString> {
    static void to_json(json &j, const QString &value);
    static void from_json(const json &j, QString &value);
};

template <>
struct adl_serializer<QUuid> {
    static void to_json(json &j, const QUuid &value);
    static void from_json(const json &j, QUuid &value);
};

template <>
struct adl_serializer<QDateTime> {
    static void to_json(json &j, const QDateTime &value);
    static void from_json(const json &j, QDateTime &value);
};

} // namespace nlohmann
