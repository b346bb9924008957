/*
 * Gives nlohmann's JSON type its conversions for QString, QUuid and QDateTime, each carried as a
 * JSON string. The readers assign their target only once parsing has succeeded, so a thrown error
 * leaves the caller's value as it was.
 */
#include "Foundation/QtJson.h"

#include "Foundation/DecodingError.h"
#include "Foundation/JsonRead.h"
#include "Foundation/Rfc3339.h"
#include "Foundation/Uuid.h"

namespace nlohmann {

void adl_serializer<QString>::to_json(json &j, const QString &value)
{
    // An unpaired surrogate would silently become a replacement character; refuse it instead.
    if (!value.isValidUtf16())
        throw tavrel::EncodingError(tavrel::EncodingError::Kind::invalidValue, "a text is not valid UTF-8");
    j = value.toStdString();
}

void adl_serializer<QString>::from_json(const json &j, QString &value)
{
    value = tavrel::json::stringValue(j, "");
}

void adl_serializer<QUuid>::to_json(json &j, const QUuid &value)
{
    j = tavrel::uuidUpperText(value).toStdString();
}

void adl_serializer<QUuid>::from_json(const json &j, QUuid &value)
{
    value = tavrel::json::uuidValue(j, "");
}

void adl_serializer<QDateTime>::to_json(json &j, const QDateTime &value)
{
    j = tavrel::formatRfc3339(value).toStdString();
}

// Fails in two stages: stringValue deals with a value that is not a string, and a string that
// parseRfc3339 turns down becomes dataCorrupted with the text quoted in the message.
void adl_serializer<QDateTime>::from_json(const json &j, QDateTime &value)
{
    const QString text = tavrel::json::stringValue(j, "");
    const auto parsed = tavrel::parseRfc3339(text);
    if (!parsed)
        throw tavrel::DecodingError(tavrel::DecodingError::Kind::dataCorrupted, "",
                                    "Expected an RFC3339 timestamp, got " + text.toStdString());
    value = *parsed;
}

} // namespace nlohmann
