#pragma once

// The stored repositories one progress refresh reads over the shared progress bench library: a store
// context of their own, the bench scope selected, caches made afresh.

#include "Persistence/Models/SelectedScope.h"
#include "ProgressBenchLibrary.h"
#include "Repositories/LocalDeckRepository.h"
#include "Stores/LocalProgressRepository.h"
#include "Stores/StoredLearningHistoryStore.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredLearningOutbox.h"

#include <memory>

namespace tavrel::bench_support {

struct ProgressBenchStores {
    explicit ProgressBenchStores(store::ModelContainer &container)
        : context(container.newContext())
        , decks(std::make_shared<LocalDeckRepository>(context, scope))
        , progress(std::make_shared<LocalProgressRepository>(decks, context, progressBenchLibrary().clock,
                                                             LocalProgressCalendar(progressBenchZone()), scope))
        , outbox(context, scope, identity, [] { return progressBenchNow(); }, progressBenchZone())
        , history(std::make_shared<StoredLearningHistoryStore>(context, scope, outbox))
    {
    }

    persistence::FixedSelectedScope scope{progressBenchScope};
    store::ModelContext context;
    std::shared_ptr<LocalDeckRepository> decks;
    std::shared_ptr<LocalProgressRepository> progress;
    InMemoryInstallationIdentity identity;
    StoredLearningOutbox outbox;
    std::shared_ptr<StoredLearningHistoryStore> history;
};

} // namespace tavrel::bench_support
