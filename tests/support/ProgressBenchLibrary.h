#pragma once

// One large library on file for the benchmarks that read progress over it, and the same library and
// review history in the in-memory twins: 100,000 cards in 100 decks (one card in five new, the others
// reviewed with intervals of 0 to 99 days) and 1,000,000 review events in 10,000 sessions of 100 over
// the last 90 days, all in the scope "account:progress-bench". The store is filled once per process with
// prepared SQL inserts in one transaction.

#include "Foundation/DateProvider.h"
#include "LegacyImport/LegacyScopeMigrator.h"
#include "Library/InMemoryDeckRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Progress/InMemoryProgressRepository.h"

#include "../../bench/BenchScale.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>

namespace tavrel::bench_support {

inline constexpr int progressBenchDecks = 100;
inline const int progressBenchCardsPerDeck = tavrel::bench::benchSize(1'000); // 100,000 cards
inline const int progressBenchSessions = tavrel::bench::benchSize(10'000);
inline constexpr int progressBenchReviewsPerSession = 100; // 1,000,000 review events
inline constexpr qint64 progressBenchDay = 86'400;
inline constexpr int progressBenchPage = 60;
inline const QString progressBenchScope = QStringLiteral("account:progress-bench");

inline QDateTime progressBenchNow()
{
    return QDateTime::fromSecsSinceEpoch(1'773'223'200LL, QTimeZone::utc()); // 2026-03-11 10:00
}

inline QTimeZone progressBenchZone()
{
    return QTimeZone("Europe/Berlin");
}

inline std::shared_ptr<const store::Schema> progressBenchSchema()
{
    // The schema the application opens its store with, so the application opens this store as it is.
    return persistence::schemaOf(persistence::currentSchemaVersion);
}

inline store::ContainerOptions progressBenchOptions()
{
    store::ContainerOptions options;
    options.indexes = persistence::currentIndexDeclarations();
    options.derivedTables = persistence::currentDerivedTables();
    return options;
}

// A prepared statement run once per row.
class ProgressBenchInsert {
public:
    ProgressBenchInsert(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~ProgressBenchInsert() { sqlite3_finalize(m_statement); }
    ProgressBenchInsert(const ProgressBenchInsert &) = delete;
    ProgressBenchInsert &operator=(const ProgressBenchInsert &) = delete;

    ProgressBenchInsert &text(int i, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(m_statement, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    ProgressBenchInsert &bytes(int i, const QByteArray &value)
    {
        sqlite3_bind_blob(m_statement, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    ProgressBenchInsert &uuid(int i, const QUuid &value) { return bytes(i, value.toRfc4122()); }
    ProgressBenchInsert &integer(int i, std::int64_t value)
    {
        sqlite3_bind_int64(m_statement, i, value);
        return *this;
    }
    ProgressBenchInsert &real(int i, double value)
    {
        sqlite3_bind_double(m_statement, i, value);
        return *this;
    }
    ProgressBenchInsert &instant(int i, const std::optional<QDateTime> &value)
    {
        if (value)
            return integer(i, value->toMSecsSinceEpoch() * 1000);
        sqlite3_bind_null(m_statement, i);
        return *this;
    }
    std::int64_t run(sqlite3 *db)
    {
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(m_statement);
        return sqlite3_last_insert_rowid(db);
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

inline void progressBenchExec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// One library on file and in the twins, filled once. One card in five is new; the reviewed ones have
// intervals of 0 to 99 days, so about 63k are mastered and 17k learning.
struct ProgressBenchLibrary {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Tavrel.store"));
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(progressBenchNow());
    std::shared_ptr<InMemoryDeckRepository> twinDecks =
        std::make_shared<InMemoryDeckRepository>([] { return progressBenchNow(); });
    std::shared_ptr<InMemoryProgressRepository> twinProgress =
        std::make_shared<InMemoryProgressRepository>(twinDecks, clock, LocalProgressCalendar(progressBenchZone()));

    ProgressBenchLibrary()
    {
        // The tables and indexes of the current schema; the derived tables are made and filled from the
        // rows at the first open with them, as in a library that had its rows before them, which is
        // far sooner than their triggers running for every row.
        store::ContainerOptions withoutDerived = progressBenchOptions();
        withoutDerived.derivedTables.clear();
        (void)store::ModelContainer::open(store::StoreLocation::file(path), progressBenchSchema(), nullptr,
                                          withoutDerived);
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        progressBenchExec(db, "BEGIN");
        ProgressBenchInsert deckRow(db, R"(INSERT INTO "PersistedDeck" ("scopedKey", "scopeId", "id", "order", "title",
            "subtitle", "symbolName", "accentRaw", "domainContractVersion", "schedulerAlgorithmRaw",
            "schedulerAlgorithmVersion") VALUES (?, ?, ?, ?, ?, '', 'book', 'blue', 1, 'sm2', 1))");
        ProgressBenchInsert cardRow(db, R"(INSERT INTO "PersistedFlashcard" ("scopedKey", "scopeId", "id", "deckId",
            "order", "typeRaw", "frontData", "backData", "optionsData", "domainContractVersion", "memoryUnitId",
            "schedulerStateData", "deck") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?))");
        ProgressBenchInsert stateRow(db, R"(INSERT INTO "PersistedReviewState" ("scopeId", "repetitions",
            "intervalDays", "easeFactor", "lapses", "lastReviewedAt", "dueDate", "card") VALUES (?, ?, ?, ?, ?, ?, ?, ?))");
        ProgressBenchInsert eventRow(db, R"(INSERT INTO "PersistedReviewEventRecord" ("scopedKey", "scopeId", "id",
            "memoryUnitId", "occurredAt", "payloadData") VALUES (?, ?, ?, ?, ?, ?))");

        std::mt19937 random(7);
        const QDateTime now = progressBenchNow();
        std::vector<QUuid> units;
        for (int d = 0; d < progressBenchDecks; ++d) {
            const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Deck %1").arg(d), QString(),
                                         QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::sm2v1(),
                                         std::nullopt, {});
            twinDecks->createDeck(deck);
            const std::int64_t deckPk = deckRow.text(1, persistence::ScopedKeys::scopedKey(progressBenchScope, deck.id))
                                            .text(2, progressBenchScope)
                                            .uuid(3, deck.id)
                                            .integer(4, d)
                                            .text(5, deck.title)
                                            .run(db);
            QList<Flashcard> cards;
            for (int c = 0; c < progressBenchCardsPerDeck; ++c) {
                ReviewState state;
                if (random() % 5 != 0) {
                    state.repetitions = 3;
                    state.lastReviewedAt = now.addSecs(-static_cast<qint64>(random() % 60) * progressBenchDay);
                    state.intervalDays = static_cast<std::int64_t>(random() % 100);
                    state.lapses = static_cast<std::int64_t>(random() % 4);
                    state.dueDate = now.addSecs(static_cast<qint64>(random() % (30 * progressBenchDay)) - 10 * progressBenchDay);
                }
                Flashcard card = Flashcard::make(
                    QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                    CardType::basic,
                    CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Question %1").arg(c)),
                                                         CardSide::withText(QStringLiteral("Answer %1").arg(c))),
                    {}, state);
                const persistence::PersistedFlashcard columns = persistence::initFlashcard(progressBenchSchema(), card, c, progressBenchScope);
                cardRow.text(1, columns.scopedKey())
                    .text(2, progressBenchScope)
                    .uuid(3, card.id)
                    .uuid(4, deck.id)
                    .integer(5, c)
                    .text(6, columns.typeRaw())
                    .bytes(7, columns.frontData())
                    .bytes(8, columns.backData())
                    .bytes(9, columns.optionsData())
                    .uuid(10, card.memoryUnitID)
                    .bytes(11, columns.schedulerStateData().value_or(QByteArray()))
                    .integer(12, deckPk);
                const std::int64_t cardPk = cardRow.run(db);
                stateRow.text(1, progressBenchScope)
                    .integer(2, state.repetitions)
                    .integer(3, state.intervalDays)
                    .real(4, state.easeFactor)
                    .integer(5, state.lapses)
                    .instant(6, state.lastReviewedAt)
                    .instant(7, state.dueDate)
                    .integer(8, cardPk)
                    .run(db);
                units.push_back(card.memoryUnitID);
                cards.append(std::move(card));
            }
            twinDecks->createCards(cards);
        }

        // Each card is introduced once; the rest are repeat reviews of introduced cards.
        const QDateTime start = now.addSecs(-90 * progressBenchDay);
        std::size_t introduced = 0;
        for (int s = 0; s < progressBenchSessions; ++s) {
            const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
            QDateTime at = start.addSecs(static_cast<qint64>(s) * (90 * progressBenchDay / progressBenchSessions));
            for (int r = 0; r < progressBenchReviewsPerSession; ++r) {
                const bool introduction = introduced < units.size() && r % 10 == 0;
                const QUuid unit = introduction ? units[introduced++] : units[random() % std::max<std::size_t>(introduced, 1)];
                const QUuid id = QUuid::createUuid();
                const char *rating = random() % 10 == 0 ? "again" : "good";
                const QString previous = introduction ? QStringLiteral("{}")
                                                      : QStringLiteral(R"({"lastReviewedAt":"%1"})")
                                                            .arg(at.addSecs(-3 * progressBenchDay).toString(Qt::ISODateWithMs));
                const QString payload = QStringLiteral(R"({"schemaVersion":1,"id":"%1","rating":"%2","sessionID":"%3","previousState":%4})")
                                            .arg(id.toString(QUuid::WithoutBraces), QLatin1String(rating), session, previous);
                eventRow.text(1, persistence::ScopedKeys::scopedKey(progressBenchScope, id))
                    .text(2, progressBenchScope)
                    .uuid(3, id)
                    .uuid(4, unit)
                    .instant(5, at)
                    .bytes(6, payload.toUtf8())
                    .run(db);
                twinProgress->recordReview(at);
                at = at.addSecs(3 + static_cast<qint64>(random() % 28));
            }
        }
        progressBenchExec(db, "COMMIT");
        sqlite3_close(db);
        {
            // A library in use has its search texts worked out: left to the fill after each copy's open,
            // that fill would run beside what the benchmarks time.
            auto derived = store::ModelContainer::open(store::StoreLocation::file(path), progressBenchSchema(),
                                                       nullptr, progressBenchOptions());
            derived->startDerivedFill();
            if (!derived->waitForDerivedFill(std::chrono::minutes(10)))
                throw std::runtime_error("the library's search texts were not filled");
        }
        // A library in use has its log folded back into the file; left in the log, the fill would be
        // checkpointed by the benchmarks' own containers while they are timed.
        sqlite3_open(path.toUtf8().constData(), &db);
        progressBenchExec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(db);
    }
};

inline ProgressBenchLibrary &progressBenchLibrary()
{
    static ProgressBenchLibrary library;
    return library;
}

inline std::shared_ptr<store::ModelContainer> progressBenchContainer()
{
    return store::ModelContainer::open(store::StoreLocation::file(progressBenchLibrary().path), progressBenchSchema(),
                                       nullptr, progressBenchOptions());
}

// Copies the large library to `storeFile` with a registry row that makes its scope the settled,
// selected one, so the legacy pass opens the copy as it is.
inline void copySettledProgressBenchLibrary(const QString &storeFile)
{
    if (!QFile::copy(progressBenchLibrary().path, storeFile))
        throw std::runtime_error("the library could not be copied");
    auto copy = store::ModelContainer::open(store::StoreLocation::file(storeFile), progressBenchSchema(), nullptr,
                                            progressBenchOptions());
    store::ModelContext context = copy->mainContext();
    context.insert(persistence::initLocalDataScope(context.schema(), progressBenchScope, progressBenchNow(),
                                                   QString(legacy::MigrationState::complete), true)
                       .record());
    context.save();
}

} // namespace tavrel::bench_support
