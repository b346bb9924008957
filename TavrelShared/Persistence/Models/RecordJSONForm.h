/*
 * Writer collects values into one JSON object that text() serialises; Reader parses such text and
 * hands the values out by key. The field overloads are the entry points of both. In Reader they
 * settle whether the key is present, then readValue converts the member according to the target's
 * type. Both carry an instant form, which only the QDateTime overloads use.
 */
#pragma once

// The JSON form of a declared record's values (see RecordDeclaration.h). Include only from the source
// files that define declared records.

#include "Foundation/JSONCoding.h"
#include "Persistence/Models/RecordDeclaration.h"

#include <nlohmann/json.hpp>

namespace tavrel::persistence::json_form {

struct Writer {
    explicit Writer(JSONInstantForm form) : form(form) {}

    template <typename T>
    void field(const char *key, const std::optional<T> &value)
    {
        // An empty optional leaves its key out instead of writing null; Reader takes either as
        // empty.
        if (value)
            field(key, *value);
    }
    void field(const char *key, const QString &value);
    void field(const char *key, const QUuid &value);
    // A plain int converts equally well to this type, double and bool, so such a call is
    // ambiguous: pass the exact type.
    void field(const char *key, std::int64_t value);
    void field(const char *key, double value);
    void field(const char *key, bool value);
    void field(const char *key, const QDateTime &value);
    void field(const char *key, const QByteArray &value);
    void field(const char *key, const std::vector<std::int64_t> &value);

    [[nodiscard]] std::string text() const { return writeCheckedJSON(tree); }

    JSONInstantForm form;
    // A default-constructed json value is null; starting as an object, a record with no values
    // present still becomes {}.
    nlohmann::json tree = nlohmann::json::object();
};

struct Reader {
    Reader(std::string_view text, JSONInstantForm form);

    // An optional also fits the general template below, but this one is more specialised and wins.
    template <typename T>
    void field(const char *key, std::optional<T> &value)
    {
        const auto found = tree.find(key);
        if (found == tree.end() || found->is_null()) {
            value.reset();
            return;
        }
        // Read into a temporary, so that a conversion that throws leaves the caller's value as it
        // was.
        T read{};
        readValue(*found, key, read);
        value = std::move(read);
    }
    template <typename T>
    void field(const char *key, T &value)
    {
        const auto found = tree.find(key);
        // Only absence is caught here; a null under a required key goes on to readValue.
        if (found == tree.end())
            throw DecodingError(DecodingError::Kind::keyNotFound, key, "No value for the key");
        readValue(*found, key, value);
    }

    void readValue(const nlohmann::json &json, const char *key, QString &value) const;
    void readValue(const nlohmann::json &json, const char *key, QUuid &value) const;
    void readValue(const nlohmann::json &json, const char *key, std::int64_t &value) const;
    void readValue(const nlohmann::json &json, const char *key, double &value) const;
    void readValue(const nlohmann::json &json, const char *key, bool &value) const;
    void readValue(const nlohmann::json &json, const char *key, QDateTime &value) const;
    void readValue(const nlohmann::json &json, const char *key, QByteArray &value) const;
    void readValue(const nlohmann::json &json, const char *key, std::vector<std::int64_t> &value) const;

    JSONInstantForm form;
    nlohmann::json tree;
};

} // namespace tavrel::persistence::json_form
