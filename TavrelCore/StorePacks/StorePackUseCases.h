#pragma once

// The store tab: listing the built-in packs, one pack's detail, and turning a
// pack into an ordinary unfiled deck once. The import reports its outcome as a
// value and never throws.

#include "Library/LibraryEntities.h"
#include "StorePacks/StorePack.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrel {

class DeckRepository;
class StorePackRepository;
class StorePackImportStore;

struct StorePackImportResult {
    enum class Kind {
        imported,               // the pack was imported now; deck: as stored
        alreadyImported,        // imported before and that deck is still active; deck: that deck
        localDeckTitleConflict, // an active unfiled deck already has the pack's title key
        unavailable,            // no such pack, or the import failed for any other reason
    };

    Kind kind = Kind::unavailable;
    std::optional<Deck> deck; // present exactly for imported and alreadyImported

    [[nodiscard]] static StorePackImportResult imported(Deck deck) { return {Kind::imported, std::move(deck)}; }
    [[nodiscard]] static StorePackImportResult alreadyImported(Deck deck)
    {
        return {Kind::alreadyImported, std::move(deck)};
    }
    [[nodiscard]] static StorePackImportResult localDeckTitleConflict() { return {Kind::localDeckTitleConflict, {}}; }
    [[nodiscard]] static StorePackImportResult unavailable() { return {Kind::unavailable, {}}; }

    friend bool operator==(const StorePackImportResult &, const StorePackImportResult &) = default;
};

// "Imported local sample · " followed by the category's title.
[[nodiscard]] QString importedStorePackSubtitle(StorePackCategory category);

struct LoadStorePacksUseCase {
    std::shared_ptr<StorePackRepository> repository;

    explicit LoadStorePacksUseCase(std::shared_ptr<StorePackRepository> repository)
        : repository(std::move(repository))
    {
    }

    [[nodiscard]] QList<StorePack> execute() const;
};

struct LoadStorePackDetailUseCase {
    std::shared_ptr<StorePackRepository> repository;

    explicit LoadStorePackDetailUseCase(std::shared_ptr<StorePackRepository> repository)
        : repository(std::move(repository))
    {
    }

    [[nodiscard]] std::optional<StorePack> execute(const QUuid &packID) const;
};

struct ImportStorePackUseCase {
    std::shared_ptr<StorePackRepository> storePackRepository;
    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<StorePackImportStore> importStore;

    ImportStorePackUseCase(std::shared_ptr<StorePackRepository> storePackRepository,
                           std::shared_ptr<DeckRepository> deckRepository,
                           std::shared_ptr<StorePackImportStore> importStore)
        : storePackRepository(std::move(storePackRepository)), deckRepository(std::move(deckRepository)),
          importStore(std::move(importStore))
    {
    }

    // The import record is written only after the deck and its cards were stored.
    [[nodiscard]] StorePackImportResult execute(const QUuid &packID) const;
};

} // namespace tavrel
