// Signing in over a signed-out scope of 100k cards and 1M journal rows: the scope census, and the
// adoption of every row into the account's scope against hand-written SQLite doing the same moves
// (keys rebuilt from the identity columns, the target's rows winning) on a copy of the same store,
// in one run.
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/ScopedClasses.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "PlainDeckRows.h"
#include "BenchScale.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

// Starts every benchmark from a copy of one template store, built at first use in two phases: the
// library through the model context, then, with that container closed, the journal through a raw
// SQLite connection. The two adoption benchmarks move the rows of adoptionSource to
// adoptionTarget, one through LocalDataScopeProvider, the other statement by statement along the
// class tables in scopes. They take a new copy per iteration because the move uses up the source
// scope; the census keeps one copy for all its iterations.
const int adoptionCards = tavrel::bench::benchSize(100'000);
constexpr int adoptionDecks = 100;
const int adoptionJournalRows = tavrel::bench::benchSize(1'000'000);
// Both scope ids are pasted into SQL between apostrophes without escaping, so neither may contain
// one.
const QString adoptionSource = QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11");
const QString adoptionTarget = QStringLiteral("account:bench-user");

// The template and the copies are opened with the same index declarations, so the store is built
// with the indexes the timed opens declare.
store::ContainerOptions adoptionStoreOptions()
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    return options;
}

void adoptionExec(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    // sqlite3_exec runs several statements separated by semicolons and stops at the first that
    // fails. The message belongs to SQLite, so it is copied into a string before sqlite3_free;
    // freeing null does nothing.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql);
    }
}

// A text between two marks, built by appending (GCC 12 warns wrongly about `"x" + std::string` at -O3).
std::string enclosed(const char *mark, const std::string &text)
{
    // The mark is not doubled where it occurs inside the text, so callers must pass texts without
    // it. With an apostrophe as the mark, abc becomes 'abc'.
    std::string out = mark;
    out += text;
    out += mark;
    return out;
}

std::string sqlName(const QString &name)
{
    return enclosed("\"", name.toStdString());
}

// The lower-case canonical text of a UUID column, as the keys write it.
std::string lowerUuidSql(const QString &column)
{
    // hex() turns the 16 bytes into 32 upper-case digits, and substr counts from 1, so the groups
    // of 8, 4, 4, 4 and 12 digits begin at 1, 9, 13, 17 and 21. A blob starting 6F1C0F3E9D7E gives
    // 6f1c0f3e-9d7e and so on.
    std::string h = "hex(";
    h += sqlName(column);
    h += ")";
    return "lower(substr(" + h + ",1,8)||'-'||substr(" + h + ",9,4)||'-'||substr(" + h + ",13,4)||'-'||substr(" + h
           + ",17,4)||'-'||substr(" + h + ",21,12))";
}

