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
#include "Sync/Outbox/StoredPersonalSyncPersistence.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"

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

constexpr int applyBenchDecks = 2'000;
constexpr int applyBenchNotes = 4'000; // one card each
constexpr int applyBenchRows = applyBenchDecks + 2 * applyBenchNotes;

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
    std::vector<QUuid> decks;
    std::vector<QUuid> notes;
    for (int i = 0; i < applyBenchDecks; ++i)
        decks.push_back(QUuid::createUuid());
    for (int i = 0; i < applyBenchNotes; ++i)
        notes.push_back(QUuid::createUuid());
    std::vector<RawSyncEnvelope> changes;
    changes.reserve(std::size_t(applyBenchRows));
    std::int64_t seq = 0;
    for (int i = 0; i < applyBenchDecks; ++i) {
        Deck deck = Deck::full(decks[std::size_t(i)], std::nullopt, QStringLiteral("Deck %1").arg(i),
                               QStringLiteral("From another device"), QStringLiteral("book"), DeckAccent::blue, {},
                               std::nullopt, {});
        changes.push_back(applyBenchEnvelope("deck", deck.id, ++seq, std::nullopt, ContentSyncMapper::deckPayload(deck)));
    }
    for (int i = 0; i < applyBenchNotes; ++i) {
        const QUuid deck = decks[std::size_t(i % applyBenchDecks)];
        const auto document =
            CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Question %1").arg(i)),
                                                 CardSide::withText(QStringLiteral("Answer %1").arg(i)));
        changes.push_back(applyBenchEnvelope(
            "note", notes[std::size_t(i)], ++seq, deck,
            ContentSyncMapper::notePayload(notes[std::size_t(i)], deck, QStringLiteral("basic"), document)));
    }
    for (int i = 0; i < applyBenchNotes; ++i) {
        const QUuid deck = decks[std::size_t(i % applyBenchDecks)];
        const QUuid card = QUuid::createUuid();
        const Flashcard flashcard = Flashcard::make(card, deck, notes[std::size_t(i)], 0, CardDirection::forward, {},
                                                    card, CardType::basic, CardContentDocument());
        changes.push_back(applyBenchEnvelope("card", card, ++seq, deck, ContentSyncMapper::cardPayload(flashcard)));
    }
    for (const RawSyncEnvelope &change : changes) {
        const auto delivery = persistence::Deliveries::delta(*change.seq);
        context.insertValues(persistence::initIncomingSyncEnvelope(
                                 context.schema(), benchStoreScope, delivery.deliveryKey, delivery.orderIndex,
                                 QByteArray::fromStdString(SyncJSON::encoder().encode(change)), change.kind,
                                 QStringLiteral("required"), QStringLiteral("pending"), benchStoreNow())
                                 .record());
    }
    context.save();
    return path;
}

struct IncomingApplyOutcome {
    std::int64_t applied = 0;
    double longestMilliseconds = 0;
};

IncomingApplyOutcome applyIncomingJournal(const QString &path)
{
    auto container = openBenchStore(path);
    LocalDataScopeProvider provider(*LocalDataScope::fromRawValue(benchStoreScope));
    StoredPersonalSyncPersistence persistence(container->mainContext(), provider, {});
    IncomingApplyOutcome outcome;
    QElapsedTimer call;
    for (;;) {
        call.start();
        const bool consumed = persistence.applyNextIncoming();
        outcome.longestMilliseconds = std::max(outcome.longestMilliseconds, double(call.nsecsElapsed()) / 1e6);
        if (!consumed)
            break;
        ++outcome.applied;
    }
    outcome.applied = container->mainContext().count(
        persistence::PersistedIncomingSyncEnvelope::entityName.toString(),
        store::Predicate::equals(QStringLiteral("statusRaw"), QStringLiteral("applied")));
    return outcome;
}

