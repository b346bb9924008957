/*
 * Builds the SQL that creates the tally table, fills it from the events already stored and keeps
 * it current by triggers. Fill and triggers together hold eventCount = insertions - removals for
 * each row. Five stored events start as 5, 5, 0; a delete gives 4, 5, 1 and a following insert 5,
 * 6, 1.
 */
#include "Persistence/Models/ReviewEventTallyTable.h"

#include <string>

namespace tavrel::persistence {

namespace {

const std::string tallyTable = std::string("\"") + ReviewEventTallyTable::name + "\"";
const std::string tallyEventTable = "\"PersistedReviewEventRecord\"";

std::string tallyAdded(const std::string &row)
{
    // The insert makes a row of zeros for a new scope and leaves an existing one alone, so the
    // update finds a row either way.
    return "INSERT OR IGNORE INTO " + tallyTable + " (scopeId) VALUES (" + row + ".\"scopeId\"); UPDATE " + tallyTable
           + " SET eventCount = eventCount + 1, insertions = insertions + 1 WHERE scopeId = " + row + ".\"scopeId\";";
}

std::string tallyRemoved(const std::string &row)
{
    // The row stays even at zero: were it deleted, its counters would start over and could repeat
    // numbers a reader had cached.
    return "UPDATE " + tallyTable + " SET eventCount = eventCount - 1, removals = removals + 1 WHERE scopeId = " + row
           + ".\"scopeId\";";
}

std::string tallyTrigger(const char *name, const std::string &when, const std::string &body)
{
    return store::derivedTableTrigger(ReviewEventTallyTable::name, name, when, body);
}

} // namespace

store::DerivedTableDeclaration reviewEventTallyTable()
{
    store::DerivedTableDeclaration table;
    table.name = QString::fromLatin1(ReviewEventTallyTable::name);
    table.createTable = "CREATE TABLE " + tallyTable
                        + " (scopeId TEXT NOT NULL PRIMARY KEY, eventCount INTEGER NOT NULL DEFAULT 0,"
                          " insertions INTEGER NOT NULL DEFAULT 0, removals INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID";
    table.fill = {"INSERT INTO " + tallyTable + " (scopeId, eventCount, insertions) SELECT \"scopeId\", count(*), count(*) FROM "
                  + tallyEventTable + " GROUP BY 1"};
    // An UPDATE OF trigger fires even when a listed column is set to its old value, so the WHEN
    // clause of "move" compares the values, with IS NOT because it also handles NULL. A move takes
    // from the old scope and adds to the new one; a re-dating within one scope raises both
    // counters and leaves eventCount unchanged.
    table.triggers = {
        tallyTrigger("insert", "AFTER INSERT ON " + tallyEventTable, tallyAdded("NEW")),
        tallyTrigger("delete", "AFTER DELETE ON " + tallyEventTable, tallyRemoved("OLD")),
        tallyTrigger("move",
                     "AFTER UPDATE OF \"scopeId\", \"occurredAt\" ON " + tallyEventTable
                         + " WHEN OLD.\"scopeId\" IS NOT NEW.\"scopeId\" OR OLD.\"occurredAt\" IS NOT NEW.\"occurredAt\"",
                     tallyRemoved("OLD") + " " + tallyAdded("NEW")),
    };
    return table;
}

} // namespace tavrel::persistence
