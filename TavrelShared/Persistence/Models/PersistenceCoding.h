#pragma once

// The instant members of the records the persistence coder writes (see Foundation/JSONCoding.h):
// a stored scheduler state's two instants; a card document has none. Include this header wherever
// PersistenceJSON encodes or decodes these records. Include only from .cpp files.

#include "CardContent/CardContentDocument.h"
#include "Foundation/JSONCoding.h"
#include "Library/SchedulerState.h"

#include <array>
#include <span>
#include <string_view>

namespace tavrel {

template <>
struct JSONInstantPaths<SchedulerState> {
    static std::span<const std::string_view> paths()
    {
        static constexpr std::array<std::string_view, 2> members{"dueAt", "lastReviewedAt"};
        return members;
    }
    // Read with its instants as stored: a card read decodes thousands of states.
    static SchedulerState read(const nlohmann::json &tree, JSONInstantForm form)
    {
        return SchedulerState::decode(tree, form);
    }
};

template <>
struct JSONInstantPaths<CardContentDocument> {
    static std::span<const std::string_view> paths() { return {}; }
};

} // namespace tavrel
