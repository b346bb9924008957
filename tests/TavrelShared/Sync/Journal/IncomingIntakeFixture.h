/*
 * Opens a fresh store for each test and puts a persistence on top of it whose time, failures and
 * budget the test controls. Tests either feed pages through the persistence or write rows straight
 * into the context to stage an earlier state, then read the rows back through the helpers below.
 * Time and fault point are read at each call and can be changed at will, while a new budget needs
 * a new persistence. A test that replaces the container must replace the context and the
 * persistence too, in that order.
 */
#pragma once

// The stored sync persistence over an in-memory store with the application's indexes and derived
// tables (the journal's tally among them), a fixed scope, a settable clock and a fault hook that
// throws at a chosen point: what the tests of the journal's intake and of the sync status counters
// work on. Built without an installation identity, as a container that never sends learning events
// builds it.

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/StoredPersonalSync.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrel::testing {

// A type of its own, so that a test can tell the injected stop from a real store or sync error.
struct IntakeFault : std::runtime_error {
    IntakeFault() : std::runtime_error("injected") {}
};

class IncomingIntakeTest : public ::testing::Test {
protected:
    // The order of these members is part of the setup, since each is initialized from those above
    // it: the container needs the schema, the context needs the container, and make() reads the
    // context, the provider, the clock, the fault point and the budget. The persistence therefore
    // stays last, and is also destroyed first.
    std::shared_ptr<const store::Schema> schema = persistence::testing::currentSchema();
    std::shared_ptr<store::ModelContainer> container = openStore();
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{
        LocalDataScope::anonymous(QUuid::fromString(QStringLiteral("6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11")))};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    // Empty means no fault, as an empty optional equals no point. It stays set after it fired, so
    // a test resets it before a call that should succeed.
    std::optional<S3PersistenceFaultPoint> failAt;
    IncomingSyncJournalBudget budget;
    std::unique_ptr<StoredPersonalSync> persistence = make();

    std::shared_ptr<store::ModelContainer> openStore()
    {
        store::ContainerOptions options;
        options.indexes = persistence::currentIndexDeclarations();
        options.derivedTables = persistence::currentDerivedTables();
        return store::ModelContainer::open(store::StoreLocation::inMemory(), schema, nullptr, options);
    }

    // A persistence with the current budget (tests that change it build a new one).
    std::unique_ptr<StoredPersonalSync> make()
    {
        StoredPersonalSync::Collaborators given;
        // Captures the fixture and not the values, so setting failAt or now later also reaches a
        // persistence that is already built.
        given.faultInjector = [this](const S3PersistenceFaultPoint &point) {
            if (failAt == point)
                throw IntakeFault();
        };
        given.journalBudget = budget;
        given.now = [this] { return now; };
        return std::make_unique<StoredPersonalSync>(context, provider, std::move(given));
    }

    // Replaces the persistence and leaves the store alone, so rows saved before still count
    // against the new limits. The byte limit falls back to the default when it is left out, not to
    // the one set last.
    void setBudget(std::int64_t rows, std::int64_t bytes = IncomingSyncJournalBudget().maxUnappliedBytes)
    {
        budget.maxUnappliedRows = rows;
        budget.maxUnappliedBytes = bytes;
        persistence = make();
    }

    QString scope() const { return provider.selectedScopeId(); }

    // The default entity is made anew at each call, so two changes with the same seq are still
    // about different entities unless a test passes one. The revision is 1, which tests of echoes
    // rely on.
    static RawSyncEnvelope change(std::optional<std::int64_t> seq, const QString &kind = QStringLiteral("deck"),
                                  std::optional<JSONValue> payload = std::nullopt, QUuid entity = QUuid::createUuid())
    {
        RawSyncEnvelope envelope;
        envelope.seq = seq;
        envelope.kind = kind;
        envelope.entityID = entity;
        envelope.revision = 1;
        envelope.payload = std::move(payload);
        return envelope;
    }

    // Sorted by the order index, so a test can address rows by position in apply order. It does
    // not filter by scope.
    std::vector<persistence::PersistedIncomingSyncEnvelope> journal()
    {
        using Row = persistence::PersistedIncomingSyncEnvelope;
        return persistence::fetchAll<Row>(context, {}, {{QStringLiteral("orderIndex")}});
    }

    // The key is the one without scope, such as "delta:7"; the result tests false when there is no
    // such row.
    persistence::PersistedIncomingSyncEnvelope journalRow(const QString &deliveryKey)
    {
        using Row = persistence::PersistedIncomingSyncEnvelope;
        return persistence::fetchFirst<Row>(
            context, persistence::where<Row>(Row::Property::scopedDeliveryKey,
                                             persistence::ScopedKeys::scopedDeliveryKey(scope(), deliveryKey)));
    }

    // A saved row under the key with the given status and data, as earlier intake and apply left it.
    void storeRow(const QString &deliveryKey, std::int64_t orderIndex, IncomingApplyStatus status,
                  const QByteArray &data = QByteArray("{}"), const QString &kind = QStringLiteral("deck"))
    {
        // Data is stored as given and need not be an envelope, which lets tests choose exact byte
        // lengths or text that does not decode. No entity id is handed over here.
        auto row = persistence::initIncomingSyncEnvelope(schema, scope(), deliveryKey, orderIndex, data, kind,
                                                         QStringLiteral("required"), rawValue(status), now);
        context.insert(row.record());
        context.save();
    }

    // Looks only and inserts nothing, so tests can also use it to show that the row does not exist
    // yet.
    persistence::PersistedSyncState syncState()
    {
        return persistence::scopeRow<persistence::PersistedSyncState>(context, scope());
    }

    void storeSyncState(bool complete, std::optional<QString> cursor, std::optional<QString> snapshot = std::nullopt,
                        std::optional<QString> token = std::nullopt)
    {
        // Reuses the scope's row when there is one. All four values are overwritten, so leaving
        // out the snapshot or the token clears what an earlier call stored.
        auto state = syncState();
        if (!state) {
            state = persistence::initSyncState(schema, scope());
            context.insert(state.record());
        }
        state.setBootstrapComplete(complete);
        state.setCursor(std::move(cursor));
        state.setSnapshotId(std::move(snapshot));
        state.setNextSnapshotPageToken(std::move(token));
        context.save();
    }

    // An issue is kept per kind and entity, so the same entity can have one under "deck" and
    // another under "incoming.deck".
    persistence::PersistedSyncIssue issue(const QString &kind, const QUuid &entity)
    {
        using Issue = persistence::PersistedSyncIssue;
        return persistence::fetchFirst<Issue>(
            context, persistence::where<Issue>(Issue::Property::scopedEntityKey,
                                               persistence::ScopedKeys::scopedEntityKey(scope(), kind, entity)));
    }

    template<class F> static store::ObjectStoreError::Code storeErrorOf(F &&f)
    {
        try {
            f();
        } catch (const store::ObjectStoreError &e) {
            return e.code();
        }
        ADD_FAILURE() << "no ObjectStoreError";
        return store::ObjectStoreError::Code::invalidOperation;
    }

    // Answers nullopt when nothing was thrown, so one comparison covers both success and the
    // expected kind. Exceptions of other types pass through.
    template<class F> static std::optional<SyncError::Kind> syncErrorOf(F &&f)
    {
        try {
            f();
        } catch (const SyncError &error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

} // namespace tavrel::testing
