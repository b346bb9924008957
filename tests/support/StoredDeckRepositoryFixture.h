#pragma once

// The object-store deck repository over an in-memory store of the current schema, with a live
// outbox, a recording policy stager and a counted sync-worthy callback, for the repository tests.

#include "LearningHistory/SchedulerPolicyStaging.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Repositories/LocalDeckRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tavrel::testing {

// Records the events it is given; fails the next append when asked to.
class RecordingPolicyStager final : public SchedulerPolicyStaging {
public:
    void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event) override
    {
        if (failNext) {
            failNext = false;
            throw std::runtime_error("policy append refused");
        }
        events.append(event);
    }
    QList<SchedulerPolicyEvent> events;
    bool failNext = false;
};

class StoredDeckRepositoryFixture {
public:
    explicit StoredDeckRepositoryFixture(std::function<QDateTime()> clock)
        : clock(std::move(clock))
    {
        rebuild(true);
    }

    static std::shared_ptr<const store::Schema> schema()
    {
        static const auto made = store::Schema::make({11, 0, 0}, persistence::currentRecordTypes());
        return made;
    }

    // A fresh repository on the same store, with or without the outbox.
    void rebuild(bool withOutbox)
    {
        repository.reset();
        outbox = std::make_unique<StoredContentOutbox>(context, scope, clock);
        LocalDeckRepository::Collaborators with;
        with.outbox = withOutbox ? outbox.get() : nullptr;
        with.policyStager = &stager;
        with.commitFaultInjector = [this](S3DomainCommitFaultPoint point) {
            if (faultAt && *faultAt == point)
                throw std::runtime_error("injected commit fault");
        };
        with.onSyncWorthyCommit = [this] { ++syncWorthyCommits; };
        with.now = clock;
        repository = std::make_unique<LocalDeckRepository>(context, scope, std::move(with));
    }

    std::function<QDateTime()> clock;
    std::shared_ptr<store::ModelContainer> container = [] {
        store::ContainerOptions options;
        options.indexes = persistence::currentIndexDeclarations();
        options.derivedTables = persistence::currentDerivedTables();
        return store::ModelContainer::open(store::StoreLocation::inMemory(), schema(), nullptr, options);
    }();
    store::ModelContext context = container->mainContext();
    persistence::FixedSelectedScope scope{QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11")};
    RecordingPolicyStager stager;
    std::optional<S3DomainCommitFaultPoint> faultAt;
    int syncWorthyCommits = 0;
    std::unique_ptr<StoredContentOutbox> outbox;
    std::unique_ptr<LocalDeckRepository> repository;
};

} // namespace tavrel::testing
