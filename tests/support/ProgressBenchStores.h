#pragma once

// The stored repositories one progress refresh reads over the shared progress bench library: a store
// context of their own, the bench scope selected, caches made afresh, due counts at the library's instant.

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
        , decks(std::make_shared<LocalDeckRepository>(context, scope, atBenchInstant()))
        , progress(std::make_shared<LocalProgressRepository>(decks, context, progressBenchLibrary().clock,
                                                             LocalProgressCalendar(progressBenchZone()), scope))
        , outbox(context, scope, identity, [] { return progressBenchNow(); }, progressBenchZone())
        , history(std::make_shared<StoredLearningHistoryStore>(context, scope, outbox))
    {
    }

    // Due counts at the library's own instant, as the application counts them at its clock: most
    // reviewed cards are then due later, not every one due by now.
    static LocalDeckRepository::Collaborators atBenchInstant()
    {
        LocalDeckRepository::Collaborators with;
        with.now = [] { return progressBenchNow(); };
        return with;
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
