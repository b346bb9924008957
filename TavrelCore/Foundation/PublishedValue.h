#pragma once

// The one rule of every published value of the study view models: a change signal only on a change.

#include <utility>

namespace tavrel {

// Stores `value` in `member` and emits `changed` on `owner` when they differ; true when it changed.
template <typename Owner, typename Member, typename Value>
bool publishValue(Owner *owner, Member &member, Value &&value, void (Owner::*changed)())
{
    if (member == value)
        return false;
    member = std::forward<Value>(value);
    (owner->*changed)();
    return true;
}

} // namespace tavrel
