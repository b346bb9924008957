#include "App/AppContainer.h"
#include "Sync/Conflicts/InMemorySyncConflictRepository.h"
#include "Sync/Conflicts/SyncConflictListViewModel.h"

namespace tavrel {

std::unique_ptr<SyncConflictListViewModel>
AppContainer::makeSyncConflictListViewModel(std::function<void()> onResolved) const
{
    // No sync records conflicts yet, so each sheet reads a store of its own that holds none; the stored
    // conflict store takes its place once sync exists.
    return std::make_unique<SyncConflictListViewModel>(
        std::make_shared<InMemorySyncConflictRepository>(SyncConflictRollout::enabledResolutions()),
        std::move(onResolved));
}

} // namespace tavrel
