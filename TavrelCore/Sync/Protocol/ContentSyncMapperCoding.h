#pragma once

// The two steps behind every record-backed payload: a record to the JSON value the sync coder will
// send, and a payload back to a record. Include only from .cpp files: it pulls in the JSON library.

#include "CardContent/JSONValue.h"
#include "Foundation/DecodingError.h"
#include "Foundation/JSONCoding.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tavrel::ContentSyncMapper {

// The payload of a JSON tree the caller has made; `what` names it in the error. EncodingError when the
// sync coder cannot write it (text that is not UTF-8, a number that is not finite) or it nests deeper
// than a JSON value holds.
[[nodiscard]] JSONValue checkedPayloadTree(const nlohmann::json &tree, const char *what);

// An EncodingError naming the payload, for a value without a JSON form (an invalid instant).
[[noreturn]] void refusePayload(const char *what, const std::string &reason);

// The record's JSON form as its payload; throws as checkedPayloadTree.
template <typename Record>
[[nodiscard]] JSONValue payload(const Record &record, const char *what)
{
    const nlohmann::json tree = record;
    return checkedPayloadTree(tree, what);
}

// The record read from a payload by its JSON form; none for an absent payload or one that does not read.
template <typename Record>
[[nodiscard]] std::optional<Record> decode(const std::optional<JSONValue> &payload)
{
    if (!payload)
        return std::nullopt;
    try {
        return payload->toJSON().get<Record>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace tavrel::ContentSyncMapper