// A store holding the signed-out scope: folders, decks, cards with review states through the store,
// the journal through one SQL statement. Built once per run.
const QString &adoptionTemplate()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("template.store"));
        {
            // The enclosing block ends the container's life before the raw connection opens the
            // same file, leaving that connection alone with the store.
            auto container = store::ModelContainer::open(store::StoreLocation::file(file), schemaOf(currentSchemaVersion),
                                                         nullptr, adoptionStoreOptions());
            auto context = container->mainContext();
            const auto schema = context.schema();
            const std::vector<PersistedDeck> decks =
                persistence::testing::insertPlainDecks(context, adoptionSource, adoptionDecks);
            const QByteArray side(160, 'x');
            for (int c = 0; c < adoptionCards; ++c) {
                auto card = PersistedFlashcard::create(schema);
                const QUuid id = QUuid::createUuid();
                const auto &deck = decks[std::size_t(c % adoptionDecks)];
                // The key joins scope and id, so it has to be rebuilt when a card changes scope;
                // setting scopeId alone would leave a key naming the old one.
                card.setScopedKey(ScopedKeys::scopedKey(adoptionSource, id));
                card.setScopeId(adoptionSource);
                card.setId(id);
                card.setDeckId(deck.id());
                card.setOrder(c);
                card.setTypeRaw(QStringLiteral("basic"));
                card.setFrontData(side);
                card.setBackData(side);
                card.setDocumentData(QByteArray(600, 'd'));
                card.setOptionsData("[]");
                // The deck is recorded twice, as the plain deckId value above and as a
                // relationship here. The review state below is tied to its card by the
                // relationship.
                card.setDeck(deck);
                auto state = PersistedReviewState::create(schema);
                state.setScopeId(adoptionSource);
                state.setRepetitions(1);
                state.setIntervalDays(3);
                state.setEaseFactor(2.5);
                state.setLapses(0);
                state.setCard(card);
                // Saves after cards 9,999, 19,999 and so on, which bounds the pending changes.
                // With 15,000 cards the last 5,000 are left to the save after the loop.
                if (c % 10'000 == 9'999)
                    context.save();
            }
            context.save();
        }
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        adoptionExec(db, "PRAGMA journal_mode=WAL");
        const std::string scope = adoptionSource.toStdString();
        adoptionExec(db, "BEGIN");
        // The counter yields 1 up to the row count. MATERIALIZED matters: randomblob runs once per
        // row, so the id inside the key and the id column agree, where a repeated evaluation would
        // give two different ids. Times are 1,000 apart, so row 1 gets 1700000000001000.
        adoptionExec(db, "INSERT INTO \"PersistedReviewEventRecord\" (\"scopedKey\", \"scopeId\", \"id\", \"memoryUnitId\", "
                         "\"occurredAt\", \"payloadData\", \"transportEnvelopeData\") "
                         "WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM counter WHERE n < "
                             + std::to_string(adoptionJournalRows)
                             + "), ids AS MATERIALIZED (SELECT n, randomblob(16) AS id FROM counter) SELECT '" + scope + "|' || " + lowerUuidSql("id")
                             + ", '" + scope + "', id, randomblob(16), 1700000000000000 + n * 1000, zeroblob(200), "
                               "zeroblob(400) FROM ids");
        adoptionExec(db, "COMMIT");
        // Closing the last connection to a WAL store writes the log back into the main file.
        // adoptionCopy relies on this, as it copies that file alone.
        sqlite3_close(db);
        return file;
    }();
    return path;
}

QString adoptionCopy(const char *name)
{
    static QTemporaryDir dir;
    const QString copy = dir.filePath(QString::fromLatin1(name));
    // The name must not belong to a store still open. The loops meet this because their container
    // or connection is closed at the end of each pass, before the next copy under the same name.
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    if (!QFile::copy(adoptionTemplate(), copy))
        throw std::runtime_error("copying the store failed");
    return copy;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SignInScopeCensus(benchmark::State &state)
{
    const QString file = adoptionCopy("census.store");
    auto container = store::ModelContainer::open(store::StoreLocation::file(file), schemaOf(currentSchemaVersion), nullptr,
                                                 adoptionStoreOptions());
    auto context = container->newContext();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto scopes = LocalDataScopeProvider::storedScopes(context);
        state.SetIterationTime(secondsSince(start));
        // The template writes its rows under one scope, so any other number means the census read
        // the store wrongly or the template changed.
        if (scopes.size() != 1)
            state.SkipWithError("unexpected census");
    }
}
BENCHMARK(BM_SignInScopeCensus)->UseManualTime()->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

void BM_SignInAdoption(benchmark::State &state)
{
    for (auto _ : state) {
        const QString file = adoptionCopy("adoption.store");
        auto container = store::ModelContainer::open(store::StoreLocation::file(file), schemaOf(currentSchemaVersion),
                                                     nullptr, adoptionStoreOptions());
        auto context = container->newContext();
        const auto start = std::chrono::steady_clock::now();
        LocalDataScopeProvider::adoptLibraryRows(context, adoptionSource, adoptionTarget);
        // The save is inside the clock: the hand-written side also counts its commit, and the two
        // are compared.
        context.save();
        state.SetIterationTime(secondsSince(start));
        // The target scope starts without journal rows, so a count equal to adoptionJournalRows
        // shows that all of them arrived. The check runs after the clock has stopped.
        if (context.count(QStringLiteral("PersistedReviewEventRecord"),
                          store::Predicate::equals(QStringLiteral("scopeId"), adoptionTarget))
            != adoptionJournalRows)
            state.SkipWithError("rows not moved");
    }
}
BENCHMARK(BM_SignInAdoption)->UseManualTime()->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

