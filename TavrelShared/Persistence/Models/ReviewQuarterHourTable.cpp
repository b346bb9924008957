#include "Persistence/Models/ReviewQuarterHourTable.h"

#include <QString>

#include <string>

namespace tavrel::persistence {

namespace {

const std::string quarterHourTable = std::string("\"") + ReviewQuarterHourTable::name + "\"";
const std::string quarterHourEventTable = "\"PersistedReviewEventRecord\"";
const std::string quarterHourSpan = std::to_string(ReviewQuarterHourTable::quarterHourMicroseconds);

// The quarter hour of `row`'s instant, floored: SQLite's % keeps the dividend's sign, so an instant
// before the epoch first steps back to the start of its quarter hour.
std::string quarterHourOf(const std::string &row)
{
    const std::string at = row + ".\"occurredAt\"";
    return "((" + at + " - ((" + at + " % " + quarterHourSpan + ") + " + quarterHourSpan + ") % " + quarterHourSpan
           + ") / " + quarterHourSpan + ")";
}

std::string quarterHourCounted(const std::string &row)
{
    return row + ".\"scopeId\" IS NOT NULL AND typeof(" + row + ".\"occurredAt\") = 'integer'";
}

std::string quarterHourAdded(const std::string &row)
{
    return "INSERT INTO " + quarterHourTable + " (scopeId, quarterHour, reviewCount) SELECT " + row + ".\"scopeId\", "
           + quarterHourOf(row) + ", 1 WHERE " + quarterHourCounted(row)
           + " ON CONFLICT (scopeId, quarterHour) DO UPDATE SET reviewCount = reviewCount + 1;";
}

std::string quarterHourRemoved(const std::string &row)
{
    const std::string which = " WHERE " + quarterHourCounted(row) + " AND scopeId = " + row + ".\"scopeId\" AND quarterHour = "
                              + quarterHourOf(row);
    return "UPDATE " + quarterHourTable + " SET reviewCount = reviewCount - 1" + which + "; DELETE FROM " + quarterHourTable
           + which + " AND reviewCount <= 0;";
}

std::string quarterHourTrigger(const char *name, const std::string &when, const std::string &body)
{
    return store::derivedTableTrigger(ReviewQuarterHourTable::name, name, when, body);
}

} // namespace

store::DerivedTableDeclaration reviewQuarterHourTable()
{
    store::DerivedTableDeclaration table;
    table.name = QString::fromLatin1(ReviewQuarterHourTable::name);
    table.createTable = "CREATE TABLE " + quarterHourTable
                        + " (scopeId TEXT NOT NULL, quarterHour INTEGER NOT NULL, reviewCount INTEGER NOT NULL,"
                          " PRIMARY KEY (scopeId, quarterHour)) WITHOUT ROWID";
    // Counted in one pass over the events in time order (the records' scope and time index), each adding
    // to the quarter hour it falls in, which is the row just written: grouped instead, SQLite would
    // sort every event by its quarter hour first.
    table.fill = {"INSERT INTO " + quarterHourTable + " (scopeId, quarterHour, reviewCount) SELECT e.\"scopeId\", "
                  + quarterHourOf("e") + ", 1 FROM " + quarterHourEventTable + " e WHERE " + quarterHourCounted("e")
                  + " ORDER BY e.\"scopeId\", e.\"occurredAt\" ON CONFLICT (scopeId, quarterHour) DO UPDATE SET"
                    " reviewCount = reviewCount + 1"};
    table.triggers = {
        quarterHourTrigger("insert", "AFTER INSERT ON " + quarterHourEventTable, quarterHourAdded("NEW")),
        quarterHourTrigger("delete", "AFTER DELETE ON " + quarterHourEventTable, quarterHourRemoved("OLD")),
        quarterHourTrigger("move",
                           "AFTER UPDATE OF \"scopeId\", \"occurredAt\" ON " + quarterHourEventTable
                               + " WHEN OLD.\"scopeId\" IS NOT NEW.\"scopeId\" OR OLD.\"occurredAt\" IS NOT NEW.\"occurredAt\"",
                           quarterHourRemoved("OLD") + " " + quarterHourAdded("NEW")),
    };
    return table;
}

} // namespace tavrel::persistence
