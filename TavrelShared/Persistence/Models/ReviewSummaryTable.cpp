#include "Persistence/Models/ReviewSummaryTable.h"

#include <QString>

#include <string>

namespace tavrel::persistence {

namespace {

const std::string reviewSummaryTableName = std::string("\"") + ReviewSummaryTable::name + "\"";
const std::string reviewRecordTable = "\"PersistedReviewEventRecord\"";

// The summary columns of the record `row` (NEW, OLD or a table alias), its payload read once as `j`:
// the text of valid JSON, else absent. Only text values are taken, so a rating or session of another
// JSON type reads as absent rather than as a number in a text column.
std::string reviewSummarySelect(const std::string &row, const std::string &from)
{
    const std::string payload = "CAST(" + row + ".\"payloadData\" AS TEXT)";
    const auto textAt = [](const char *path) {
        return std::string("CASE WHEN json_type(j, '") + path + "') = 'text' THEN json_extract(j, '" + path
               + "') END";
    };
    // The rating as its place among again, hard, good, easy: a number reads back without a text per row.
    const std::string rating = "CASE json_extract(j, '$.rating') WHEN 'again' THEN 0 WHEN 'hard' THEN 1 WHEN 'good' "
                               "THEN 2 WHEN 'easy' THEN 3 END";
    return "SELECT s, o, p, i, m, CASE WHEN json_type(j, '$.rating') = 'text' THEN " + rating + " END, "
           + textAt("$.sessionID")
           + ", CASE WHEN j IS NOT NULL THEN ifnull(json_type(j, '$.previousState.lastReviewedAt'), 'null') = 'null'"
             " END FROM (SELECT "
           + row + ".\"scopeId\" AS s, " + row + ".\"occurredAt\" AS o, " + row + ".\"_pk\" AS p, " + row
           + ".\"id\" AS i, " + row + ".\"memoryUnitId\" AS m, CASE WHEN json_valid(" + payload + ") THEN " + payload
           + " END AS j" + from + ")";
}

std::string reviewSummaryInsert(const std::string &row, const std::string &from)
{
    return "INSERT INTO " + reviewSummaryTableName
           + " (scopeId, occurredAt, recordPk, id, memoryUnitId, rating, sessionId, isIntroduction) "
           + reviewSummarySelect(row, from);
}

std::string reviewSummaryDelete(const std::string &row)
{
    return "DELETE FROM " + reviewSummaryTableName + " WHERE scopeId = " + row + ".\"scopeId\" AND occurredAt = "
           + row + ".\"occurredAt\" AND recordPk = " + row + ".\"_pk\";";
}

std::string reviewSummaryTrigger(const char *name, const std::string &when, const std::string &body)
{
    return store::derivedTableTrigger(ReviewSummaryTable::name, name, when, body);
}

} // namespace

store::DerivedTableDeclaration reviewSummaryTable()
{
    store::DerivedTableDeclaration table;
    table.name = QString::fromLatin1(ReviewSummaryTable::name);
    // Keyed by scope and time, so one scope's summaries are one ordered range of the table.
    table.createTable = "CREATE TABLE " + reviewSummaryTableName
                        + " (scopeId TEXT NOT NULL, occurredAt NOT NULL, recordPk INTEGER NOT NULL, id BLOB,"
                          " memoryUnitId BLOB, rating INTEGER, sessionId TEXT, isIntroduction INTEGER,"
                          " PRIMARY KEY (scopeId, occurredAt, recordPk)) WITHOUT ROWID";
    table.fill = {reviewSummaryInsert("r", " FROM " + reviewRecordTable + " r")};
    table.triggers = {
        reviewSummaryTrigger("insert", "AFTER INSERT ON " + reviewRecordTable, reviewSummaryInsert("NEW", "") + ";"),
        reviewSummaryTrigger("delete", "AFTER DELETE ON " + reviewRecordTable, reviewSummaryDelete("OLD")),
        reviewSummaryTrigger("change",
                             "AFTER UPDATE OF \"scopeId\", \"id\", \"memoryUnitId\", \"occurredAt\", \"payloadData\" ON "
                                 + reviewRecordTable,
                             reviewSummaryDelete("OLD") + " " + reviewSummaryInsert("NEW", "") + ";"),
    };
    return table;
}

} // namespace tavrel::persistence