void BM_IncomingApply_10kChanges_StoredPersistence(benchmark::State &state)
{
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = stageIncomingApplyStore(folder, QStringLiteral("apply.store"));
        state.ResumeTiming();

        const IncomingApplyOutcome outcome = applyIncomingJournal(path);

        state.PauseTiming();
        longest = std::max(longest, outcome.longestMilliseconds);
        if (outcome.applied != applyBenchRows) {
            state.SkipWithError("not every change was applied");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["longest_row_ms"] = longest;
}
BENCHMARK(BM_IncomingApply_10kChanges_StoredPersistence)->Iterations(3)->Unit(benchmark::kMillisecond);

// The rows one apply wrote beyond a journalled store, per table and in the order written, and the
// kind of journal row each table's rows belong to, so the raw side writes each row's own records in
// that row's commit.
class AppliedRows {
public:
    using Value = BenchStoredRows::Value;
    struct Table {
        QString name;
        QStringList columns;
        std::vector<std::vector<Value>> rows;
    };

    static AppliedRows read(const QString &before, const QString &after)
    {
        QHash<QString, std::int64_t> last;
        {
            BenchRawDatabase raw(before);
            for (const QString &table : tables(raw))
                last.insert(table, maximum(raw, table));
        }
        AppliedRows rows;
        BenchRawDatabase raw(after);
        for (const QString &name : orderedByParents(raw, tables(raw))) {
            Table table{name, {}, {}};
            const QByteArray sql =
                QStringLiteral("SELECT rowid, * FROM \"%1\" WHERE rowid > %2 ORDER BY rowid").arg(name).arg(last.value(name)).toUtf8();
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(raw.db, sql.constData(), -1, &s, nullptr);
            const int columns = sqlite3_column_count(s);
            for (int c = 1; c < columns; ++c)
                table.columns.append(QString::fromUtf8(sqlite3_column_name(s, c)));
            while (sqlite3_step(s) == SQLITE_ROW) {
                std::vector<Value> row;
                for (int c = 1; c < columns; ++c)
                    row.push_back(value(s, c));
                table.rows.push_back(std::move(row));
            }
            sqlite3_finalize(s);
            if (!table.rows.empty())
                rows.m_tables.push_back(std::move(table));
        }
        return rows;
    }

    [[nodiscard]] const std::vector<Table> &tables() const { return m_tables; }

private:
    static QStringList tables(const BenchRawDatabase &raw)
    {
        return raw.strings("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                           "AND substr(name, 1, 1) <> '_' AND sql NOT LIKE 'CREATE VIRTUAL%' AND name <> "
                           "'PersistedIncomingSyncEnvelope' ORDER BY name");
    }

    static std::int64_t maximum(const BenchRawDatabase &raw, const QString &table)
    {
        const QStringList values =
            raw.strings(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM \"%1\"").arg(table).toUtf8().constData());
        return values.isEmpty() ? 0 : values.first().toLongLong();
    }

    static QStringList orderedByParents(const BenchRawDatabase &raw, const QStringList &tables)
    {
        QHash<QString, QSet<QString>> parents;
        for (const QString &table : tables)
            for (const QString &parent :
                 raw.strings(QStringLiteral("SELECT \"table\" FROM pragma_foreign_key_list('%1')").arg(table).toUtf8().constData()))
                if (parent != table && tables.contains(parent))
                    parents[table].insert(parent);
        QStringList ordered;
        QStringList left = tables;
        while (!left.isEmpty()) {
            const auto ready = std::find_if(left.begin(), left.end(), [&](const QString &table) {
                const QSet<QString> &needed = parents[table];
                return std::all_of(needed.begin(), needed.end(), [&](const QString &p) { return ordered.contains(p); });
            });
            const auto next = ready == left.end() ? left.begin() : ready;
            ordered.append(*next);
            left.erase(next);
        }
        return ordered;
    }

    static Value value(sqlite3_stmt *s, int column)
    {
        switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(s, column);
        case SQLITE_FLOAT: return sqlite3_column_double(s, column);
        case SQLITE_TEXT:
            return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
        case SQLITE_BLOB: {
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(s, column));
            return std::vector<char>(bytes, bytes + sqlite3_column_bytes(s, column));
        }
        default: return std::monostate{};
        }
    }

    std::vector<Table> m_tables;
};

