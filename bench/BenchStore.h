#pragma once

// What the store benchmarks share: the current schema and store options, a fixed clock and scope, and
// a raw SQLite handle on a store file (the baselines write rows through it by hand).

#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/StoreIndexes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <memory>

namespace tavrel::bench {

inline const QString benchStoreScope = QStringLiteral("account:bench");

inline QDateTime benchStoreNow()
{
    return QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
}

inline std::shared_ptr<const store::Schema> benchStoreSchema()
{
    static const auto schema = store::Schema::make({11, 0, 0}, persistence::currentRecordTypes());
    return schema;
}

inline store::ContainerOptions benchStoreOptions()
{
    store::ContainerOptions options;
    options.indexes = persistence::currentIndexDeclarations();
    options.derivedTables = persistence::currentDerivedTables();
    return options;
}

inline std::shared_ptr<store::ModelContainer> openBenchStore(const QString &path)
{
    return store::ModelContainer::open(store::StoreLocation::file(path), benchStoreSchema(), nullptr,
                                       benchStoreOptions());
}

struct BenchRawDatabase {
    sqlite3 *db = nullptr;
    explicit BenchRawDatabase(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~BenchRawDatabase() { sqlite3_close_v2(db); }
    BenchRawDatabase(const BenchRawDatabase &) = delete;
    BenchRawDatabase &operator=(const BenchRawDatabase &) = delete;

    // A fresh store made by the object store (tables, indexes, triggers), then opened by hand as the
    // store opens its own connections, with the functions the derived tables' triggers call.
    [[nodiscard]] static std::unique_ptr<BenchRawDatabase> freshStore(const QString &path)
    {
        (void)openBenchStore(path);
        auto raw = std::make_unique<BenchRawDatabase>(path);
        sqlite3_exec(raw->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", nullptr,
                     nullptr, nullptr);
        store::detail::registerDerivedFunctions(raw->db, benchStoreOptions().derivedTables);
        return raw;
    }

    [[nodiscard]] QStringList strings(const char *sql) const
    {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        return out;
    }
};

} // namespace tavrel::bench
