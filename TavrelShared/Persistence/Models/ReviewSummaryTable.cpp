#include "Persistence/Models/ReviewSummaryTable.h"

#include "Persistence/Models/PlainJSONReader.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrel::persistence {

namespace {

const std::string reviewSummaryTableName = std::string("\"") + ReviewSummaryTable::name + "\"";
const std::string reviewRecordTable = "\"PersistedReviewEventRecord\"";
// A new reading of the payload takes a new name, so stored tables are rebuilt with it.
const std::string reviewSummaryFunction = "tavrel_review_summary_v1";

// ---- Reading the payload in one pass
//
// SQLite's JSON functions parse a payload for each value read from it, which made most of the time
// of a large fill. The plain payloads the application writes are read in one pass instead: no escape
// in a key or in a value read, each member read there once. On such text SQLite's functions read
// exactly the same values; any other payload is left to them.

// What the fill reads of a payload: rating (0 to 3 for again, hard, good, easy, '-'
// for none), whether it introduced its unit ('0' or '1'), then 's' and the session's text, or '-'.
// None for a payload left to SQLite.
std::optional<std::string> reviewSummaryOfPayload(std::string_view payload)
{
    PlainJSONReader reader{payload.data(), payload.data() + payload.size()};
    char rating = '-';
    char introduction = '1';
    std::optional<std::string_view> session;
    bool seenRating = false;
    bool seenSession = false;
    bool seenPrevious = false;
    const auto text = [&reader](std::optional<std::string_view> &into) {
        std::string_view content;
        bool escaped = false;
        if (reader.at == reader.end || *reader.at != '"')
            return reader.value(1);
        if (!reader.string(content, escaped) || escaped)
            return false;
        into = content;
        return true;
    };
    const auto previousMember = [&reader, &introduction, seenLast = false](std::string_view key, bool escaped) mutable {
        std::string_view value;
        if (escaped || !reader.token(2, value))
            return false;
        if (key != "lastReviewedAt")
            return true;
        if (std::exchange(seenLast, true))
            return false;
        introduction = value == "null" ? '1' : '0';
        return true;
    };
    reader.skipSpace();
    const bool read = reader.members([&](std::string_view key, bool escaped) {
        if (escaped)
            return false;
        if (key == "rating") {
            std::optional<std::string_view> value;
            if (std::exchange(seenRating, true) || !text(value))
                return false;
            static constexpr std::string_view ratings[] = {"again", "hard", "good", "easy"};
            for (int i = 0; i < 4; ++i) {
                if (value == ratings[i])
                    rating = char('0' + i);
            }
            return true;
        }
        if (key == "sessionID")
            return !std::exchange(seenSession, true) && text(session);
        if (key == "previousState") {
            if (std::exchange(seenPrevious, true))
                return false;
            // Anything but an object holds no last review.
            if (reader.at != reader.end && *reader.at == '{')
                return reader.members(previousMember);
            return reader.value(1);
        }
        return reader.value(1);
    });
    reader.skipSpace();
    if (!read || reader.at != reader.end)
        return std::nullopt;
    std::string out{rating, introduction, session ? 's' : '-'};
    if (session)
        out.append(*session);
    return out;
}

// The summary columns of the record `row` (NEW, OLD or a table alias), its payload read once as `j`:
// the text of valid JSON, else absent. Only text values are taken, so a rating or session of another
// JSON type reads as absent rather than as a number in a text column. With `oneReading` (the fill,
// on a connection of the store) the reader's summary `f` stands in for SQLite's functions where it has
// one, so that `j` is worked out only without it; its subquery is kept apart (OFFSET), as SQLite would
// otherwise copy `f` into each of its uses and read the payload again there. The triggers call SQLite's
// functions alone, so that a bare SQLite connection, without the reader, still writes the records.
std::string reviewSummarySelect(const std::string &row, const std::string &from, bool oneReading)
{
    const std::string payload = "CAST(d AS TEXT)";
    const auto textAt = [](const char *path) {
        return std::string("CASE WHEN json_type(j, '") + path + "') = 'text' THEN json_extract(j, '" + path
               + "') END";
    };
    // The rating as its place among again, hard, good, easy: a number reads back without a text per row.
    // Only a JSON text extracts as one of those four texts (a number, a truth value, an array or an
    // object never does), so no test of its type is needed.
    const std::string rating = "CASE json_extract(j, '$.rating') WHEN 'again' THEN 0 WHEN 'hard' THEN 1 WHEN 'good' "
                               "THEN 2 WHEN 'easy' THEN 3 END";
    return "SELECT s, o, p, i, m, CASE WHEN f IS NULL THEN " + rating + " ELSE nullif(unicode(f), 45) - 48 END, "
           "CASE WHEN f IS NULL THEN " + textAt("$.sessionID") + " WHEN substr(f, 3, 1) = 's' THEN substr(f, 4) END, "
           "CASE WHEN f IS NOT NULL THEN unicode(substr(f, 2, 1)) - 48 WHEN j IS NOT NULL THEN "
           "ifnull(json_type(j, '$.previousState.lastReviewedAt'), 'null') = 'null' END FROM (SELECT s, o, p, i, m, f, "
           "CASE WHEN f IS NULL AND json_valid(" + payload + ") THEN " + payload + " END AS j FROM (SELECT "
           + row + ".\"scopeId\" AS s, " + row + ".\"occurredAt\" AS o, " + row + ".\"_pk\" AS p, " + row
           + ".\"id\" AS i, " + row + ".\"memoryUnitId\" AS m, " + row + ".\"payloadData\" AS d, "
           + (oneReading ? reviewSummaryFunction + "(" + row + ".\"payloadData\")" : std::string("NULL")) + " AS f" + from
           + " LIMIT -1 OFFSET 0))";
}

std::string reviewSummaryInsert(const std::string &row, const std::string &from, bool oneReading = false)
{
    return "INSERT INTO " + reviewSummaryTableName
           + " (scopeId, occurredAt, recordPk, id, memoryUnitId, rating, sessionId, isIntroduction) "
           + reviewSummarySelect(row, from, oneReading);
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
    table.fill = {reviewSummaryInsert("r", " FROM " + reviewRecordTable + " r", true)};
    table.triggers = {
        reviewSummaryTrigger("insert", "AFTER INSERT ON " + reviewRecordTable, reviewSummaryInsert("NEW", "") + ";"),
        reviewSummaryTrigger("delete", "AFTER DELETE ON " + reviewRecordTable, reviewSummaryDelete("OLD")),
        reviewSummaryTrigger("change",
                             "AFTER UPDATE OF \"scopeId\", \"id\", \"memoryUnitId\", \"occurredAt\", \"payloadData\" ON "
                                 + reviewRecordTable,
                             reviewSummaryDelete("OLD") + " " + reviewSummaryInsert("NEW", "") + ";"),
    };
    table.functions = {{reviewSummaryFunction, 1, &plainJSONFunction<reviewSummaryOfPayload>}};
    return table;
}

} // namespace tavrel::persistence
