// Staging one content change and enqueuing one learning event, each with its save, in a store that
// already holds 100k content outbox rows, 100k known revisions and 1M sync journal rows; against
// hand-written SQLite doing the same reads and writes on the same table layout, in the same run.
#include "BenchSQLite.h"

#include "Foundation/Uuid.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "Sync/Protocol/SyncJSON.h"
#include "BenchScale.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <vector>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::bench;

namespace {

// Also the range the staging benchmarks draw their row number from with a modulo, so it must be
// above zero.
const int outboxRows = tavrel::bench::benchSize(100'000);
const int knownRevisions = outboxRows; // one known revision per pending entity
const int journalRows = tavrel::bench::benchSize(1'000'000);
// Both fixtures store their rows under this scope and the benchmarks look them up under it. A
// different value on one side would make the lookups miss.
const QString scope = QStringLiteral("account:bench");

QDateTime recordsBenchNow()
{
    return QDateTime::currentDateTimeUtc();
}

// Depends on i alone, so the fixtures and both staging benchmarks encode the same content for row
// i: 5 gives the title "Deck 5" and the order 5.
JSONValue payloadOf(int i)
{
    return JSONValue::object({{"title", JSONValue::string(QStringLiteral("Deck %1").arg(i))},
                              {"order", JSONValue::integer(i)}});
}

// New ids on each call make each enqueue a different event. The fields not set here keep their
// defaults.
ReviewEvent reviewEvent()
{
    ReviewEvent event;
    event.id = QUuid::createUuid();
    event.memoryUnitID = QUuid::createUuid();
    event.occurredAt = recordsBenchNow();
    return event;
}

// ---- The object store, filled once.

struct StoreFixture {
    // Declared before the container, so that it is destroyed after it and the store's directory
    // outlasts the open store.
    QTemporaryDir dir;
    std::shared_ptr<store::ModelContainer> container;
    std::vector<QUuid> entities;

    StoreFixture()
    {
        auto schema = store::Schema::make({11, 0, 0}, currentRecordTypes());
        store::ContainerOptions options;
        // The index declarations go in with the options at opening, before the fill, so the store
        // is measured with the cost of keeping its indexes.
        options.indexes = currentIndexDeclarations();
        container = store::ModelContainer::open(store::StoreLocation::file(dir.filePath("Tavrel.store")), schema,
                                                nullptr, options);
        auto context = container->mainContext();
        const QDateTime now = recordsBenchNow();
        for (int i = 0; i < outboxRows; ++i) {
            const QUuid entity = QUuid::createUuid();
            // Keeps the entity of row i at index i. The benchmark draws a number and gets from it
            // the entity, position and payload that belong together.
            entities.push_back(entity);
            auto row = PersistedContentOutboxEntry::create(schema);
            row.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope, u"deck", entity));
            row.setScopeId(scope);
            row.setClientMutationId(QUuid::createUuid());
            row.setKind(QStringLiteral("deck"));
            row.setEntityId(entity);
            row.setOp(QStringLiteral("upsert"));
            row.setPosition(QString::number(i));
            row.setUpdatedAt(now);
            row.setPayloadData(QByteArray::fromStdString(SyncJSON::encoder().encode(payloadOf(i).toJSON())));
            row.setDeferredForMedia(false);
            // Generations run from 1 to outboxRows, and the sync state saved below holds the last
            // one, so the next change staged comes after all of these rows.
            row.setDirtyGeneration(i + 1);
            row.setBaseRevision(0);
            context.insert(row.record());
            // Gives the same entity a known revision of 3 while its outbox row has a base revision
            // of 0. The raw fixture writes the same pair.
            context.insert(initKnownRevision(schema, scope, QStringLiteral("deck"), entity, 3, true).record());
        }
        auto state = initSyncState(schema, scope);
        state.setDirtyGeneration(outboxRows);
        context.insert(state.record());
        context.save();
        const QByteArray raw(60, 'x');
        for (int i = 0; i < journalRows; ++i) {
            const auto delivery = Deliveries::delta(i);
            context.insert(initIncomingSyncEnvelope(schema, scope, delivery.deliveryKey, delivery.orderIndex, raw,
                                                    QStringLiteral("card"), QStringLiteral("required"),
                                                    QStringLiteral("applied"), now)
                               .record());
            // Saving every 100,000 rows limits how many unsaved records the context holds. The
            // save after the loop takes the rest: 250,000 rows would be saved as 100,000, 100,000
            // and 50,000.
            if ((i + 1) % 100'000 == 0)
                context.save();
        }
        context.save();
    }
};

// Filled on the first call and then kept until the process ends. The library may call a benchmark
// several times to reach its minimum time, and without this each call would fill the store again.
// Rows added by one benchmark stay there for the next.
StoreFixture &storeFixture()
{
    static StoreFixture fixture;
    return fixture;
}

void BM_StageContentChange_ObjectStore(benchmark::State &state)
{
    auto &fixture = storeFixture();
    auto context = fixture.container->mainContext();
    FixedSelectedScope selected(scope);
    StoredContentOutbox outbox(context, selected, recordsBenchNow);
    // The raw counterpart uses the same seed, so both sides visit the same sequence of rows.
    std::mt19937 random(7);
    for (auto _ : state) {
        const int i = int(random() % outboxRows);
        outbox.stage({.kind = SyncKind::deck,
                      .entityId = fixture.entities[std::size_t(i)],
                      .position = QString::number(i),
                      .payload = payloadOf(i)});
        // The save is inside the timed loop, so a figure covers the change down to its commit,
        // like the raw version's transaction.
        context.save();
    }
}
BENCHMARK(BM_StageContentChange_ObjectStore)->Unit(benchmark::kMicrosecond)->MinTime(tavrel::bench::benchMinTime(2.0));

void BM_EnqueueLearningEvent_ObjectStore(benchmark::State &state)
{
    auto &fixture = storeFixture();
    auto context = fixture.container->mainContext();
    FixedSelectedScope selected(scope);
    InMemoryInstallationIdentity identity;
    // The UTC zone is the one the raw version passes when it builds its envelope, so the machine's
    // own time zone does not enter into either.
    StoredLearningOutbox outbox(context, selected, identity, recordsBenchNow, QTimeZone::utc());
    for (auto _ : state) {
        const auto envelope = outbox.makeReviewEventEnvelope(reviewEvent(), std::nullopt);
        benchmark::DoNotOptimize(outbox.enqueueEnvelope(envelope));
        context.save();
    }
}
BENCHMARK(BM_EnqueueLearningEvent_ObjectStore)->Unit(benchmark::kMicrosecond)->MinTime(tavrel::bench::benchMinTime(2.0));

// ---- Hand-written SQLite, the same tables and the same steps.

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", sql, error);
        sqlite3_free(error);
        std::abort();
    }
}