// The same moves in hand-written SQL: per class one statement moving the source's rows whose
// rebuilt key the target lacks, one deleting the source's rows left over, then the registry.
void BM_SignInAdoptionHandWrittenSQL(benchmark::State &state)
{
    for (auto _ : state) {
        const QString file = adoptionCopy("handwritten.store");
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        adoptionExec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
        const std::string source = enclosed("'", adoptionSource.toStdString());
        const std::string target = enclosed("'", adoptionTarget.toStdString());
        const auto start = std::chrono::steady_clock::now();
        // Takes the write lock at once and puts all classes and the registry into one transaction,
        // so a failure part way leaves nothing half moved.
        adoptionExec(db, "BEGIN IMMEDIATE");
        std::vector<const scopes::ScopedClass *> classes = scopes::adoptionLibraryClasses();
        classes.push_back(&scopes::reviewStateClass());
        for (const auto *c : scopes::adoptionOtherClasses())
            classes.push_back(c);
        for (const auto *c : classes) {
            const std::string table = sqlName(c->entity);
            switch (c->rule) {
            case scopes::MoveRule::key: {
                std::string identity;
                switch (c->form) {
                case scopes::KeyForm::uuid: identity = lowerUuidSql(c->identity[0]); break;
                case scopes::KeyForm::text: identity = sqlName(c->identity[0]); break;
                // Two-part identity: the kind as text, a bar, then the UUID from the second
                // identity column.
                case scopes::KeyForm::entity:
                    identity = "\"kind\"||'|'||" + lowerUuidSql(c->identity[1]);
                    break;
                // A null kind reads as deck, giving a key that ends in |deck. Without coalesce the
                // null would spread through the concatenation and make the whole key null.
                case scopes::KeyForm::studyPlan:
                    identity = lowerUuidSql(c->identity[0]) + "||'|'||coalesce(\"scopeKindRaw\",'deck')";
                    break;
                }
                const std::string key = sqlName(c->keyProperty);
                // The same shape the template writes: scope, bar, identity. A card moved to the
                // target gets account:bench-user|6f1c0f3e-9d7e and so on.
                const std::string newKey = target + "||'|'||" + identity;
                adoptionExec(db, "UPDATE " + table + " SET \"scopeId\"=" + target + ", " + key + "=" + newKey
                                     + ", \"_version\"=\"_version\"+1 WHERE \"scopeId\"=" + source + " AND NOT EXISTS (SELECT 1 FROM "
                                     + table + " AS t WHERE t." + key + "=" + newKey + ")");
                // Must follow the update: what still carries the source scope now is what was not
                // moved. Run first, it would delete the whole library.
                adoptionExec(db, "DELETE FROM " + table + " WHERE \"scopeId\"=" + source);
                break;
            }
            // Here the scope itself is the identity. If the target already has a row, the update
            // moves nothing and the delete drops the source's row.
            case scopes::MoveRule::singleton:
                adoptionExec(db, "UPDATE " + table + " SET \"scopeId\"=" + target + " WHERE \"scopeId\"=" + source
                                     + " AND NOT EXISTS (SELECT 1 FROM " + table + " AS t WHERE t.\"scopeId\"=" + target + ")");
                adoptionExec(db, "DELETE FROM " + table + " WHERE \"scopeId\"=" + source);
                break;
            // These rows have no key built from the scope, so a move cannot collide and leaves
            // nothing to delete.
            case scopes::MoveRule::plain:
                adoptionExec(db, "UPDATE " + table + " SET \"scopeId\"=" + target + ", \"_version\"=\"_version\"+1 WHERE \"scopeId\"="
                                     + source);
                break;
            }
        }
        // Runs before the insert; the other way round it would also clear the flag of the row just
        // added.
        adoptionExec(db, "UPDATE \"PersistedLocalDataScope\" SET \"isActive\"=0 WHERE \"isActive\"=1");
        adoptionExec(db, "INSERT INTO \"PersistedLocalDataScope\" (\"scopeId\", \"createdAt\", \"migrationStateRaw\", \"isActive\") "
                         "VALUES (" + target + ", 0, 'complete', 1)");
        adoptionExec(db, "COMMIT");
        // Read after COMMIT but before the close, whose write-back of the log is therefore not
        // counted.
        state.SetIterationTime(secondsSince(start));
        sqlite3_close(db);
    }
}
BENCHMARK(BM_SignInAdoptionHandWrittenSQL)->UseManualTime()->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

} // namespace
