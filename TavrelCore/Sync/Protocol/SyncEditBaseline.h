#pragma once

#include <QString>

#include <cstdint>
#include <map>

namespace tavrel {

// The server revisions an edit started from, keyed by the entity kind and the
// entity's lower-case UUID text joined by "|".
struct SyncEditBaseline {
    std::map<QString, std::int64_t> revisions;

    friend bool operator==(const SyncEditBaseline &, const SyncEditBaseline &) = default;
};

} // namespace tavrel
