// A restore the user waits through: 10,000 journalled changes from another device (2,000 decks, then
// 4,000 card notes, then 4,000 cards, one per note) applied one row a call by the stored sync
// persistence, against raw SQLite writing the same library rows, journal updates and known revisions
// with the same commit per row. Reports both sides and the longest single call (the aim: within 3x
// of raw SQLite, under 10 s, no row over 16 ms).

#include "BenchStore.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "Library/LibraryEntities.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/StoredPersonalSync.h"
#include "BenchScale.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tavrel;
using namespace tavrel::bench;

// These run before the benchmarks do, so every count, loop and check below follows benchSize. At
// the full sizes the total is 2,000 + 2 x 4,000 = 10,000 journal rows.
const int applyBenchDecks = tavrel::bench::benchSize(2'000);
const int applyBenchNotes = tavrel::bench::benchSize(4'000); // one card each
const int incomingApplyBenchRows = applyBenchDecks + 2 * applyBenchNotes;

// Builds one change as the feed would carry it. The sequence number doubles as the revision, and
// its last two digits become the position text, so seq 2,001 gets position "1" and positions
// repeat every 100 changes.
RawSyncEnvelope applyBenchEnvelope(const char *kind, const QUuid &id, std::int64_t seq, std::optional<QUuid> parent,
                                   JSONValue payload)
{
    RawSyncEnvelope envelope;
    envelope.seq = seq;
    envelope.kind = QString::fromLatin1(kind);
    envelope.entityID = id;
    envelope.revision = seq;
    envelope.parentID = parent;
    envelope.position = QString::number(seq % 100);
    envelope.payload = std::move(payload);
    return envelope;
}

// A store file whose journal holds the 10,000 changes as the change feed delivers them, pending.
QString stageIncomingApplyStore(const QTemporaryDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    auto container = openBenchStore(path);
    auto context = container->mainContext();
    // Deck and note ids are drawn before any change is built, because the later notes and cards
    // must name the same ids as the earlier changes.
    std::vector<QUuid> decks;
    std::vector<QUuid> notes;
    for (int i = 0; i < applyBenchDecks; ++i)
        decks.push_back(QUuid::createUuid());
    for (int i = 0; i < applyBenchNotes; ++i)
        notes.push_back(QUuid::createUuid());
    std::vector<RawSyncEnvelope> changes;
    changes.reserve(std::size_t(incomingApplyBenchRows));
    // One counter runs through all three loops, so at full size decks take 1 to 2,000, notes 2,001
    // to 6,000 and cards 6,001 to 10,000. Parents therefore come before whatever refers to them.
    std::int64_t seq = 0;
    for (int i = 0; i < applyBenchDecks; ++i) {
        Deck deck = Deck::full(decks[std::size_t(i)], std::nullopt, QStringLiteral("Deck %1").arg(i),
                               QStringLiteral("From another device"), QStringLiteral("book"), DeckAccent::blue, {},
                               std::nullopt, {});
        changes.push_back(applyBenchEnvelope("deck", deck.id, ++seq, std::nullopt, ContentSyncMapper::deckPayload(deck)));
    }
    for (int i = 0; i < applyBenchNotes; ++i) {
        // The modulo deals notes round the decks: at full size notes 0 and 2,000 both land in deck
        // 0, giving two notes a deck.
        const QUuid deck = decks[std::size_t(i % applyBenchDecks)];
        const auto document =
            CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Question %1").arg(i)),
                                                 CardSide::withText(QStringLiteral("Answer %1").arg(i)));
        changes.push_back(applyBenchEnvelope(
            "note", notes[std::size_t(i)], ++seq, deck,
            ContentSyncMapper::notePayload(notes[std::size_t(i)], deck, QStringLiteral("basic"), document)));
    }
    for (int i = 0; i < applyBenchNotes; ++i) {
        // Must be the same modulo as in the note loop, so that card i sits in the deck of its note
        // i.
        const QUuid deck = decks[std::size_t(i % applyBenchDecks)];
        const QUuid card = QUuid::createUuid();
        // The card gets an empty document; the question and answer text travels in the note's
        // payload.
        const Flashcard flashcard = Flashcard::make(card, deck, notes[std::size_t(i)], 0, CardDirection::forward, {},
                                                    card, CardType::basic, CardContentDocument());
        changes.push_back(applyBenchEnvelope("card", card, ++seq, deck, ContentSyncMapper::cardPayload(flashcard)));
    }
    for (const RawSyncEnvelope &change : changes) {
        // The delivery key and order index both derive from the sequence number, which
        // applyBenchEnvelope always sets, so the dereference holds. The order index is what the
        // raw side sorts pending rows by.
        const auto delivery = persistence::Deliveries::delta(*change.seq);
        context.insertValues(persistence::initIncomingSyncEnvelope(
                                 context.schema(), benchStoreScope, delivery.deliveryKey, delivery.orderIndex,
                                 QByteArray::fromStdString(SyncJSON::encoder().encode(change)), change.kind,
                                 QStringLiteral("required"), QStringLiteral("pending"), benchStoreNow())
                                 .record());
    }
    // One save stores the whole journal. The container is local and closes on return, so callers
    // get a path they can copy or reopen.
    context.save();
    return path;
}

// Times and call numbers cover one pass over the journal. Calls are numbered from 1, and a
// longestCall of 0 means none was timed.
struct IncomingApplyOutcome {
    std::int64_t applied = 0;
    double longestMilliseconds = 0;
    std::int64_t rowsOver16ms = 0;
    std::int64_t longestCall = 0;
};

// Drains the journal through the stored persistence, timing each call separately. The store must
// hold changes staged under benchStoreScope, the scope the provider is given here.
IncomingApplyOutcome applyIncomingJournal(const QString &path)
{
    auto container = openBenchStore(path);
    LocalDataScopeProvider provider(*LocalDataScope::fromRawValue(benchStoreScope));
    StoredPersonalSync persistence(container->mainContext(), provider, {});
    IncomingApplyOutcome outcome;
    QElapsedTimer call;
    for (;;) {
        call.start();
        const bool consumed = persistence.incoming().applyNextIncoming();
        const double milliseconds = double(call.nsecsElapsed()) / 1e6;
        // Checked before the loop can end, so the last call, which finds nothing to consume, is
        // timed too. After 10,000 consumed changes it would be reported as call 10,001.
        if (milliseconds > outcome.longestMilliseconds) {
            outcome.longestMilliseconds = milliseconds;
            outcome.longestCall = outcome.applied + 1;
        }
        if (milliseconds > 16)
            ++outcome.rowsOver16ms;
        if (!consumed)
            break;
        ++outcome.applied;
    }
    // Replaces the loop's tally of consumed calls with the number of journal rows marked applied,
    // so a change that was consumed but given another status makes the callers' check fail.
    outcome.applied = container->mainContext().count(
        persistence::PersistedIncomingSyncEnvelope::entityName.toString(),
        store::Predicate::equals(QStringLiteral("statusRaw"), QStringLiteral("applied")));
    return outcome;
}

void BM_IncomingApply_10kChanges_StoredPersistence(benchmark::State &state)
{
    double longest = 0;
    std::int64_t over = 0;
    std::int64_t longestCall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        // Each iteration stages its own store, since a drained journal has nothing left to apply.
        // The staging stays outside the measured time, while opening the store in
        // applyIncomingJournal is inside it.
        const QString path = stageIncomingApplyStore(folder, QStringLiteral("apply.store"));
        state.ResumeTiming();

        const IncomingApplyOutcome outcome = applyIncomingJournal(path);

        state.PauseTiming();
        if (outcome.longestMilliseconds > longest) {
            longest = outcome.longestMilliseconds;
            longestCall = outcome.longestCall;
        }
        // The counters keep the worst iteration, not a sum: 3, 5 and 4 slow rows report 5.
        over = std::max(over, outcome.rowsOver16ms);
        if (outcome.applied != incomingApplyBenchRows) {
            state.SkipWithError("not every change was applied");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["longest_row_ms"] = longest;
    state.counters["longest_row_call"] = double(longestCall);
    state.counters["rows_over_16ms"] = double(over);
}
BENCHMARK(BM_IncomingApply_10kChanges_StoredPersistence)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

void BM_IncomingApply_10kChanges_RawSqliteBaseline(benchmark::State &state)
{
    // The rows the stored side writes, read once from a store it applied.
    QTemporaryDir scratch;
    const QString before = stageIncomingApplyStore(scratch, QStringLiteral("before.store"));
    const QString after = scratch.filePath(QStringLiteral("after.store"));
    // Only the one store file is copied, which relies on the staging container being closed by
    // now. The untouched "before" copy serves twice: to tell which rows the apply added, and as
    // the start of each raw iteration.
    QFile::copy(before, after);
    if (applyIncomingJournal(after).applied != incomingApplyBenchRows) {
        state.SkipWithError("the stored side did not apply every change");
        return;
    }
    // Every content table but the journal, whose rows the raw side writes itself.
    const BenchStoredRows written =
        BenchStoredRows::readBeyond(after, before, {QStringLiteral("PersistedIncomingSyncEnvelope")});

    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("raw.store"));
        QFile::copy(before, path);
        BenchRawDatabase raw(path);
        // SQLite keeps the synchronous and foreign key settings per connection, so they are set on
        // each new one. In WAL mode NORMAL does not sync the log at every commit, which matters
        // with one commit per change.
        benchExec(raw.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
        // SQL functions belong to the connection they are registered on, so this comes before any
        // statement is prepared on it.
        store::detail::registerDerivedFunctions(raw.db, benchStoreOptions().derivedTables);
        // One insert per table; how many of its rows each journal row writes, BenchApplyOrder says.
        BenchTableInserts inserts(raw, written);
        // Takes the pending row with the lowest order index in the scope. Each run marks its row
        // applied, so the same statement moves on by itself: after the first change is marked, the
        // next run finds the second.
        sqlite3_stmt *journal = benchPrepare(raw.db, "UPDATE \"PersistedIncomingSyncEnvelope\" SET \"statusRaw\" = 'applied', \"appliedAt\" = ?1, "
                           "\"_version\" = \"_version\" + 1 WHERE \"_pk\" = (SELECT \"_pk\" FROM "
                           "\"PersistedIncomingSyncEnvelope\" WHERE \"scopeId\" = ?2 AND \"statusRaw\" = 'pending' ORDER BY "
                           "\"orderIndex\" LIMIT 1)");
        const BenchDerivedRefresh refresh(raw.db);
        const QByteArray scope = benchStoreScope.toUtf8();
        // Instants are stored as microseconds since 1970.
        const std::int64_t appliedAt = benchStoreNow().toMSecsSinceEpoch() * 1000;
        state.ResumeTiming();

        QString failure;
        const BenchApplyOrder order{std::size_t(applyBenchDecks), std::size_t(applyBenchNotes), std::size_t(applyBenchNotes)};
        // One transaction per journal row, matching the stored side's commit per change. The first
        // failure ends the loop.
        for (std::size_t row = 0; row < order.rows() && failure.isEmpty(); ++row) {
            benchExec(raw.db, "BEGIN IMMEDIATE");
            for (std::size_t t = 0; t < inserts.tableCount() && failure.isEmpty(); ++t)
                if (!inserts.insertUpTo(t, order.rowsThrough(inserts.table(t), row, inserts.inserted(t))))
                    failure = inserts.failure();
            sqlite3_bind_int64(journal, 1, appliedAt);
            // SQLITE_STATIC makes SQLite read the bytes in place without copying, so scope has to
            // outlive every step of the statement.
            sqlite3_bind_text(journal, 2, scope.constData(), int(scope.size()), SQLITE_STATIC);
            benchStepDone(journal);
            refresh.run();
            // Run directly so that a failed commit becomes a message for SkipWithError. An earlier
            // insert failure keeps its own message, as it is the first cause.
            if (sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK && failure.isEmpty())
                failure = QString::fromUtf8(sqlite3_errmsg(raw.db));
        }

        state.PauseTiming();
        // Finalized ahead of the failure check, so both ways out release the statement before the
        // connection closes.
        sqlite3_finalize(journal);
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
        inserts.expectEveryRowInserted();
        // An UPDATE that matches no row still succeeds in SQLite, so only this count shows that
        // the loop marked the whole journal.
        benchExpectCount("journal rows left pending",
                         benchScalar(raw.db, "SELECT count(*) FROM \"PersistedIncomingSyncEnvelope\" WHERE \"statusRaw\" = 'pending'"),
                         0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IncomingApply_10kChanges_RawSqliteBaseline)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

} // namespace