void applyBenchBind(sqlite3_stmt *s, int index, const AppliedRows::Value &value)
{
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        sqlite3_bind_int64(s, index, *integer);
    else if (const auto *real = std::get_if<double>(&value))
        sqlite3_bind_double(s, index, *real);
    else if (const auto *text = std::get_if<QByteArray>(&value))
        sqlite3_bind_text(s, index, text->constData(), int(text->size()), SQLITE_STATIC);
    else if (const auto *blob = std::get_if<std::vector<char>>(&value))
        sqlite3_bind_blob(s, index, blob->data(), int(blob->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(s, index);
}

void BM_IncomingApply_10kChanges_RawSqliteBaseline(benchmark::State &state)
{
    // The rows the stored side writes, read once from a store it applied.
    QTemporaryDir scratch;
    const QString before = stageIncomingApplyStore(scratch, QStringLiteral("before.store"));
    const QString after = scratch.filePath(QStringLiteral("after.store"));
    QFile::copy(before, after);
    if (applyIncomingJournal(after).applied != applyBenchRows) {
        state.SkipWithError("the stored side did not apply every change");
        return;
    }
    const AppliedRows written = AppliedRows::read(before, after);

    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("raw.store"));
        QFile::copy(before, path);
        BenchRawDatabase raw(path);
        sqlite3_exec(raw.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", nullptr,
                     nullptr, nullptr);
        store::detail::registerDerivedFunctions(raw.db, benchStoreOptions().derivedTables);
        // One insert per table, and how many of its rows each journal row writes: a table with as
        // many rows as there are rows of one kind belongs to that kind, any other spreads evenly.
        struct Insert {
            sqlite3_stmt *statement = nullptr;
            const AppliedRows::Table *table = nullptr;
            std::size_t next = 0;
        };
        std::vector<Insert> inserts;
        for (const auto &table : written.tables()) {
            QStringList marks;
            for (qsizetype i = 0; i < table.columns.size(); ++i)
                marks.append(QStringLiteral("?%1").arg(i + 1));
            const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" (\"%2\") VALUES (%3)")
                                       .arg(table.name, table.columns.join(QStringLiteral("\",\"")), marks.join(QLatin1Char(',')))
                                       .toUtf8();
            Insert insert;
            sqlite3_prepare_v2(raw.db, sql.constData(), -1, &insert.statement, nullptr);
            insert.table = &table;
            inserts.push_back(insert);
        }
        sqlite3_stmt *journal = nullptr;
        sqlite3_prepare_v2(raw.db,
                           "UPDATE \"PersistedIncomingSyncEnvelope\" SET \"statusRaw\" = 'applied', \"appliedAt\" = ?1, "
                           "\"_version\" = \"_version\" + 1 WHERE \"_pk\" = (SELECT \"_pk\" FROM "
                           "\"PersistedIncomingSyncEnvelope\" WHERE \"scopeId\" = ?2 AND \"statusRaw\" IN ('pending', "
                           "'blockedUnsupported', 'waitingForMedia') ORDER BY \"orderIndex\" LIMIT 1)",
                           -1, &journal, nullptr);
        const QByteArray scope = benchStoreScope.toUtf8();
        // Instants are stored as microseconds since 1970.
        const std::int64_t appliedAt = benchStoreNow().toMSecsSinceEpoch() * 1000;
        state.ResumeTiming();

        QString failure;
        for (int row = 0; row < applyBenchRows && failure.isEmpty(); ++row) {
            const bool deckRow = row < applyBenchDecks;
            const bool noteRow = !deckRow && row < applyBenchDecks + applyBenchNotes;
            const int ofKind = deckRow ? row : noteRow ? row - applyBenchDecks : row - applyBenchDecks - applyBenchNotes;
            sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (Insert &insert : inserts) {
                const std::size_t total = insert.table->rows.size();
                std::size_t until = 0;
                if (total == std::size_t(applyBenchDecks) || total == std::size_t(applyBenchNotes)) {
                    const bool mine = total == std::size_t(applyBenchDecks)
                                          ? deckRow
                                          : (insert.table->name == QLatin1String("PersistedNote") ? noteRow
                                                                                                 : !deckRow && !noteRow);
                    until = mine ? std::size_t(ofKind) + 1 : insert.next;
                } else {
                    until = total * std::size_t(row + 1) / std::size_t(applyBenchRows);
                }
                for (; insert.next < until; ++insert.next) {
                    const auto &values = insert.table->rows[insert.next];
                    for (std::size_t c = 0; c < values.size(); ++c)
                        applyBenchBind(insert.statement, int(c) + 1, values[c]);
                    if (sqlite3_step(insert.statement) != SQLITE_DONE)
                        failure = insert.table->name + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(raw.db));
                    sqlite3_reset(insert.statement);
                }
            }
            sqlite3_bind_int64(journal, 1, appliedAt);
            sqlite3_bind_text(journal, 2, scope.constData(), int(scope.size()), SQLITE_STATIC);
            sqlite3_step(journal);
            sqlite3_reset(journal);
            if (sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK && failure.isEmpty())
                failure = QString::fromUtf8(sqlite3_errmsg(raw.db));
        }

        state.PauseTiming();
        for (Insert &insert : inserts)
            sqlite3_finalize(insert.statement);
        sqlite3_finalize(journal);
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IncomingApply_10kChanges_RawSqliteBaseline)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
