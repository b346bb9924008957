#pragma once

// What a store file holds for one scope, read over a connection of its own (whatever a context holds
// unsaved): every committed row of every table with a scope column, one line per row. Two readings
// that differ name the tables whose rows came or went.

#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace tavrel::testing {

inline std::multiset<QString> committedRowsOf(const QString &storeFile, const QString &scopeId)
{
    std::multiset<QString> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(storeFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "the store file does not open";
        sqlite3_close_v2(db);
        return rows;
    }
    std::vector<QString> tables;
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT m.name FROM sqlite_master m, pragma_table_info(m.name) c WHERE m.type = 'table' AND "
                       "c.name = 'scopeId'",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        tables.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    const QByteArray scope = scopeId.toUtf8();
    for (const QString &table : tables) {
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" WHERE \"scopeId\" = ?1";
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, scope.constData(), int(scope.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QString line = table;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
                line += QLatin1Char('|') +
                        QString::fromLatin1(QByteArray(bytes, sqlite3_column_bytes(statement, column)).toHex());
            }
            rows.insert(line);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return rows;
}

// The tables of the lines one reading has and the other lacks, "- " for gone and "+ " for added.
inline QString committedRowsDifference(const std::multiset<QString> &before, const std::multiset<QString> &after)
{
    std::vector<QString> gone, added;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    QString text;
    for (const QString &line : gone)
        text += QStringLiteral("- ") + line.section(QLatin1Char('|'), 0, 0) + QLatin1Char('\n');
    for (const QString &line : added)
        text += QStringLiteral("+ ") + line.section(QLatin1Char('|'), 0, 0) + QLatin1Char('\n');
    return text;
}

} // namespace tavrel::testing
