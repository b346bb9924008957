// Staging a scope's earlier data for sync at 100k cards (each with its card note) and 1M journal
// records: the first staging of the journal and of the library against hand-written SQLite writing the
// same outbox rows with the same saves, and the staging steps over the settled store, in one run.
#include "LegacyImport/LegacyImportSteps.h"

#include "BenchSQLite.h"

#include "CardContent/CardContentDocument.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "PlainDeckRows.h"
#include "Study/ReviewRecords.h"
#include "BenchScale.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::bench;

namespace {

// At 100,000 cards, 100 decks and 1,000,000 records, the checks below expect 200,100 content
// outbox rows (a card and a note for each card, plus the decks) and 1,000,000 learning outbox
// rows. The checks compute these from the constants, so a change of size here carries through.
const int legacyBenchCards = tavrel::bench::benchSize(100'000);
constexpr int legacyBenchDecks = 100;
const int legacyBenchJournal = tavrel::bench::benchSize(1'000'000);
const int legacyBenchStudyNotes = tavrel::bench::benchSize(2'000);
// Passed to the journal staging step and also used as the commit interval of the hand-written
// loop, so the two sides of the comparison change together.
constexpr int legacyBenchBatch = 100;
// Goes into SQL text between single quotes without escaping, here and in the keys, so it must not
// contain a single quote.
const QString legacyBenchScope = QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11");
// Marks the place in the encoded payload where each record's own id goes. The other ids in that
// payload must differ from it, or the text replacement would change them too; they differ in their
// first eight digits.
const QUuid legacyBenchTemplateId(QStringLiteral("11111111-2222-4333-8444-555555555555"));

// The template, the settled store and the measured copies are all opened with these options, so
// the index declarations do not differ between building a file and opening it again. Each call
// builds new options, since the open takes them by value or moves from them.
store::ContainerOptions legacyBenchOptions()
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    return options;
}

// Turns a failing statement into an exception that carries the SQL, so a broken setup stops the
// run instead of giving a time for work not done. SQLite allocates the message, so it is copied
// into a string before being freed.
void legacyBenchExec(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql);
    }
}

// The lower-case canonical text of a UUID column, as the keys write it.
std::string legacyBenchUuidText(const std::string &column)
{
    // hex() gives a 16-byte blob as 32 digits without dashes, and substr() counts from 1, so the
    // groups of 8, 4, 4, 4 and 12 digits start at 1, 9, 13, 17 and 21. The column expression is
    // repeated five times in the result: it must give the same value each time, so pass a stored
    // or materialized column and not randomblob() itself.
    const std::string h = "lower(hex(" + column + "))";
    return "substr(" + h + ",1,8)||'-'||substr(" + h + ",9,4)||'-'||substr(" + h + ",13,4)||'-'||substr(" + h
        + ",17,4)||'-'||substr(" + h + ",21,12)";
}

// Adds the quotes only and does not double any inside the text, so it suits the fixed scope and
// not arbitrary input.
std::string legacyBenchQuoted(const QString &text)
{
    std::string out = "'";
    out += text.toStdString();
    out += "'";
    return out;
}

// One review payload of the release contract, its id to be replaced by each record's own.
std::string legacyBenchReviewPayload()
{
    ReviewEvent event;
    event.id = legacyBenchTemplateId;
    event.memoryUnitID = QUuid(QStringLiteral("99999999-2222-4333-8444-555555555555"));
    event.sessionID = QUuid(QStringLiteral("88888888-2222-4333-8444-555555555555"));
    // The time inside the payload is the same for all records, since the insert below replaces
    // only the id; the occurredAt column is what advances from record to record.
    event.occurredAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    return ReleaseContractJSON::makeEncoder().encode(event);
}

