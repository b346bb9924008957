#pragma once

// What the incoming side asks of the content outbox when a rewound snapshot hands this device's
// local state back to the server: the entity staged again as one pending change, and the settings
// document every "settings" upsert carries. Both write unsaved into the caller's context.

#include "CardContent/JSONValue.h"
#include "Foundation/SyncKind.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tavrel {

class LocalContentRestaging {
public:
    struct Change {
        SyncKind kind = SyncKind::folder;
        QUuid entityID{};
        SyncOp op = SyncOp::upsert;
        std::optional<QUuid> parentID{};
        QString position{};
        // Left out of a deletion.
        std::optional<JSONValue> payload{};
        // The payload names images that are uploaded before the change is sent.
        bool withImages = false;
    };

    virtual ~LocalContentRestaging() = default;

    // Throws EncodingError when the payload cannot be written, and the store's errors as they come.
    virtual void restage(const Change &change) = 0;
    // The selected scope's settings document; throws the store's fetch errors.
    [[nodiscard]] virtual JSONValue settingsPayload(const QString &scope) = 0;
};

} // namespace tavrel
