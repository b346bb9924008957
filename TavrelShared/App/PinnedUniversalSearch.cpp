/*
 * Builds a universal search over a pinned scope and fills its card index before a search needs it.
 * The fill first lists the active decks whose current revision the index lacks, then spreads them
 * over the calling thread and pool helpers with fanOutOnPool. The calling thread reads through the
 * search's own functions, while a helper makes its own context and repository for the same scope
 * ID. A filling search reads the active decks once and hands them to both the fill and the search.
 */
#include "App/PinnedUniversalSearch.h"

#include "App/PoolFanOut.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ModelContainer.h"
#include "Repositories/LocalDeckRepository.h"
#include "Stores/SearchCardTexts.h"

#include <QThread>

#include <algorithm>

namespace tavrel {

namespace {

// As for the progress survey: past this many, more threads bring more connections than speed.
constexpr int kSearchFillHelpersAtMost = 7;

UniversalSearchUseCase::DeckTexts storedDeckTexts(store::ModelContext context, QString scopeID)
{
    return [context = std::move(context), scopeID = std::move(scopeID)](const QUuid &deckID) mutable {
        return readSearchCardTexts(context, scopeID, deckID);
    };
}

// A helper thread's reads: a read-only context of its own in the pinned scope.
struct SearchFillHelperReads {
    // The order of these members matters: the repository is built from the context and the scope,
    // so it must come after both, and it is destroyed before them.
    store::ModelContext context;
    persistence::FixedSelectedScope scope;
    LocalDeckRepository decks;

    SearchFillHelperReads(store::ModelContainer &container, const QString &scopeID)
        : context(container.newReadOnlyContext()), scope(scopeID), decks(context, scope)
    {
    }
};

} // namespace

UniversalSearchUseCase pinnedUniversalSearch(PinnedScope &scope, std::shared_ptr<StudyNoteRepository> notes,
                                             std::shared_ptr<UniversalSearchCardIndex> index)
{
    // Shared between the search and the revision function below, so the repository lives as long
    // as either of them does.
    const auto decks = std::make_shared<LocalDeckRepository>(scope.context, scope.provider);
    return UniversalSearchUseCase(
        decks, std::move(notes), std::move(index), [decks](const QUuid &deckID) { return decks->deckContentRevision(deckID); },
        storedDeckTexts(scope.context, scope.provider.selectedScopeId()));
}

void fillSearchIndexPinned(PinnedScope &scope, const UniversalSearchUseCase &search, int helpers,
                           const std::stop_token &stop)
{
    if (!search.cardIndex || !search.deckRevision || !search.deckTexts)
        return;
    fillSearchIndexPinned(scope, search, search.activeDecks(), helpers, stop);
}

void fillSearchIndexPinned(PinnedScope &scope, const UniversalSearchUseCase &search,
                           const UniversalSearchUseCase::ActiveDecks &decks, int helpers, const std::stop_token &stop)
{
    if (!search.cardIndex || !search.deckRevision || !search.deckTexts)
        return;
    UniversalSearchCardIndex &index = *search.cardIndex;
    QList<QUuid> missing;
    for (qsizetype place = 0; place < decks.headers.size(); ++place) {
        const QUuid &deckID = decks.headers[place].id;
        // A deck without a revision is left out of the fill, since there is nothing to look it up
        // by in the index.
        const std::optional<std::int64_t> revision = decks.revisions.value(place);
        if (revision && !index.find(deckID, *revision))
            missing.append(deckID);
    }
    if (missing.isEmpty())
        return;
    const PlacedJob own = [&](qsizetype place) {
        UniversalSearchUseCase::fillIndexWithDeck(index, missing[place], search.deckRevision, search.deckTexts, stop);
    };
    // Read once on the calling thread; helpers get the text and never touch the scope's provider.
    const QString scopeID = scope.provider.selectedScopeId();
    // Runs on the helper's thread, so its context is opened there. The reads sit behind a shared
    // pointer because std::function needs a copyable callable; the revision function keeps them
    // alive until the job is dropped.
    const PlacedJobMaker makeHelper = [&]() -> PlacedJob {
        auto reads = std::make_shared<SearchFillHelperReads>(*scope.container, scopeID);
        const UniversalSearchUseCase::DeckRevision revision = [reads](const QUuid &deckID) {
            return reads->decks.deckContentRevision(deckID);
        };
        const UniversalSearchUseCase::DeckTexts texts = storedDeckTexts(reads->context, scopeID);
        // The index, the list and the stop token are captured by reference. That holds because
        // fanOutOnPool returns only after every job has ended and no helper is still inside.
        return [&index, &missing, &stop, revision, texts](qsizetype place) {
            UniversalSearchUseCase::fillIndexWithDeck(index, missing[place], revision, texts, stop);
        };
    };
    // The calling thread takes a share too, so one helper fewer than the missing decks is enough:
    // 3 missing decks with 7 helpers allowed start 2, and a single missing deck starts none.
    fanOutOnPool(scope.pool, static_cast<int>(std::min<qsizetype>(helpers, missing.size() - 1)), missing.size(), own,
                 makeHelper);
}

UniversalSearchResults searchFillingIndexPinned(PinnedScope &scope, const UniversalSearchUseCase &search,
                                                const QString &raw, qsizetype limit, int helpers)
{
    if (limit <= 0 || !UniversalSearchQuery::parse(raw).searchesLibrary())
        return search.execute(raw, limit);
    const UniversalSearchUseCase::ActiveDecks decks = search.activeDecks();
    // No stop token is passed, and a default one can never be stopped, so this fill runs through
    // all missing decks before the search.
    fillSearchIndexPinned(scope, search, decks, helpers);
    return search.execute(raw, limit, decks);
}

int searchIndexFillHelpers()
{
    // One thread is left for the caller: 4 ideal threads give 3 helpers, 16 give 7, and 1 gives
    // none, so the caller then reads alone.
    return std::clamp(QThread::idealThreadCount() - 1, 0, kSearchFillHelpersAtMost);
}

} // namespace tavrel
