#pragma once

#include "Foundation/SyncKind.h"
#include "Foundation/Uuid.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>

namespace tavrel {

// The server revisions an edit started from, keyed by the entity kind and the
// entity's lower-case UUID text joined by "|".
struct SyncEditBaseline {
    std::map<QString, std::int64_t> revisions;

    [[nodiscard]] static QString key(SyncKind kind, const QUuid &entityID)
    {
        return rawValue(kind) + QLatin1Char('|') + uuidLowerText(entityID);
    }
    // Stores the revision, replacing an earlier one; a revision below 1 is stored as 0 (an edit that
    // started from nothing the server knows). Callers that know no revision store nothing.
    void setRevision(std::int64_t revision, SyncKind kind, const QUuid &entityID)
    {
        revisions[key(kind, entityID)] = revision < 0 ? 0 : revision;
    }
    [[nodiscard]] std::optional<std::int64_t> revision(SyncKind kind, const QUuid &entityID) const
    {
        const auto it = revisions.find(key(kind, entityID));
        return it == revisions.end() ? std::nullopt : std::optional(it->second);
    }

    friend bool operator==(const SyncEditBaseline &, const SyncEditBaseline &) = default;
};

} // namespace tavrel
