#pragma once

// The library reads that view models run off the main thread, each in a fresh store context with the
// data scope selected when it started pinned, through a read-only deck repository (no outbox, no sync
// callback). Neither fails: loading has no failure path in the screens that use them, so a store
// failure is logged and reads as nothing, and the screen keeps what it shows.

#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"
#include "LibraryLocation/Scopes/PinnedScope.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <exception>
#include <optional>

namespace tavrel {

// Logs an off-main read that failed; what names the read.
void logOffMainReadFailure(const char *what, const std::exception &error);

// The started read's value; nothing when it was cancelled or failed (the failure is logged). Takes the
// started read only, so no lambda or local type lives in its frame.
template <typename T>
QCoro::Task<std::optional<T>> offMainReadOrNothing(QCoro::Task<std::optional<T>> read, const char *what)
{
    try {
        std::optional<T> value = co_await std::move(read);
        co_return value;
    } catch (const OperationCancelled &) {
        co_return std::nullopt;
    } catch (const std::exception &error) {
        logOffMainReadFailure(what, error);
        co_return std::nullopt;
    }
}

// The active deck with its cards (a deck neither archived nor in an archived folder), read in the scope
// selected when the read last started: a read that ends under a changed selection runs again. Nothing
// when the deck is absent there, when the caller cancelled, or when the store could not be read.
[[nodiscard]] QCoro::Task<std::optional<Deck>> loadDeckOffMain(PinnedScopeRunner &runner, QUuid deckID,
                                                               CancellationToken cancellation);

// The folder tree (with the decks' cards when asked), read once. Nothing at once when the caller is
// already cancelled; nothing when the selection changed while reading, the caller cancelled meanwhile
// or the store could not be read: the tree's owner loads again on its own terms.
[[nodiscard]] QCoro::Task<std::optional<FolderLibrarySnapshot>>
readFolderSnapshotOffMain(PinnedScopeRunner &runner, bool includesCards, CancellationToken cancellation);

} // namespace tavrel
