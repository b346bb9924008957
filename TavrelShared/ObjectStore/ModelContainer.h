#pragma once

#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/IndexDeclaration.h"
#include "ObjectStore/ModelContext.h"
#include "ObjectStore/Schema.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::store {

class MigrationPlan;
class ScratchRemoval;
class UpgradeProgress;

namespace detail {
struct ContainerShared;
}

// Where a store lives: a file, or an in-memory store shared by the contexts of one container
// (for tests and previews; it lives in memory-backed temporary storage and ends with them).
struct StoreLocation {
    QString path;      // a file path, or empty for an in-memory store
    QString memoryName;

    [[nodiscard]] static StoreLocation file(QString path) { return {std::move(path), {}}; }
    // A fresh in-memory store; the name only labels it.
    [[nodiscard]] static StoreLocation inMemory(QString name = {});
    [[nodiscard]] bool isInMemory() const { return path.isEmpty(); }
};

struct ContainerOptions {
    // How long a context waits for another connection's write lock before failing with busy.
    int busyTimeoutMilliseconds = 5000;
    // normal: WAL with synchronous=NORMAL. A crash of the process never loses or tears a
    // committed save; a power loss may lose the last saves but never corrupts the file.
    // full: every save is synced to disk before it returns.
    // disposable: for a copy that is thrown away unless the work on it completes (an upgrade built
    // beside the real file): no write-ahead log, so each save writes its pages once, into the file;
    // a rollback journal, so a failed save still rolls back; and nothing is synced. A crash may
    // leave the file torn; whoever keeps it puts it in place with replaceStoreFile, which syncs it.
    // The migration of a file in rollback-journal mode keeps no journal: failing before its commit
    // it leaves the file as found, failing in it (a full disk) it may leave it torn.
    enum class Durability { normal, full, disposable } durability = Durability::normal;
    // Secondary indexes made at open (see IndexDeclaration.h); no part of the schema fingerprint.
    std::vector<IndexDeclaration> indexes;
    // Derived tables kept current by triggers (see DerivedTables.h); made and filled at open.
    std::vector<DerivedTableDeclaration> derivedTables;
    // Leaves the derived tables to applyDerivedTables() instead of open: an opener that first
    // rewrites most rows (bringing an earlier library in) has no triggers to fire per row when a
    // migration just dropped them, and fills the tables once afterwards. Tables already current
    // keep their triggers meanwhile; the others lose theirs at open, so that no rule of an earlier
    // build fires before they are made again. With rows migrated beside the copy (below), the tables
    // are made when those rows come in (ModelContext::copyInRowsMigratedBeside).
    bool deferDerivedTables = false;
    // On a disposable copy being migrated: the store it was copied from, which nothing writes until
    // the copy takes its place, and the one table of many rows that a thread of its own then migrates
    // from that store, beside the copy, while the chain and what follows it go on. The copy's table
    // stays empty until ModelContext::copyInRowsMigratedBeside (which applyDerivedTables also runs);
    // the chain's stages after the step that copies the table must neither read nor write it. Where
    // the rows cannot be so migrated (the table's layout changes again, its source is not the table as
    // found, the store holds a -wal), the chain copies them itself.
    struct MigrationBeside {
        QString copiedFrom;
        QString entity;
    };
    std::optional<MigrationBeside> migrationBeside;
    // Where the scratch files of a table fill or a migration beside the store go once used: freed by
    // its thread while the work goes on rather than by the copy that used them (see ScratchRemoval).
    // Its owner (an upgrade) keeps it past the container and so waits for them. Without one they are
    // removed in place.
    std::shared_ptr<ScratchRemoval> scratchRemoval;
    // Told how far the migration that open runs has come, step by step of the plan; none by default.
    UpgradeProgress *upgradeProgress = nullptr;
    // Fault injection for tests, inside the migration that open runs (the container's own
    // switches exist only once open has returned): the first fetch, count or stage statement on
    // each named entity fails with fetchFailed; the first save of a stage's step fails with
    // saveFailed; besideIndexesBegin runs on the thread that migrates rows beside the copy
    // (MigrationBeside), with their scratch file, just before it builds their indexes there.
    struct MigrationFaults {
        QStringList failNextFetch;
        bool failNextSave = false;
        std::function<void(const QString &rowsFile)> besideIndexesBegin;
    } migrationFaults;
};

