/*
 * Builds the SQL that keeps a running row count and byte sum for each scope and status of the
 * journal. The fill counts the rows already there; after that three triggers move the sums by one
 * row at a time, an update being a removal followed by an addition. All of them must measure a row
 * alike, or the sums drift from the journal.
 */
#include "Persistence/Models/IncomingJournalTallyTable.h"

#include <string>

namespace tavrel::persistence {

namespace {

const std::string journalTallyTable = std::string("\"") + IncomingJournalTallyTable::name + "\"";
const std::string journalTallyRows = "\"PersistedIncomingSyncEnvelope\"";

std::string journalTallyAdded(const std::string &row)
{
    // The first row of a key inserts the tally, later ones add to it: with a length of 100, a
    // tally of 5 rows and 900 bytes becomes 6 and 1000.
    return "INSERT INTO " + journalTallyTable + " (scopeId, statusRaw, rowCount, byteCount) VALUES (" + row
           + ".\"scopeId\", " + row + ".\"statusRaw\", 1, coalesce(" + row
           + ".\"rawEnvelopeLength\", 0)) ON CONFLICT DO UPDATE SET rowCount = rowCount + 1,"
             " byteCount = byteCount + excluded.byteCount;";
}

std::string journalTallyRemoved(const std::string &row)
{
    // A tally that reaches zero stays as a row, and the next addition finds it through the
    // conflict. Without the coalesce a null length would make byteCount null, which the column
    // refuses.
    return "UPDATE " + journalTallyTable + " SET rowCount = rowCount - 1, byteCount = byteCount - coalesce(" + row
           + ".\"rawEnvelopeLength\", 0) WHERE scopeId = " + row + ".\"scopeId\" AND statusRaw = " + row
           + ".\"statusRaw\";";
}

std::string journalTallyTrigger(const char *name, const std::string &when, const std::string &body)
{
    return store::derivedTableTrigger(IncomingJournalTallyTable::name, name, when, body);
}

} // namespace

store::DerivedTableDeclaration incomingJournalTallyTable()
{
    store::DerivedTableDeclaration table;
    table.name = QString::fromLatin1(IncomingJournalTallyTable::name);
    table.createTable = "CREATE TABLE " + journalTallyTable
                        + " (scopeId TEXT NOT NULL, statusRaw TEXT NOT NULL, rowCount INTEGER NOT NULL DEFAULT 0,"
                          " byteCount INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (scopeId, statusRaw)) WITHOUT ROWID";
    table.fill = {"INSERT INTO " + journalTallyTable
                  + " (scopeId, statusRaw, rowCount, byteCount) SELECT \"scopeId\", \"statusRaw\", count(*),"
                    " sum(coalesce(\"rawEnvelopeLength\", 0)) FROM "
                  + journalTallyRows + " GROUP BY 1, 2"};
    // IS NOT treats null as a value, so a length going from null to 10 fires the update trigger,
    // where <> would give null and skip it.
    table.triggers = {
        journalTallyTrigger("insert", "AFTER INSERT ON " + journalTallyRows, journalTallyAdded("NEW")),
        journalTallyTrigger("delete", "AFTER DELETE ON " + journalTallyRows, journalTallyRemoved("OLD")),
        journalTallyTrigger("update",
                            "AFTER UPDATE OF \"scopeId\", \"statusRaw\", \"rawEnvelopeLength\" ON " + journalTallyRows
                                + " WHEN OLD.\"scopeId\" IS NOT NEW.\"scopeId\" OR OLD.\"statusRaw\" IS NOT NEW.\"statusRaw\""
                                  " OR OLD.\"rawEnvelopeLength\" IS NOT NEW.\"rawEnvelopeLength\"",
                            journalTallyRemoved("OLD") + " " + journalTallyAdded("NEW")),
    };
    return table;
}

} // namespace tavrel::persistence
