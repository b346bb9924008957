#pragma once

// The pack catalogue and the device's record of which pack became which deck.
// None of these operations fails.

#include "StorePacks/StorePack.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace tavrel {

class StorePackRepository {
public:
    virtual ~StorePackRepository() = default;
    // The packs in catalogue order.
    [[nodiscard]] virtual QList<StorePack> allPacks() const = 0;
    // The pack with that id, if any.
    [[nodiscard]] virtual std::optional<StorePack> pack(const QUuid &packID) const = 0;
};

class StorePackImportStore {
public:
    virtual ~StorePackImportStore() = default;
    // The deck recorded for the pack; absent when it was never imported.
    [[nodiscard]] virtual std::optional<QUuid> importedDeckID(const QUuid &packID) const = 0;
    // Records the pack's deck, replacing an earlier one.
    virtual void recordImport(const QUuid &packID, const QUuid &deckID) = 0;
    // Removes the pack's record; a pack without one is left as it is.
    virtual void forgetImport(const QUuid &packID) = 0;
    // Whether some pack's record names the deck.
    [[nodiscard]] virtual bool isImportedDeck(const QUuid &deckID) const = 0;
};

// The catalogue of every container, live or preview: packs held in memory, never changed after
// construction, so it may be read from any thread. The first pack with a matching id answers.
class LocalStorePackRepository final : public StorePackRepository {
public:
    explicit LocalStorePackRepository(QList<StorePack> packs) : m_packs(std::move(packs)) {}

    // The four packs that ship with the application, built once on first use (thread-safe): the
    // preview cards' ids stay the same for the run and differ from run to run.
    [[nodiscard]] static const QList<StorePack> &builtInPacks();

    [[nodiscard]] QList<StorePack> allPacks() const override { return m_packs; }
    [[nodiscard]] std::optional<StorePack> pack(const QUuid &packID) const override;

private:
    QList<StorePack> m_packs;
};

class InMemoryStorePackImportStore final : public StorePackImportStore {
public:
    QHash<QUuid, QUuid> imports; // pack id -> deck id

    [[nodiscard]] std::optional<QUuid> importedDeckID(const QUuid &packID) const override;
    void recordImport(const QUuid &packID, const QUuid &deckID) override { imports.insert(packID, deckID); }
    void forgetImport(const QUuid &packID) override { imports.remove(packID); }
    [[nodiscard]] bool isImportedDeck(const QUuid &deckID) const override
    {
        return std::find(imports.cbegin(), imports.cend(), deckID) != imports.cend();
    }
};

} // namespace tavrel
