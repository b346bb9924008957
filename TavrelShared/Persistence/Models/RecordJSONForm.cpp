/*
 * Converts single record values to JSON members and back. Each writing overload stores one value
 * in the tree under its key, and the reading overload for the same type undoes that encoding. Text
 * and floating-point numbers pass a check on the way out. On the way in, each conversion is also
 * given the key, so that an error can name the field.
 */
#include "Persistence/Models/RecordJSONForm.h"

#include "Foundation/JsonRead.h"
#include "Foundation/JsonText.h"
#include "Foundation/Uuid.h"

namespace tavrel::persistence::json_form {

void Writer::field(const char *key, const QString &value)
{
    requireEncodableText(value, key);
    tree[key] = value.toStdString();
}

void Writer::field(const char *key, const QUuid &value)
{
    tree[key] = uuidUpperText(value).toStdString();
}

void Writer::field(const char *key, std::int64_t value)
{
    tree[key] = value;
}

void Writer::field(const char *key, double value)
{
    // JSON has no notation for NaN or infinity, so the value goes through finiteNumber first.
    tree[key] = json::finiteNumber(value, key);
}

void Writer::field(const char *key, bool value)
{
    tree[key] = value;
}

void Writer::field(const char *key, const QDateTime &value)
{
    tree[key] = encodeInstant(value, form);
}

void Writer::field(const char *key, const QByteArray &value)
{
    tree[key] = value.toBase64().toStdString();
}

void Writer::field(const char *key, const std::vector<std::int64_t> &value)
{
    tree[key] = value;
}

Reader::Reader(std::string_view text, JSONInstantForm form)
    : form(form)
    , tree(parseJSONText(text))
{
    // A lookup in a non-object finds nothing, so without this check an array at the root would
    // read as a record whose optional fields are all empty.
    json::expectObject(tree, "");
}

void Reader::readValue(const nlohmann::json &value, const char *key, QString &out) const
{
    out = json::stringValue(value, key);
}

void Reader::readValue(const nlohmann::json &value, const char *key, QUuid &out) const
{
    out = json::uuidValue(value, key);
}

void Reader::readValue(const nlohmann::json &value, const char *key, std::int64_t &out) const
{
    out = json::int64Value(value, key);
}

void Reader::readValue(const nlohmann::json &value, const char *key, double &out) const
{
    out = json::doubleValue(value, key);
}

void Reader::readValue(const nlohmann::json &value, const char *key, bool &out) const
{
    out = json::boolValue(value, key);
}

void Reader::readValue(const nlohmann::json &value, const char *key, QDateTime &out) const
{
    out = decodeInstant(value, form, key);
}

void Reader::readValue(const nlohmann::json &value, const char *key, QByteArray &out) const
{
    const QString text = json::stringValue(value, key);
    // The abort flag makes one stray character fail the whole text; by default Qt skips such
    // characters and returns the bytes of the rest. Empty text decodes to an empty array.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodingError(DecodingError::Kind::dataCorrupted, key, "Expected Base64 text");
    out = std::move(*decoded);
}

void Reader::readValue(const nlohmann::json &value, const char *key, std::vector<std::int64_t> &out) const
{
    json::expectArray(value, key);
    // The target can be the caller's own vector with elements in it; uncleared, it would keep them
    // in front of the numbers read.
    out.clear();
    for (const auto &element : value)
        out.push_back(json::int64Value(element, key));
}

} // namespace tavrel::persistence::json_form
