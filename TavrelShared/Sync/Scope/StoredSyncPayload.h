#pragma once

// A payload as the outboxes store it (the sync coder's JSON text), read back for the sync side.

#include "CardContent/JSONValue.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QByteArray>

#include <exception>
#include <optional>
#include <string_view>

namespace tavrel {

// None for absent bytes, the JSON text null, or bytes that are not JSON: the caller decides what an
// unreadable payload means (parked, never sent empty).
[[nodiscard]] inline std::optional<JSONValue> decodedStoredSyncPayload(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        const nlohmann::json tree =
            SyncJSON::decoder().decode(std::string_view(bytes->constData(), std::size_t(bytes->size())));
        if (tree.is_null())
            return std::nullopt;
        return JSONValue::fromJSON(tree);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace tavrel
