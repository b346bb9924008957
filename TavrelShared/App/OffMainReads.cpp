/*
 * Runs two library reads in a pinned scope and turns each outcome into an optional. Each public
 * function wraps one of the pinned readers in a std::function, gives it to the runner and passes
 * the started task to offMainReadOrNothing, where cancellation and failure become nothing. Both
 * are plain functions that return a task, not coroutines themselves.
 */
#include "App/OffMainReads.h"

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ModelContext.h"
#include "Repositories/LocalDeckRepository.h"

#include <QLoggingCategory>

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(offMainReadsLog, "app.offmain")

std::optional<Deck> readActiveDeckPinned(const QUuid &deckID, PinnedScope &scope)
{
    // The repository lives for this one read and is built on the scope's own context and provider,
    // so the fetch sees the pinned selection, not a later one.
    const LocalDeckRepository repository(scope.context, scope.provider);
    return repository.fetchDeck(deckID);
}

FolderLibrarySnapshot readFolderSnapshotPinned(bool includesCards, PinnedScope &scope)
{
    const LocalDeckRepository repository(scope.context, scope.provider);
    return repository.folderLibrarySnapshot(includesCards);
}

} // namespace

// Kept out of the coroutines: the logging macro's local type must not live in a coroutine frame.
void logOffMainReadFailure(const char *what, const std::exception &error)
{
    qCWarning(offMainReadsLog) << what << "failed:" << error.what();
}

QCoro::Task<std::optional<Deck>> loadDeckOffMain(PinnedScopeRunner &runner, QUuid deckID,
                                                 CancellationToken cancellation)
{
    // The deck ID is captured by value: the read may run after this function has returned, when a
    // reference to its parameter would dangle.
    std::function<std::optional<Deck>(PinnedScope &)> read = [deckID](PinnedScope &scope) {
        return readActiveDeckPinned(deckID, scope);
    };
    return offMainReadOrNothing(runner.performInPinnedScope(std::move(cancellation), std::move(read)),
                                "off-main deck read");
}

QCoro::Task<std::optional<FolderLibrarySnapshot>>
readFolderSnapshotOffMain(PinnedScopeRunner &runner, bool includesCards, CancellationToken cancellation)
{
    std::function<FolderLibrarySnapshot(PinnedScope &)> read = [includesCards](PinnedScope &scope) {
        return readFolderSnapshotPinned(includesCards, scope);
    };
    return offMainReadOrNothing(runner.performOnceInPinnedScope(std::move(cancellation), std::move(read)),
                                "off-main folder snapshot read");
}

} // namespace tavrel