// Owns one prepared statement, which its destructor finalizes, so an object must not be copied.
// The binding methods return the object itself, which lets a call bind, chain and end in run or
// step.
struct Statement {
    sqlite3_stmt *s = nullptr;
    Statement(sqlite3 *db, const char *sql)
    {
        // The persistent flag tells SQLite that the statement will be kept and reused many times.
        // Preparing happens once, before the timed loops.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
            std::abort();
        }
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement &text(int i, const QString &v)
    {
        const QByteArray b = v.toUtf8();
        // The UTF-8 bytes live in a local array, so SQLite has to take its own copy before this
        // method returns.
        sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &blob(int i, const QByteArray &v)
    {
        sqlite3_bind_blob(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Stores the 16 bytes in RFC 4122 order, the form that uuidAt reads back in the enqueue
    // benchmark.
    Statement &uuid(int i, const QUuid &v) { return blob(i, v.toRfc4122()); }
    Statement &int64(int i, std::int64_t v)
    {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    Statement &null(int i)
    {
        sqlite3_bind_null(s, i);
        return *this;
    }
    // Leaves the statement on its row so that the caller can read the columns. The caller has to
    // call reset afterwards, whether or not there was a row.
    bool step() { return benchStepRow(s); }
    // A write or a transaction step: it must finish.
    void run()
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            benchSQLiteFailed(sqlite3_db_handle(s), sqlite3_sql(s));
        // The reset also clears the bindings, so each use has to bind all its parameters again;
        // one left out would be written as NULL.
        reset();
    }
    // A read whose row must be there.
    void stepToRow()
    {
        // Leaves the statement on the row, as step does, so columns are read next and reset comes
        // after them. With no row, going on would read zeros as if they were stored values.
        if (!step())
            benchSQLiteFailed(sqlite3_db_handle(s), "a row the baseline reads is missing");
    }
    void reset()
    {
        // Ends the read or write and makes the statement ready for new bindings, which SQLite
        // refuses while it is in use. Values that point into the current row are invalid from here
        // on.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// Whole milliseconds scaled to microseconds, so 1,500 ms becomes 1,500,000 and the last three
// digits are zero.
std::int64_t micros(const QDateTime &t)
{
    return t.toMSecsSinceEpoch() * 1000;
}

struct RawFixture {
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    std::vector<QUuid> entities;

    RawFixture()
    {
        sqlite3_open_v2(dir.filePath("raw.sqlite").toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
        // The UNIQUE on scopedEntityKey brings its own index, which is what lets a staged change
        // find its row among 100,000 without a scan. The other keyed tables below rely on the
        // same.
        exec(db, "CREATE TABLE ContentOutbox (_pk INTEGER PRIMARY KEY AUTOINCREMENT, scopedEntityKey TEXT NOT NULL UNIQUE, "
                 "scopeId TEXT NOT NULL, clientMutationId BLOB NOT NULL, kind TEXT NOT NULL, entityId BLOB NOT NULL, "
                 "op TEXT NOT NULL, parentId BLOB, position TEXT NOT NULL, updatedAt INTEGER NOT NULL, payloadData BLOB, "
                 "deferredForMedia INTEGER NOT NULL, dirtyGeneration INTEGER NOT NULL, terminalCode TEXT, "
                 "baseRevision INTEGER, pushedMutationId BLOB, pushedMutationData BLOB)");
        exec(db, "CREATE TABLE KnownRevision (_pk INTEGER PRIMARY KEY AUTOINCREMENT, scopedEntityKey TEXT NOT NULL UNIQUE, "
                 "scopeId TEXT NOT NULL, kind TEXT NOT NULL, entityId BLOB NOT NULL, revision INTEGER NOT NULL, "
                 "seenInBootstrap INTEGER NOT NULL, ownLineageFloor INTEGER)");
        // This table and SyncIssue stay empty. Staging still queries the one and deletes from the
        // other, so the cost measured is that of a lookup that finds nothing.
        exec(db, "CREATE TABLE SyncConflict (_pk INTEGER PRIMARY KEY AUTOINCREMENT, scopedEntityKey TEXT NOT NULL UNIQUE, "
                 "scopeId TEXT NOT NULL, localMutationData BLOB, updatedAt INTEGER NOT NULL)");
        exec(db, "CREATE TABLE SyncIssue (_pk INTEGER PRIMARY KEY AUTOINCREMENT, scopedEntityKey TEXT NOT NULL UNIQUE, "
                 "scopeId TEXT NOT NULL)");
        exec(db, "CREATE TABLE SyncState (_pk INTEGER PRIMARY KEY AUTOINCREMENT, scopeId TEXT NOT NULL UNIQUE, "
                 "dirtyGeneration INTEGER NOT NULL)");
        // Left empty by the fixture: the first event enqueued inserts the scope's row, and later
        // ones update it.
        exec(db, "CREATE TABLE InstallationClock (_pk INTEGER PRIMARY KEY AUTOINCREMENT, scopeId TEXT NOT NULL UNIQUE, "
                 "installationId BLOB NOT NULL, storeInstanceNonce BLOB NOT NULL, deviceSeq INTEGER NOT NULL, "
                 "hlcPhysicalMillis INTEGER NOT NULL, hlcLogicalCounter INTEGER NOT NULL)");
        exec(db, "CREATE TABLE LearningOutbox (_pk INTEGER PRIMARY KEY AUTOINCREMENT, scopedEventKey TEXT NOT NULL UNIQUE, "
                 "scopeId TEXT NOT NULL, eventId BLOB NOT NULL, clientMutationId BLOB NOT NULL, "
                 "envelopeData BLOB NOT NULL, enqueuedAt INTEGER NOT NULL, terminalCode TEXT)");
        exec(db, "CREATE TABLE Journal (_pk INTEGER PRIMARY KEY AUTOINCREMENT, scopedDeliveryKey TEXT NOT NULL UNIQUE, "
                 "scopeId TEXT NOT NULL, deliveryKey TEXT NOT NULL, orderIndex INTEGER NOT NULL, "
                 "rawEnvelopeData BLOB NOT NULL, kind TEXT NOT NULL, compatibilityRaw TEXT NOT NULL, "
                 "statusRaw TEXT NOT NULL, receivedAt INTEGER NOT NULL, appliedAt INTEGER)");
        // The secondary indexes the object store is opened with.
        exec(db, "CREATE INDEX ContentOutbox_pushOrder ON ContentOutbox (scopeId, dirtyGeneration)");
        exec(db, "CREATE INDEX LearningOutbox_pushOrder ON LearningOutbox (scopeId, enqueuedAt)");
        exec(db, "CREATE INDEX Journal_statusOrder ON Journal (scopeId, statusRaw, orderIndex)");
        exec(db, "CREATE INDEX Journal_statusReceived ON Journal (scopeId, statusRaw, receivedAt, orderIndex)");
        const std::int64_t now = micros(recordsBenchNow());
        // One transaction for the whole fill; a commit for each of more than a million rows would
        // make the setup far slower.
        exec(db, "BEGIN");
        {
            // The inner block finalizes the insert statements before the commit. Two columns are
            // constants in the SQL, so the placeholders skip them: payloadData is parameter 9 and
            // dirtyGeneration is parameter 10.
            Statement outbox(db, "INSERT INTO ContentOutbox (scopedEntityKey, scopeId, clientMutationId, kind, entityId, op, "
                                 "position, updatedAt, payloadData, deferredForMedia, dirtyGeneration, baseRevision) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,0,?,0)");
            Statement known(db, "INSERT INTO KnownRevision (scopedEntityKey, scopeId, kind, entityId, revision, "
                                "seenInBootstrap) VALUES (?,?,?,?,3,1)");
            for (int i = 0; i < outboxRows; ++i) {
                const QUuid entity = QUuid::createUuid();
                entities.push_back(entity);
                // One key for both rows, so the staging benchmark finds the outbox row and the
                // known revision of an entity with the same text.
                const QString key = ScopedKeys::scopedEntityKey(scope, u"deck", entity);
                outbox.text(1, key).text(2, scope).uuid(3, QUuid::createUuid()).text(4, QStringLiteral("deck"))
                    .uuid(5, entity).text(6, QStringLiteral("upsert")).text(7, QString::number(i)).int64(8, now)
                    .blob(9, QByteArray::fromStdString(SyncJSON::encoder().encode(payloadOf(i).toJSON())))
                    .int64(10, i + 1)
                    .run();
                known.text(1, key).text(2, scope).text(3, QStringLiteral("deck")).uuid(4, entity).run();
            }
            Statement state(db, "INSERT INTO SyncState (scopeId, dirtyGeneration) VALUES (?, ?)");
            // Matches the last row's generation. The staging benchmark requires this row and stops
            // the process if it is missing.
            state.text(1, scope).int64(2, outboxRows).run();
            Statement journal(db, "INSERT INTO Journal (scopedDeliveryKey, scopeId, deliveryKey, orderIndex, "
                                  "rawEnvelopeData, kind, compatibilityRaw, statusRaw, receivedAt) VALUES (?,?,?,?,?,?,?,?,?)");
            const QByteArray raw(60, 'x');
            for (int i = 0; i < journalRows; ++i) {
                const auto delivery = Deliveries::delta(i);
                journal.text(1, ScopedKeys::scopedDeliveryKey(scope, delivery.deliveryKey)).text(2, scope)
                    .text(3, delivery.deliveryKey).int64(4, delivery.orderIndex).blob(5, raw)
                    .text(6, QStringLiteral("card")).text(7, QStringLiteral("required"))
                    .text(8, QStringLiteral("applied")).int64(9, now)
                    .run();
            }
        }
        exec(db, "COMMIT");
    }
    // Runs before the members are destroyed, so the database is closed while its directory still
    // exists. The benchmarks' statements are locals and are finalized by then.
    ~RawFixture() { sqlite3_close_v2(db); }
};

// Filled on first use and shared by both raw benchmarks, for the same reason as storeFixture. What
// they write stays, so counts have to be compared with a value taken beforehand.
RawFixture &rawFixture()
{
    static RawFixture fixture;
    return fixture;
}

void BM_StageContentChange_RawSQLite(benchmark::State &state)
{
    auto &fixture = rawFixture();
    sqlite3 *db = fixture.db;
    // All statements are prepared ahead of the loop, so the timing covers running them and not
    // parsing SQL.
    Statement begin(db, "BEGIN"), commit(db, "COMMIT");
    Statement readState(db, "SELECT _pk, dirtyGeneration FROM SyncState WHERE scopeId = ? LIMIT 1");
    Statement writeState(db, "UPDATE SyncState SET dirtyGeneration = ? WHERE _pk = ?");
    Statement readRow(db, "SELECT _pk, baseRevision, terminalCode FROM ContentOutbox WHERE scopedEntityKey = ? LIMIT 1");
    Statement readKnown(db, "SELECT revision FROM KnownRevision WHERE scopedEntityKey = ? LIMIT 1");
    Statement readConflict(db, "SELECT _pk FROM SyncConflict WHERE scopedEntityKey = ? LIMIT 1");
    Statement writeRow(db, "UPDATE ContentOutbox SET clientMutationId = ?, op = ?, parentId = ?, position = ?, "
                           "updatedAt = ?, payloadData = ?, deferredForMedia = ?, dirtyGeneration = ?, terminalCode = ?, "
                           "baseRevision = ? WHERE _pk = ?");
    Statement deleteIssues(db, "DELETE FROM SyncIssue WHERE scopedEntityKey = ?");
    std::mt19937 random(7);
    for (auto _ : state) {
        const int i = int(random() % outboxRows);
        const QUuid entity = fixture.entities[std::size_t(i)];
        const QByteArray payload = QByteArray::fromStdString(SyncJSON::encoder().encode(payloadOf(i).toJSON()));
        begin.run();
        readState.text(1, scope).stepToRow();
        const std::int64_t statePk = sqlite3_column_int64(readState.s, 0);
        // Each staged change takes the next generation: with 100,000 rows the first one reads
        // 100,000 and writes 100,001, both to the sync state and to the outbox row.
        const std::int64_t generation = sqlite3_column_int64(readState.s, 1) + 1;
        readState.reset();
        writeState.int64(1, generation).int64(2, statePk).run();
        const QString key = ScopedKeys::scopedEntityKey(scope, u"deck", entity);
        readRow.text(1, key).stepToRow();
        const std::int64_t rowPk = sqlite3_column_int64(readRow.s, 0);
        // The type has to be checked because SQLite reads a NULL as 0, and 0 is a real base here.
        // The fixture stores 0, so hadBase is true and the update keeps 0 although the known
        // revision is 3.
        const bool hadBase = sqlite3_column_type(readRow.s, 1) != SQLITE_NULL;
        const std::int64_t base = sqlite3_column_int64(readRow.s, 1);
        readRow.reset();
        // Zero stands for an entity without a known revision. The lookup is made even when the row
        // has its own base, so that its cost is part of each staged change.
        const std::int64_t known = readKnown.text(1, key).step() ? sqlite3_column_int64(readKnown.s, 0) : 0;
        readKnown.reset();
        const bool conflict = readConflict.text(1, key).step();
        readConflict.reset();
        // Parameters 1 to 8; the two calls below add 9 to 11. Since run clears the bindings, all
        // eleven are set each time. The parent is NULL, as the staged change on the store's side
        // names none.
        writeRow.uuid(1, QUuid::createUuid()).text(2, QStringLiteral("upsert")).null(3).text(4, QString::number(i))
            .int64(5, micros(recordsBenchNow())).blob(6, payload).int64(7, 0).int64(8, generation);
        if (conflict)
            writeRow.text(9, QStringLiteral("conflict"));
        else
            writeRow.null(9);
        writeRow.int64(10, hadBase ? base : known).int64(11, rowPk).run();
        deleteIssues.text(1, key).run();
        // Ends the transaction opened at the top of the iteration, so the new generation and the
        // row that carries it are stored together or not at all.
        commit.run();
    }
}
BENCHMARK(BM_StageContentChange_RawSQLite)->Unit(benchmark::kMicrosecond)->MinTime(tavrel::bench::benchMinTime(2.0));

void BM_EnqueueLearningEvent_RawSQLite(benchmark::State &state)
{
    auto &fixture = rawFixture();
    sqlite3 *db = fixture.db;
    InMemoryInstallationIdentity identity;
    Statement begin(db, "BEGIN"), commit(db, "COMMIT");
    Statement readClock(db, "SELECT _pk, installationId, storeInstanceNonce, deviceSeq, hlcPhysicalMillis, "
                            "hlcLogicalCounter FROM InstallationClock WHERE scopeId = ? LIMIT 1");
    Statement insertClock(db, "INSERT INTO InstallationClock (scopeId, installationId, storeInstanceNonce, deviceSeq, "
                              "hlcPhysicalMillis, hlcLogicalCounter) VALUES (?,?,?,?,?,?)");
    Statement writeClock(db, "UPDATE InstallationClock SET installationId = ?, deviceSeq = ?, hlcPhysicalMillis = ?, "
                             "hlcLogicalCounter = ? WHERE _pk = ?");
    Statement insertRow(db, "INSERT INTO LearningOutbox (scopedEventKey, scopeId, eventId, clientMutationId, "
                            "envelopeData, enqueuedAt, terminalCode) VALUES (?,?,?,?,?,?,NULL)");
    // The table outlives this function and may hold rows from an earlier call, so the check at the
    // end compares the growth and not the total.
    const sqlite3_int64 rowsBefore = benchScalar(db, "SELECT count(*) FROM LearningOutbox");
    // Builds the id from the bytes of the current row, so it has to be called before the statement
    // is reset.
    const auto uuidAt = [](sqlite3_stmt *s, int column) {
        return QUuid::fromRfc4122(QByteArrayView(static_cast<const char *>(sqlite3_column_blob(s, column)),
                                                 sqlite3_column_bytes(s, column)));
    };
    for (auto _ : state) {
        const ReviewEvent event = reviewEvent();
        // The clock is read and written inside one transaction with the event, so an event is not
        // stored without the clock state it was issued from.
        begin.run();
        InstallationClockRow row;
        // Zero marks a scope without a stored clock; SQLite numbers these keys from 1, so no row
        // it assigned has it.
        std::int64_t clockPk = 0;
        if (readClock.text(1, scope).step()) {
            clockPk = sqlite3_column_int64(readClock.s, 0);
            row = {scope, uuidAt(readClock.s, 1), uuidAt(readClock.s, 2), sqlite3_column_int64(readClock.s, 3),
                   sqlite3_column_int64(readClock.s, 4), sqlite3_column_int64(readClock.s, 5)};
        } else {
            // Reached when the scope has no clock yet. The identity is asked for an installation
            // id by this nonce, and again below by the nonce held in the row.
            const QUuid nonce = QUuid::createUuid();
            row = InstallationClockRow::fresh(scope, nonce, identity.installationID(nonce));
        }
        readClock.reset();
        // Comes after the reset, since row holds its own copies by now, and before the write,
        // which stores the fields of row.
        const IssuedLearningClock issued = InstallationClock::issueNext(
            row, identity.installationID(row.storeInstanceNonce), recordsBenchNow().toMSecsSinceEpoch());
        if (clockPk == 0) {
            insertClock.text(1, scope).uuid(2, row.installationId).uuid(3, row.storeInstanceNonce).int64(4, row.deviceSeq)
                .int64(5, row.hlcPhysicalMillis).int64(6, row.hlcLogicalCounter).run();
        } else {
            // Leaves scopeId and the nonce as they are: they were set when the row was inserted.
            writeClock.uuid(1, row.installationId).int64(2, row.deviceSeq).int64(3, row.hlcPhysicalMillis)
                .int64(4, row.hlcLogicalCounter).int64(5, clockPk).run();
        }
        const auto envelope = LearningOutboxEnvelopes::review(
            event, {QUuid::createUuid(), row.installationId, issued}, std::nullopt, QTimeZone::utc());
        // Encoding is timed too, because the store's side has to turn its envelope into stored
        // bytes as well.
        const QByteArray bytes = QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
        insertRow.text(1, ScopedKeys::scopedEventKey(scope, envelope.eventID)).text(2, scope).uuid(3, envelope.eventID)
            .uuid(4, envelope.clientMutationID).blob(5, bytes).int64(6, micros(recordsBenchNow())).run();
        commit.run();
    }
    // One new row for each iteration. A smaller growth would mean that the baseline was timed on
    // less work than it claims.
    benchExpectCount("learning outbox rows enqueued", benchScalar(db, "SELECT count(*) FROM LearningOutbox") - rowsBefore,
                     sqlite3_int64(state.iterations()));
}
BENCHMARK(BM_EnqueueLearningEvent_RawSQLite)->Unit(benchmark::kMicrosecond)->MinTime(tavrel::bench::benchMinTime(2.0));

} // namespace