// The opened store: its schema, the main context and further contexts, each with its own
// connection. Stores of the application work on the main context.
class ModelContainer {
public:
    // Opens or creates the store. A missing file is created at the schema's version; a file
    // at that version opens as it is; an older file is brought forward by the plan's stages
    // (all or nothing). Throws ObjectStoreError (openFailed, unrecognisedStore,
    // unknownVersion, newerVersion, migrationFailed); a file that is refused is not modified.
    [[nodiscard]] static std::shared_ptr<ModelContainer> open(const StoreLocation &location,
                                                              std::shared_ptr<const Schema> schema,
                                                              const MigrationPlan *plan = nullptr,
                                                              ContainerOptions options = {});
    ~ModelContainer();
    ModelContainer(const ModelContainer &) = delete;
    ModelContainer &operator=(const ModelContainer &) = delete;

    [[nodiscard]] const std::shared_ptr<const Schema> &schema() const;
    [[nodiscard]] const StoreLocation &location() const;
    [[nodiscard]] ModelContext mainContext() const;
    [[nodiscard]] ModelContext newContext();
    // A context on a connection that only reads: it opens without changing the store's settings, so
    // several can open at once without waiting on each other. Its saves fail.
    [[nodiscard]] ModelContext newReadOnlyContext();

    // Makes, refills or drops the derived tables as open does (see DerivedTables.h), in a
    // transaction of its own; nothing to do when they are current. For a container opened with
    // deferDerivedTables, before its derived tables are read. Throws ObjectStoreError(openFailed);
    // the tables are then as before.
    void applyDerivedTables();
    // Starts working out, on a thread of its own, the rows of the derived tables whose values a file
    // store's open left for later (DerivedTableDeclaration::Deferred), a short transaction a step;
    // nothing to do for an in-memory store or when none is left, and once started it is not started
    // again. The thread stops when the container goes, leaving what is left to the next start.
    void startDerivedFill();
    // Waits until that fill has ended (at once when none was started); false when the timeout came
    // first.
    bool waitForDerivedFill(std::chrono::milliseconds timeout) const;

    // Fault injection for tests: the next fetch or count of the entity, or the next save that
    // has changes, in any context of this container fails with fetchFailed or saveFailed.
    void failNextFetch(const QString &entity);
    void failNextSave();
    // How many times a connection of this container found the store's lock held by another
    // connection and began to wait for it. Within one thread every such wait is a fault (a unit of
    // work left open while another connection writes waits out the whole busy timeout): tests of
    // one thread expect none.
    [[nodiscard]] std::uint64_t busyWaits() const;
    // For tests: such a wait fails at once with busy instead of waiting out the timeout.
    void failBusyWaitsAtOnce(bool atOnce);
    // How many checkpoints of the write-ahead log ran on the store's own thread, off the commits
    // (a file store's; an in-memory store checkpoints within its commits).
    [[nodiscard]] std::uint64_t backgroundCheckpoints() const;
    // Times that thread started the write-ahead log over itself (no commit then pays the flush of
    // its new header), for tests and diagnostics.
    [[nodiscard]] std::uint64_t backgroundLogRestarts() const;
    // Waits until that thread has served every request and rests (at once for an in-memory store);
    // false when the timeout came first.
    bool waitForBackgroundCheckpoints(std::chrono::milliseconds timeout) const;

private:
    ModelContainer() = default;
    struct DerivedFill;
    std::shared_ptr<detail::ContainerShared> m_shared;
    std::unique_ptr<ModelContext> m_main;
    std::unique_ptr<DerivedFill> m_derivedFill;
};

} // namespace tavrel::store