// A store holding the scope, never staged: decks, cards with their notes and study notes through the
// store, the journal through one SQL statement. Built once per run.
const QString &legacyBenchTemplate()
{
    // Static like the path, and declared first, because the initializer of the path writes into
    // it. The directory and its files last until the program ends, which the later copies rely on.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("legacy-template.store"));
        {
            // This block ends before SQLite opens the same file directly below, so the context and
            // container are gone by the time the journal is written.
            auto container = store::ModelContainer::open(store::StoreLocation::file(file),
                                                         schemaOf(currentSchemaVersion), nullptr, legacyBenchOptions());
            auto context = container->mainContext();
            const auto schema = context.schema();
            const std::vector<PersistedDeck> decks =
                persistence::testing::insertPlainDecks(context, legacyBenchScope, legacyBenchDecks);
            CardContentDocument document;
            // Encoded once and given to every note, so building the template does not pay for
            // 100,000 equal encodings.
            const QByteArray documentBytes = encodeNoteDocument(document, CardDirection::forward);
            for (int c = 0; c < legacyBenchCards; ++c) {
                // The card and its note share this id, and so the same scoped key in their two
                // tables. The outbox keys stay distinct because they also hold the kind, as in
                // scope|note|id and scope|card|id.
                const QUuid id = QUuid::createUuid();
                // Deals the cards out in turn: cards 3, 103 and 203 all go to deck 3, which gives
                // 1,000 cards a deck at full size. The order set below is the running number, so
                // it rises within a deck in steps of 100.
                const auto &deck = decks[std::size_t(c % legacyBenchDecks)];
                auto note = initNote(schema, legacyBenchScope, id, deck.id(), documentBytes);
                context.insert(note.record());
                auto card = PersistedFlashcard::create(schema);
                card.setScopedKey(ScopedKeys::scopedKey(legacyBenchScope, id));
                card.setScopeId(legacyBenchScope);
                card.setId(id);
                card.setDeckId(deck.id());
                card.setNoteId(id);
                card.setOrder(c);
                card.setTypeRaw(QStringLiteral("basic"));
                card.setFrontData("[]");
                card.setBackData("[]");
                card.setOptionsData("[]");
                // The links are set besides the plain id columns above. There is no insert call
                // for the card as there is for the note, so these two links are what ties it to
                // the stored objects; the library benchmarks count the cards' outbox rows and
                // would show if they were absent.
                card.setDeck(deck);
                card.setNote(note);
                // Saves after cards 9,999, 19,999 and so on, which bounds the unsaved changes held
                // at a time. A remainder, when the count is no multiple of 10,000, goes out with
                // the save after the study notes.
                if (c % 10'000 == 9'999)
                    context.save();
            }
            for (int n = 0; n < legacyBenchStudyNotes; ++n) {
                auto note = PersistedStudyNote::create(schema);
                const QUuid id = QUuid::createUuid();
                note.setScopedKey(ScopedKeys::scopedKey(legacyBenchScope, id));
                note.setScopeId(legacyBenchScope);
                note.setId(id);
                note.setCreatedAt(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
                note.setMetadataUpdatedAt(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
                context.insert(note.record());
            }
            context.save();
        }
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        // WAL mode is recorded in the database file, so it also holds for the copies made from it.
        legacyBenchExec(db, "PRAGMA journal_mode=WAL");
        const std::string scope = legacyBenchScope.toStdString();
        const std::string payload = legacyBenchReviewPayload();
        // SQLite's replace() compares case-sensitively, so the text searched for is in upper case
        // to match the ids in the encoded payload. The new id is put in with upper() for the same
        // form, while the scoped key takes the lower-case one.
        const std::string templateId = legacyBenchTemplateId.toString(QUuid::WithoutBraces).toUpper().toStdString();
        legacyBenchExec(db, "BEGIN");
        // The counter yields one row per record, and MATERIALIZED fixes each random id once, so
        // that the key, the id column and the payload agree; otherwise each use could draw a new
        // one. Times rise by 1000 per record, the first being 1700000000001000, so no two are
        // equal. The CAST is needed because replace() returns text. No transport envelope is
        // given, which leaves the records unstaged.
        legacyBenchExec(db, "INSERT INTO \"PersistedReviewEventRecord\" (\"scopedKey\", \"scopeId\", \"id\", "
                            "\"memoryUnitId\", \"occurredAt\", \"payloadData\") "
                            "WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM counter WHERE n < "
                                + std::to_string(legacyBenchJournal)
                                + "), ids AS MATERIALIZED (SELECT n, randomblob(16) AS id FROM counter) SELECT '"
                                + scope + "|' || " + legacyBenchUuidText("id") + ", '" + scope
                                + "', id, randomblob(16), 1700000000000000 + n * 1000, CAST(replace('" + payload
                                + "', '" + templateId + "', upper(" + legacyBenchUuidText("id")
                                + ")) AS BLOB) FROM ids");
        legacyBenchExec(db, "COMMIT");
        // Closing the last connection moves the write-ahead log into the main file. The copies
        // take the main file alone, so the journal must be there by now.
        sqlite3_close(db);
        return file;
    }();
    return path;
}

// The default argument is evaluated at each call that leaves it out, so the first such call builds
// the template. Callers do this before they start their clock. A name is reused by each iteration,
// so the earlier container or connection on it must be closed first.
QString legacyBenchCopy(const char *name, const QString &from = legacyBenchTemplate())
{
    static QTemporaryDir dir;
    const QString copy = dir.filePath(QString::fromLatin1(name));
    // QFile::copy does not overwrite, so the old file has to go. Its -wal and -shm files go with
    // it, since SQLite could otherwise take a log left from the previous iteration as belonging to
    // the new copy.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(copy + suffix);
    if (!QFile::copy(from, copy))
        throw std::runtime_error("copying the store failed");
    return copy;
}

std::shared_ptr<store::ModelContainer> legacyBenchOpen(const QString &file)
{
    // No migration plan is passed, as the template is created at the current schema version.
    return store::ModelContainer::open(store::StoreLocation::file(file), schemaOf(currentSchemaVersion), nullptr,
                                       legacyBenchOptions());
}

double legacyBenchSeconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The template with journal, library and study content staged and saved.
const QString &legacyBenchSettled()
{
    static const QString path = [] {
        const QString file = legacyBenchCopy("legacy-settled.store");
        auto container = legacyBenchOpen(file);
        auto context = container->mainContext();
        // The same steps as the first-staging benchmarks run, with the library step followed by a
        // save before the study content is staged. The container is local to this initializer, so
        // it is released before the file is copied by a caller.
        legacy::stageLearningJournal(context, legacyBenchScope, legacyBenchBatch);
        legacy::stageLibraryForUpload(context, legacyBenchScope);
        context.save();
        legacy::stageLegacyStudyContent(context, legacyBenchScope);
        return file;
    }();
    return path;
}

// Staging changes the store, so every iteration works on a new copy. Only the staging call lies
// between the clock readings; copying, opening and the row count do not enter the manual time.
void BM_LegacyJournalFirstStaging(benchmark::State &state)
{
    for (auto _ : state) {
        const QString file = legacyBenchCopy("journal.store");
        auto container = legacyBenchOpen(file);
        auto context = container->mainContext();
        const auto start = std::chrono::steady_clock::now();
        legacy::stageLearningJournal(context, legacyBenchScope, legacyBenchBatch);
        state.SetIterationTime(legacyBenchSeconds(start));
        if (context.count(QStringLiteral("PersistedLearningOutboxEntry")) != legacyBenchJournal)
            state.SkipWithError("journal not staged");
    }
}
BENCHMARK(BM_LegacyJournalFirstStaging)->UseManualTime()->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

// The same writes by hand: per batch of 100 records, one transaction that stores an envelope of the
// staged size on each record and inserts its outbox row.
void BM_LegacyJournalFirstStagingHandWrittenSQL(benchmark::State &state)
{
    for (auto _ : state) {
        const QString file = legacyBenchCopy("journal-sql.store");
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        // Set before the clock starts. With NORMAL in WAL mode a commit does not wait for a sync
        // of the log, which matters here with a commit for every 100 records.
        legacyBenchExec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
        const auto start = std::chrono::steady_clock::now();
        // Stays open while the loop updates the same table. The updates touch neither the filtered
        // nor the sorted columns, so they cannot move a row within this scan.
        sqlite3_stmt *rows = benchPrepare(db, "SELECT \"_pk\", \"id\", \"scopedKey\", \"occurredAt\" FROM \"PersistedReviewEventRecord\" "
                           "WHERE \"scopeId\" = ?1 ORDER BY \"occurredAt\", \"id\"");
        sqlite3_stmt *envelope = benchPrepare(db, "UPDATE \"PersistedReviewEventRecord\" SET \"transportEnvelopeData\" = ?2, "
                               "\"_version\" = \"_version\" + 1 WHERE \"_pk\" = ?1");
        sqlite3_stmt *outbox = benchPrepare(db, "INSERT INTO \"PersistedLearningOutboxEntry\" (\"scopedEventKey\", \"scopeId\", \"eventId\", "
                               "\"clientMutationId\", \"envelopeData\", \"enqueuedAt\") VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        const std::string scope = legacyBenchScope.toStdString();
        // Filler of the envelope's size; nothing here reads its content. Both it and the scope
        // text outlive the loop, which is why they can be bound as SQLITE_STATIC.
        const std::string bytes(720, 'e');
        sqlite3_bind_text(rows, 1, scope.c_str(), int(scope.size()), SQLITE_STATIC);
        int inBatch = 0;
        legacyBenchExec(db, "BEGIN");
        while (benchStepRow(rows)) {
            sqlite3_bind_int64(envelope, 1, sqlite3_column_int64(rows, 0));
            sqlite3_bind_blob(envelope, 2, bytes.data(), int(bytes.size()), SQLITE_STATIC);
            benchStepDone(envelope);
            // The column pointers are valid only until the query steps on, so SQLite is told to
            // make its own copy.
            sqlite3_bind_text(outbox, 1, static_cast<const char *>(sqlite3_column_blob(rows, 2)),
                              sqlite3_column_bytes(rows, 2), SQLITE_TRANSIENT);
            sqlite3_bind_text(outbox, 2, scope.c_str(), int(scope.size()), SQLITE_STATIC);
            sqlite3_bind_blob(outbox, 3, sqlite3_column_blob(rows, 1), 16, SQLITE_TRANSIENT);
            // The event's own id serves as the mutation id too, which spares generating one per
            // row.
            sqlite3_bind_blob(outbox, 4, sqlite3_column_blob(rows, 1), 16, SQLITE_TRANSIENT);
            sqlite3_bind_blob(outbox, 5, bytes.data(), int(bytes.size()), SQLITE_STATIC);
            sqlite3_bind_int64(outbox, 6, sqlite3_column_int64(rows, 3));
            benchStepDone(outbox);
            // At full size this makes 10,000 transactions. A new one is begun at once after each
            // commit, so the commit after the loop always has one to end: the last partial batch,
            // or an empty one when the count divides evenly.
            if (++inBatch == legacyBenchBatch) {
                legacyBenchExec(db, "COMMIT");
                legacyBenchExec(db, "BEGIN");
                inBatch = 0;
            }
        }
        legacyBenchExec(db, "COMMIT");
        state.SetIterationTime(legacyBenchSeconds(start));
        benchExpectTableRows(db, "PersistedLearningOutboxEntry", legacyBenchJournal);
        // The statements have to be finalized before the close, since sqlite3_close refuses a
        // connection that still has some.
        sqlite3_finalize(rows);
        sqlite3_finalize(envelope);
        sqlite3_finalize(outbox);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_LegacyJournalFirstStagingHandWrittenSQL)->UseManualTime()->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

// The save is inside the measured time, because the hand-written counterpart also includes its
// commit. The expected count covers decks, notes and cards; the template's study notes are not
// part of this step.
void BM_LegacyLibraryFirstStaging(benchmark::State &state)
{
    for (auto _ : state) {
        const QString file = legacyBenchCopy("library.store");
        auto container = legacyBenchOpen(file);
        auto context = container->mainContext();
        const auto start = std::chrono::steady_clock::now();
        legacy::stageLibraryForUpload(context, legacyBenchScope);
        context.save();
        state.SetIterationTime(legacyBenchSeconds(start));
        if (context.count(QStringLiteral("PersistedContentOutboxEntry")) != 2 * legacyBenchCards + legacyBenchDecks)
            state.SkipWithError("library not staged");
    }
}
BENCHMARK(BM_LegacyLibraryFirstStaging)->UseManualTime()->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

// The same outbox rows by hand, in one transaction: a row per deck, card note and card with a payload
// of the staged size, and the scope's change counter.
void BM_LegacyLibraryFirstStagingHandWrittenSQL(benchmark::State &state)
{
    for (auto _ : state) {
        const QString file = legacyBenchCopy("library-sql.store");
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        legacyBenchExec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
        const std::string scope = legacyBenchQuoted(legacyBenchScope);
        const auto start = std::chrono::steady_clock::now();
        legacyBenchExec(db, "BEGIN");
        // Here parent and position are SQL expressions and are spliced in as they stand, so a
        // caller passes quoted column names or literals such as ''. Each call is a single INSERT
        // from a SELECT, with no row passing through C++.
        const auto stage = [&](const char *kind, const char *table, const char *parent, const char *position,
                               int payloadSize) {
            // The key reads scope|kind|uuid, as in a deck's scope|deck|id. The payload is a run of
            // zero bytes of the given length, so only its size counts, and the source row's _pk
            // stands in as its generation number.
            legacyBenchExec(db, std::string("INSERT INTO \"PersistedContentOutboxEntry\" (\"scopedEntityKey\", \"scopeId\", "
                                            "\"clientMutationId\", \"kind\", \"entityId\", \"op\", \"parentId\", \"position\", "
                                            "\"updatedAt\", \"payloadData\", \"deferredForMedia\", \"dirtyGeneration\", "
                                            "\"baseRevision\") SELECT ")
                                    + scope + " || '|" + kind + "|' || " + legacyBenchUuidText("\"id\"") + ", " + scope
                                    + ", randomblob(16), '" + kind + "', \"id\", 'upsert', " + parent + ", " + position
                                    + ", 1700000000000000, zeroblob(" + std::to_string(payloadSize)
                                    + "), 0, \"_pk\", 0 FROM \"" + table + "\" WHERE \"scopeId\" = " + scope);
        };
        stage("deck", "PersistedDeck", "\"folderId\"", "CAST(\"order\" AS TEXT)", 180);
        stage("note", "PersistedNote", "\"deckId\"", "''", 160);
        stage("card", "PersistedFlashcard", "\"deckId\"", "CAST(\"order\" AS TEXT)", 220);
        // The counter is set to the number of rows just inserted, 200,100 at full size, within the
        // same transaction as the rows.
        legacyBenchExec(db, "INSERT INTO \"PersistedSyncState\" (\"scopeId\", \"bootstrapComplete\", \"dirtyGeneration\", "
                            "\"needsUpgrade\", \"jsonMigrationComplete\") VALUES (" + scope + ", 0, "
                            + std::to_string(2 * legacyBenchCards + legacyBenchDecks) + ", 0, 1)");
        legacyBenchExec(db, "COMMIT");
        state.SetIterationTime(legacyBenchSeconds(start));
        benchExpectTableRows(db, "PersistedContentOutboxEntry", 2 * legacyBenchCards + legacyBenchDecks);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_LegacyLibraryFirstStagingHandWrittenSQL)->UseManualTime()->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

// What every store open runs after the pass: the study content staging of the selected scope, on a
// store whose journal, library and study content are staged.
void BM_LegacyStudyContentStagingSettled(benchmark::State &state)
{
    // Copying and opening happen once, outside the loop: the step is expected to leave a settled
    // store as it was, so all iterations can share it. The check after each one reports an error
    // if it left changes pending.
    const QString file = legacyBenchCopy("settled-study.store", legacyBenchSettled());
    auto container = legacyBenchOpen(file);
    auto context = container->mainContext();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        legacy::stageLegacyStudyContent(context, legacyBenchScope);
        state.SetIterationTime(legacyBenchSeconds(start));
        if (context.hasChanges())
            state.SkipWithError("a settled scope changed");
    }
}
BENCHMARK(BM_LegacyStudyContentStagingSettled)->UseManualTime()->Iterations(tavrel::bench::benchIterations(5))->Unit(benchmark::kMillisecond);

// The journal and library steps run again over the settled scope (an adoption into a staged scope).
void BM_LegacyJournalStagingSettled(benchmark::State &state)
{
    // One store serves all iterations, since its journal was staged before the copy was made. The
    // first run therefore already meets settled records, not new ones.
    const QString file = legacyBenchCopy("settled-journal.store", legacyBenchSettled());
    auto container = legacyBenchOpen(file);
    auto context = container->mainContext();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        legacy::stageLearningJournal(context, legacyBenchScope, legacyBenchBatch);
        state.SetIterationTime(legacyBenchSeconds(start));
    }
}
BENCHMARK(BM_LegacyJournalStagingSettled)->UseManualTime()->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

// Measures the step without a save, unlike the first staging. The rollback after the clock is read
// drops anything left pending, so each iteration starts from the same stored state.
void BM_LegacyLibraryStagingSettled(benchmark::State &state)
{
    const QString file = legacyBenchCopy("settled-library.store", legacyBenchSettled());
    auto container = legacyBenchOpen(file);
    auto context = container->mainContext();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        legacy::stageLibraryForUpload(context, legacyBenchScope);
        state.SetIterationTime(legacyBenchSeconds(start));
        context.rollback();
    }
}
BENCHMARK(BM_LegacyLibraryStagingSettled)->UseManualTime()->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

} // namespace
