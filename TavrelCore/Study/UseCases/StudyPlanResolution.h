#pragma once

// Which single study plan governs a deck, which decks that plan covers, and the decks a plan scope
// covers. Only reads: plans come from the plan store, folders and decks from the deck repository, and
// nothing is kept between calls. A loop in the folders' parent links cannot hang any of it.

#include "Library/LibraryEntities.h"
#include "Study/DeckStudyPlan.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrel {

class DeckRepository;
class DeckStudyPlanStore;

// A folder's parent by folder id (absent for a top-level folder); the first of two folders sharing an id
// supplies it.
using FolderParentMap = QHash<QUuid, std::optional<QUuid>>;

[[nodiscard]] FolderParentMap folderParentMap(const QList<Folder> &folders);

// The folder itself, then its parent, grandparent and so on, nearest first. An id the map does not know
// still ends the chain as its last element; a loop ends at the first id met twice; no id, no chain.
[[nodiscard]] QList<QUuid> folderChain(const std::optional<QUuid> &from, const FolderParentMap &parents);

// The one enabled plan that governs a deck and the ids of every deck it covers.
struct GoverningStudyPlan {
    DeckStudyPlan plan;
    // A deck plan: exactly its deck. A folder plan: every deck of the folder's subtree, in ascending order
    // of the ids' upper-case canonical text.
    QList<QUuid> deckIDs;

    [[nodiscard]] bool isFolderPlan() const { return plan.scope.isFolder(); }

    // The decks (with their cards) the scope covers, or none when the scope's deck or folder does not
    // exist among the active ones. A folder comes out in the repository's deck order, possibly empty.
    [[nodiscard]] static std::optional<QList<Deck>> expand(const StudyPlanScope &scope,
                                                           const DeckRepository &deckRepository);

    friend bool operator==(const GoverningStudyPlan &, const GoverningStudyPlan &) = default;
};

[[nodiscard]] size_t qHash(const GoverningStudyPlan &governing, size_t seed = 0) noexcept;

struct ResolveStudyPlanUseCase {
    std::shared_ptr<DeckStudyPlanStore> store;
    std::shared_ptr<DeckRepository> deckRepository;

    ResolveStudyPlanUseCase(std::shared_ptr<DeckStudyPlanStore> store, std::shared_ptr<DeckRepository> deckRepository)
        : store(std::move(store)), deckRepository(std::move(deckRepository))
    {
    }

    // The plan governing the active deck: of the enabled plans on the deck and on each folder above it, the
    // one with the earliest exam, then the highest target retention, then the smallest id text; on a full
    // tie the deck's own plan, then the nearest folder. None when the deck is not active or no enabled plan
    // covers it. Never fails.
    [[nodiscard]] std::optional<GoverningStudyPlan> execute(const QUuid &deckID) const;
};

} // namespace tavrel
