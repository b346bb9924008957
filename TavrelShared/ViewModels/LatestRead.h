#pragma once

// The rule of the view models' off-main reads: a read's result counts only while it is the latest
// read its owner started. A later read, or a reload on the main thread that clears the token, makes
// it stale, and an owner gone meanwhile takes nothing.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUuid>

#include <optional>
#include <utility>

namespace tavrel {

// Stamps a new token in the owner's `loadID`, awaits `read` (taken by value, so that it outlives the
// await whatever happens to the owner) and hands back what it read; none when the owner went or the
// token changed meanwhile, after which the caller must not touch the owner.
template <typename Owner, typename Read>
auto readWhileLatest(Owner *owner, std::optional<QUuid> Owner::*loadID, Read read)
    -> QCoro::Task<std::optional<typename decltype(read())::value_type>>
{
    QPointer<Owner> self(owner);
    const QUuid token = QUuid::createUuid();
    owner->*loadID = token;
    auto result = co_await read();
    if (!self || self->*loadID != std::optional<QUuid>(token))
        co_return std::nullopt;
    co_return std::optional(std::move(result));
}

} // namespace tavrel
