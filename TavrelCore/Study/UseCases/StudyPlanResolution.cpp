/*
 * Finds the enabled plan that governs a deck and the decks a scope covers. Both rest on the chain
 * of folders above a deck: resolving walks it upwards to collect candidate scopes, and coverage
 * tests whether a given folder occurs in it. The parent map is built from the folder list on each
 * call, so the chains within one call see the same tree. Resolving reads headers only, while
 * expanding a scope loads whole decks.
 */
#include "Study/UseCases/StudyPlanResolution.h"

#include "Library/DeckRepository.h"
#include "Study/DeckStudyPlanStore.h"

#include <QSet>

#include <algorithm>

namespace tavrel {

namespace {

// The identifier's canonical text as plans and deck lists are ordered by it: upper-case, hyphenated.
QString canonicalText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Whether `candidate` takes over from `current`: an earlier exam, then a higher retention, then the
// smaller id text.
bool governsBefore(const DeckStudyPlan &candidate, const DeckStudyPlan &current)
{
    if (candidate.examDate != current.examDate)
        return candidate.examDate < current.examDate;
    if (candidate.targetRetention != current.targetRetention)
        return candidate.targetRetention > current.targetRetention;
    // Reached only when exam and retention are equal. With the same exam, 0.95 wins over 0.9
    // whatever the ids are. Plans equal in all three give false in both directions, so neither
    // replaces the other.
    return canonicalText(candidate.id) < canonicalText(current.id);
}

// The chain starts with the deck's own folder, so decks directly in the folder count as well as
// those in subfolders. A deck without a folder has an empty chain and is in none.
bool chainContains(const std::optional<QUuid> &folderID, const FolderParentMap &parents, const QUuid &folder)
{
    return folderChain(folderID, parents).contains(folder);
}

} // namespace

FolderParentMap folderParentMap(const QList<Folder> &folders)
{
    FolderParentMap parents;
    parents.reserve(folders.size());
    for (const Folder &folder : folders) {
        // Insert would overwrite an existing entry, so this check is what lets the first folder
        // with an id win.
        if (!parents.contains(folder.id))
            parents.insert(folder.id, folder.parentFolderId);
    }
    return parents;
}

QList<QUuid> folderChain(const std::optional<QUuid> &from, const FolderParentMap &parents)
{
    QList<QUuid> chain;
    QSet<QUuid> visited;
    std::optional<QUuid> current = from;
    while (current) {
        // The test comes before the append, so no id appears twice. If A's parent is B and B's
        // parent is A, starting at A gives A, B and then stops.
        if (visited.contains(*current))
            break;
        visited.insert(*current);
        chain.append(*current);
        const auto parent = parents.constFind(*current);
        // The walk ends both for an id missing from the map and for a known folder without a
        // parent.
        current = parent == parents.cend() ? std::nullopt : *parent;
    }
    return chain;
}

std::optional<QList<Deck>> GoverningStudyPlan::expand(const StudyPlanScope &scope, const DeckRepository &deckRepository)
{
    if (!scope.isFolder()) {
        std::optional<Deck> deck = deckRepository.fetchDeck(scope.id);
        if (!deck)
            return std::nullopt;
        return QList<Deck>{std::move(*deck)};
    }
    const QList<Folder> folders = deckRepository.folderSummaries();
    // Checked separately because a missing folder and one without decks would otherwise both give
    // an empty list, and callers treat only the missing one as gone.
    const bool exists = std::any_of(folders.begin(), folders.end(), [&](const Folder &f) { return f.id == scope.id; });
    if (!exists)
        return std::nullopt;
    const FolderParentMap parents = folderParentMap(folders);
    QList<Deck> covered;
    for (Deck &deck : deckRepository.fetchDecks()) {
        if (chainContains(deck.folderId, parents, scope.id))
            covered.append(std::move(deck));
    }
    return covered;
}

size_t qHash(const GoverningStudyPlan &governing, size_t seed) noexcept
{
    const DeckStudyPlan &plan = governing.plan;
    // Title text and title presence both enter the hash, so an absent title and an empty one do
    // not feed it the same values.
    seed = qHashMulti(seed, plan.schemaVersion, plan.id, plan.scope, plan.title.value_or(QString()),
                      plan.title.has_value(), plan.isEnabled, plan.examDate, plan.timezoneID);
    seed = qHashMulti(seed, plan.targetRetention, plan.maximumNewCardsPerDay, plan.maximumReviewsPerDay,
                      plan.scheduler);
    seed = qHashRange(plan.restDays.begin(), plan.restDays.end(), seed);
    return qHashRange(governing.deckIDs.begin(), governing.deckIDs.end(), seed);
}

std::optional<GoverningStudyPlan> ResolveStudyPlanUseCase::execute(const QUuid &deckID) const
{
    // Headers only: which plan governs a deck needs the folder tree, not every deck's cards, which in a
    // large library took seconds to read on every review launch.
    const QList<Folder> folders = deckRepository->folderSummaries();
    const QList<Deck> decks = deckRepository->allDeckMetadata();
    const auto deck = std::find_if(decks.begin(), decks.end(), [&](const Deck &d) { return d.id == deckID; });
    if (deck == decks.end())
        return std::nullopt;
    const FolderParentMap parents = folderParentMap(folders);

    // The order matters: deck first, then folders from nearest to farthest. A later plan must
    // strictly beat the chosen one, so on a full tie the earlier scope stays.
    QList<StudyPlanScope> scopes{StudyPlanScope::deck(deckID)};
    for (const QUuid &folderID : folderChain(deck->folderId, parents))
        scopes.append(StudyPlanScope::folder(folderID));

    std::optional<DeckStudyPlan> chosen;
    for (const StudyPlanScope &scope : scopes) {
        std::optional<DeckStudyPlan> plan = store->plan(scope);
        // A disabled plan is passed over rather than ending the search, so a folder's plan can
        // govern a deck whose own plan is switched off.
        if (!plan || !plan->isEnabled)
            continue;
        if (!chosen || governsBefore(*plan, *chosen))
            chosen = std::move(plan);
    }
    if (!chosen)
        return std::nullopt;

    GoverningStudyPlan governing{*chosen, {}};
    if (!chosen->scope.isFolder()) {
        governing.deckIDs.append(chosen->scope.id);
        return governing;
    }
    // The chosen folder came from the asked deck's own chain, so that deck is among those
    // collected here.
    for (const Deck &candidate : decks) {
        if (chainContains(candidate.folderId, parents, chosen->scope.id))
            governing.deckIDs.append(candidate.id);
    }
    // Sorting makes the list independent of the repository's deck order, which matters because
    // equality and hash both depend on the order of the ids.
    std::sort(governing.deckIDs.begin(), governing.deckIDs.end(),
              [](const QUuid &a, const QUuid &b) { return canonicalText(a) < canonicalText(b); });
    return governing;
}

} // namespace tavrel
