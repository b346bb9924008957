#pragma once

// The object-store learning history over the deck repository's in-memory store: one shared
// context, a live learning outbox with an in-memory installation identity, an injectable commit
// fault and a counted sync-worthy callback, for the history store's tests and benchmarks.

#include "StoredDeckRepositoryFixture.h"

#include "Stores/StoredLearningHistoryStore.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredLearningOutbox.h"

#include <QTimeZone>

namespace tavrel::testing {

class StoredLearningHistoryFixture : public StoredDeckRepositoryFixture {
public:
    explicit StoredLearningHistoryFixture(std::function<QDateTime()> clock)
        : StoredDeckRepositoryFixture(std::move(clock))
    {
        StoredLearningHistoryStore::Collaborators with;
        with.commitFaultInjector = [this](S3DomainCommitFaultPoint point) {
            if (historyFaultAt && *historyFaultAt == point)
                throw std::runtime_error("injected history commit fault");
        };
        with.onSyncWorthyCommit = [this] { ++historyCommits; };
        history = std::make_unique<StoredLearningHistoryStore>(context, scope, learningOutbox, std::move(with));
    }

    InMemoryInstallationIdentity identity;
    StoredLearningOutbox learningOutbox{context, scope, identity, [this] { return this->clock(); }, QTimeZone::utc()};
    std::optional<S3DomainCommitFaultPoint> historyFaultAt;
    int historyCommits = 0;
    std::unique_ptr<StoredLearningHistoryStore> history;
};

} // namespace tavrel::testing
