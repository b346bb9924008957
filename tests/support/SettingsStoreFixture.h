#pragma once

// An in-memory store of the current schema with a live content outbox, a fixed scope, an injectable
// commit fault and a counted sync-worthy callback, for the study-plan and study-settings store tests.

#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Repositories/LocalDeckRepository.h"
#include "Stores/StoreCommit.h"
#include "Sync/Outbox/StoredContentOutbox.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tavrel::testing {

class SettingsStoreFixture {
public:
    static std::shared_ptr<const store::Schema> schema()
    {
        static const auto made = store::Schema::make({11, 0, 0}, persistence::currentRecordTypes());
        return made;
    }

    // Fails the commit at `faultAt` when set, and counts successful commits.
    StoreCommitHooks hooks()
    {
        StoreCommitHooks made;
        made.commitFaultInjector = [this](S3DomainCommitFaultPoint point) {
            if (faultAt && *faultAt == point)
                throw std::runtime_error("injected commit fault");
        };
        made.onSyncWorthyCommit = [this] { ++syncWorthyCommits; };
        return made;
    }

    // The selected scope's pending settings-document rows (one at most: staging coalesces).
    [[nodiscard]] std::size_t settingsOutboxRows()
    {
        using Entry = persistence::PersistedContentOutboxEntry;
        return persistence::fetchAll<Entry>(context, persistence::where<Entry>(Entry::Property::kind, QStringLiteral("settings"))
                                                         && persistence::where<Entry>(Entry::Property::scopeId, scope.selectedScopeId()))
            .size();
    }
    // How many changes the scope has staged so far: every staging raises it by one.
    [[nodiscard]] std::int64_t stagedChanges()
    {
        const auto state = persistence::scopeRow<persistence::PersistedSyncState>(context, scope.selectedScopeId());
        return state ? state.dirtyGeneration() : 0;
    }

    std::shared_ptr<store::ModelContainer> container = [] {
        store::ContainerOptions options;
        options.indexes = persistence::currentIndexDeclarations();
        return store::ModelContainer::open(store::StoreLocation::inMemory(), schema(), nullptr, options);
    }();
    store::ModelContext context = container->mainContext();
    persistence::FixedSelectedScope scope{QStringLiteral("anonymous:0d6f3a52-31a4-4f7e-9d0b-5c2e7f1a9b44")};
    StoredContentOutbox outbox{context, scope, [] { return QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, Qt::UTC); }};
    std::optional<S3DomainCommitFaultPoint> faultAt;
    int syncWorthyCommits = 0;
};

} // namespace tavrel::testing
