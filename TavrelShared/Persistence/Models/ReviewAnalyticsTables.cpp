#include "Persistence/Models/ReviewAnalyticsTables.h"

#include "Persistence/Models/ReviewSummaryTable.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace tavrel::persistence {

namespace {

const std::string analyticsSummaryTable = std::string("\"") + ReviewSummaryTable::name + "\"";

std::string analyticsQuoted(const char *name)
{
    return std::string("\"") + name + "\"";
}

// Instants are shifted by this many microseconds (about 28,500 years) before a division, so that the
// division rounds down for instants before 1970 too, as readers round them, with the instant named once
// (a subquery named twice would run twice). A multiple of both divisors.
constexpr const char *analyticsShift = "900000000000000000";
constexpr const char *analyticsShiftMs = "900000000000000";

// Whole milliseconds of a stored instant (microseconds), rounded down.
std::string analyticsMs(const std::string &micros)
{
    return std::string("((") + micros + " + " + analyticsShift + ") / 1000 - " + analyticsShiftMs + ")";
}

// The start of the quarter hour holding a stored instant, in microseconds.
std::string analyticsBucket(const std::string &micros)
{
    const std::string width = std::to_string(ReviewRetentionTable::bucketMicroseconds);
    return std::string("(((") + micros + " + " + analyticsShift + ") / " + width + ") * " + width + " - "
           + analyticsShift + ")";
}

// A canonical identifier text: 8-4-4-4-12 hexadecimal digits of either case.
std::string analyticsCanonicalUuid(const std::string &text)
{
    const std::string hex = "[0-9A-Fa-f]";
    const auto digits = [&](int count) {
        std::string run;
        for (int i = 0; i < count; ++i)
            run += hex;
        return run;
    };
    return text + " GLOB '" + digits(8) + "-" + digits(4) + "-" + digits(4) + "-" + digits(4) + "-" + digits(12)
           + "' AND lower(" + text + ") <> '00000000-0000-0000-0000-000000000000'";
}

// The two triggers of a tally table on the summaries: `added` runs after a summary row comes, `removed`
// after one goes, each only for a readable row that `counted` (a condition on NEW or OLD) holds for.
std::vector<std::string> analyticsTriggers(const char *table, const std::function<std::string(const char *)> &counted,
                                           const std::string &added, const std::string &removed)
{
    const auto when = [&](const char *event, const char *row) {
        return std::string("AFTER ") + event + " ON " + analyticsSummaryTable + " WHEN " + counted(row) + " AND "
               + readableReviewSummary(row);
    };
    return {store::derivedTableTrigger(table, "insert", when("INSERT", "NEW"), added),
            store::derivedTableTrigger(table, "delete", when("DELETE", "OLD"), removed)};
}

// ---- Pauses

// The index of the summaries by session, made with the pause table.
std::string analyticsSessionIndex()
{
    return std::string("\"") + ReviewPauseTable::name + "_sessions\"";
}

// The instant of the review of the same session just before (`before` true) or after the row `r`,
// by instant and record, among the readable summaries; NULL when there is none.
std::string analyticsNeighbour(const std::string &r, bool before)
{
    const char *compare = before ? "<" : ">";
    const char *order = before ? "DESC" : "ASC";
    // Named, as without known values SQLite would rather walk the scope's summaries in time order.
    return "(SELECT n.occurredAt FROM " + analyticsSummaryTable + " n INDEXED BY " + analyticsSessionIndex()
           + " WHERE n.scopeId = " + r
           + ".scopeId AND n.sessionId IS NOT NULL AND lower(n.sessionId) = lower(" + r
           + ".sessionId) AND (n.occurredAt, n.recordPk) " + compare + " (" + r + ".occurredAt, " + r
           + ".recordPk) AND " + readableReviewSummary("n") + " ORDER BY n.occurredAt " + order + ", n.recordPk "
           + order + " LIMIT 1)";
}

// One more pause of the length (ms; NULL or out of range: none).
std::string analyticsPauseAdded(const std::string &scope, const std::string &length)
{
    return "INSERT INTO " + analyticsQuoted(ReviewPauseTable::name) + " (scopeId, pauseMs, n) SELECT " + scope
           + ", d, 1 FROM (SELECT " + length + " AS d LIMIT 1) WHERE d > 0 AND d <= "
           + std::to_string(ReviewPauseTable::longestPauseMs) + " ON CONFLICT (scopeId, pauseMs) DO UPDATE SET n = n + 1;";
}

// A length whose count falls to zero keeps its row: a later pause of that length finds it. The length
// is looked up once through IN: compared directly, SQLite would work it out again for every row.
std::string analyticsPauseRemoved(const std::string &scope, const std::string &length)
{
    return "UPDATE " + analyticsQuoted(ReviewPauseTable::name) + " SET n = n - 1 WHERE (scopeId, pauseMs) IN (SELECT "
           + scope + ", " + length + ");";
}

// The pauses around the row `r`, present in the table (an insert) or gone from it (a delete): the pause
// between its two neighbours is split in two, or the two are joined into one again.
std::string analyticsPausesAround(const std::string &r, bool inserted)
{
    const std::string at = analyticsMs(r + ".occurredAt");
    const std::string previous = analyticsMs(analyticsNeighbour(r, true));
    const std::string next = analyticsMs(analyticsNeighbour(r, false));
    const std::string scope = r + ".scopeId";
    const std::string joined = next + " - " + previous;
    const std::string before = at + " - " + previous;
    const std::string after = next + " - " + at;
    if (inserted)
        return analyticsPauseRemoved(scope, joined) + " " + analyticsPauseAdded(scope, before) + " "
               + analyticsPauseAdded(scope, after);
    return analyticsPauseRemoved(scope, before) + " " + analyticsPauseRemoved(scope, after) + " "
           + analyticsPauseAdded(scope, joined);
}

// The instant of the first readable introduction among the summaries of the unit of the summary row
// `r` (NEW or OLD), without `r` itself when `besides`; NULL for none. Found through the records of the
// unit (the records' index by scope and unit), each record's summary by its key: the summaries hold no
// index by unit that a fill would have to sort.
std::string analyticsUnitFirst(const std::string &r, bool besides)
{
    // The records come first (CROSS JOIN): without figures SQLite would rather walk the scope's
    // summaries. Without their affinity (+) the record's values find the summary's key, whose instant
    // has none.
    std::string first = "(SELECT min(s.occurredAt) FROM \"PersistedReviewEventRecord\" e CROSS JOIN " + analyticsSummaryTable
                        + " s ON s.scopeId = e.\"scopeId\" AND s.occurredAt = +e.\"occurredAt\" AND s.recordPk = "
                          "+e.\"_pk\" WHERE e.\"scopeId\" = " + r + ".scopeId AND e.\"memoryUnitId\" = " + r
                        + ".memoryUnitId AND s.isIntroduction = 1 AND " + readableReviewSummary("s");
    if (besides)
        first += " AND NOT (s.occurredAt = " + r + ".occurredAt AND s.recordPk = " + r + ".recordPk)";
    return first + ")";
}

} // namespace

std::string readableReviewSummary(const std::string &row)
{
    return "(length(CAST(" + row + ".id AS BLOB)) = 16 AND length(CAST(" + row + ".memoryUnitId AS BLOB)) = 16 AND "
           + row + ".rating BETWEEN 0 AND 3 AND " + row + ".isIntroduction IS NOT NULL AND (" + row
           + ".sessionId IS NULL OR (" + analyticsCanonicalUuid(row + ".sessionId") + ")))";
}

store::DerivedTableDeclaration reviewIntroductionTable()
{
    const std::string table = analyticsQuoted(ReviewIntroductionTable::name);
    store::DerivedTableDeclaration declaration;
    declaration.name = QString::fromLatin1(ReviewIntroductionTable::name);
    // Keyed by instant, as it is counted: filled in one pass in that order, with no index to sort.
    declaration.createTable = "CREATE TABLE " + table
                              + " (scopeId TEXT NOT NULL, firstAt INTEGER NOT NULL, memoryUnitId BLOB NOT NULL,"
                                " PRIMARY KEY (scopeId, firstAt, memoryUnitId)) WITHOUT ROWID";
    // The summaries in their own order (scope, instant) meet each unit's first introduction first:
    // kept as they come, with no sort of the units.
    const std::string kept = "tavrel_first_introductions";
    declaration.firstOfEach = store::DerivedTableDeclaration::FirstOfEach{
        kept,
        "SELECT s.scopeId, s.memoryUnitId, s.occurredAt FROM " + analyticsSummaryTable + " s WHERE s.isIntroduction = 1 AND "
            + readableReviewSummary("s") + " ORDER BY s.scopeId, s.occurredAt, s.recordPk",
        2};
    declaration.fill = {
        // An index of the summaries by unit that an earlier shape of the table kept.
        "DROP INDEX IF EXISTS "
            + analyticsQuoted((std::string(ReviewIntroductionTable::name) + "_summaries").c_str()),
        "INSERT INTO " + table + " (scopeId, memoryUnitId, firstAt) SELECT c0, c1, c2 FROM ("
            + store::derivedFirstOfEachRows(kept, 3) + ")",
    };
    declaration.triggers = analyticsTriggers(
        ReviewIntroductionTable::name, [](const char *row) { return std::string(row) + ".isIntroduction = 1"; },
        // The unit's first until this one came; the row goes only when this one is earlier.
        "DELETE FROM " + table + " WHERE scopeId = NEW.scopeId AND firstAt = " + analyticsUnitFirst("NEW", true)
            + " AND memoryUnitId = NEW.memoryUnitId AND firstAt > NEW.occurredAt; INSERT OR IGNORE INTO " + table
            + " (scopeId, firstAt, memoryUnitId) SELECT NEW.scopeId, NEW.occurredAt, NEW.memoryUnitId WHERE ifnull("
            + analyticsUnitFirst("NEW", true) + " > NEW.occurredAt, 1);",
        // The row goes if it was this one's; the unit's first of those left comes (it is there already
        // when this one was not the first).
        "DELETE FROM " + table
            + " WHERE scopeId = OLD.scopeId AND firstAt = OLD.occurredAt AND memoryUnitId = OLD.memoryUnitId;"
              " INSERT OR IGNORE INTO "
            + table + " (scopeId, firstAt, memoryUnitId) SELECT OLD.scopeId, f, OLD.memoryUnitId FROM (SELECT "
            + analyticsUnitFirst("OLD", false) + " AS f) WHERE f IS NOT NULL;");
    return declaration;
}

store::DerivedTableDeclaration reviewRetentionTable()
{
    const std::string table = analyticsQuoted(ReviewRetentionTable::name);
    store::DerivedTableDeclaration declaration;
    declaration.name = QString::fromLatin1(ReviewRetentionTable::name);
    declaration.createTable = "CREATE TABLE " + table
                              + " (scopeId TEXT NOT NULL, bucketStart INTEGER NOT NULL, total INTEGER NOT NULL,"
                                " recalled INTEGER NOT NULL, PRIMARY KEY (scopeId, bucketStart)) WITHOUT ROWID";
    declaration.fill = {"INSERT INTO " + table + " (scopeId, bucketStart, total, recalled) SELECT s.scopeId, "
                        + analyticsBucket("s.occurredAt") + ", count(*), sum(s.rating <> 0) FROM " + analyticsSummaryTable
                        + " s WHERE s.isIntroduction = 0 AND " + readableReviewSummary("s") + " GROUP BY 1, 2"};
    declaration.triggers = analyticsTriggers(
        ReviewRetentionTable::name, [](const char *row) { return std::string(row) + ".isIntroduction = 0"; },
        "INSERT INTO " + table + " (scopeId, bucketStart, total, recalled) VALUES (NEW.scopeId, "
            + analyticsBucket("NEW.occurredAt")
            + ", 1, NEW.rating <> 0) ON CONFLICT (scopeId, bucketStart) DO UPDATE SET total = total + 1,"
              " recalled = recalled + excluded.recalled;",
        "UPDATE " + table + " SET total = total - 1, recalled = recalled - (OLD.rating <> 0) WHERE scopeId = OLD.scopeId"
            + " AND bucketStart = " + analyticsBucket("OLD.occurredAt") + ";");
    return declaration;
}

store::DerivedTableDeclaration reviewPauseTable()
{
    const std::string table = analyticsQuoted(ReviewPauseTable::name);
    store::DerivedTableDeclaration declaration;
    declaration.name = QString::fromLatin1(ReviewPauseTable::name);
    declaration.createTable = "CREATE TABLE " + table
                              + " (scopeId TEXT NOT NULL, pauseMs INTEGER NOT NULL, n INTEGER NOT NULL,"
                                " PRIMARY KEY (scopeId, pauseMs)) WITHOUT ROWID";
    const std::string previousInSession = "lag(s.occurredAt) OVER (PARTITION BY s.scopeId, lower(s.sessionId) ORDER BY "
                                          "s.occurredAt, s.recordPk)";
    declaration.fill = {
        // A review's neighbours in its session are found by this index.
        "CREATE INDEX IF NOT EXISTS " + analyticsSessionIndex() + " ON " + analyticsSummaryTable
            + " (scopeId, lower(sessionId), occurredAt, recordPk) WHERE sessionId IS NOT NULL",
        "INSERT INTO " + table + " (scopeId, pauseMs, n) SELECT scopeId, d, count(*) FROM (SELECT s.scopeId AS scopeId, "
            + analyticsMs("s.occurredAt") + " - " + analyticsMs(previousInSession) + " AS d FROM "
            + analyticsSummaryTable + " s WHERE s.sessionId IS NOT NULL AND " + readableReviewSummary("s")
            + ") WHERE d > 0 AND d <= " + std::to_string(ReviewPauseTable::longestPauseMs) + " GROUP BY 1, 2",
    };
    declaration.triggers = analyticsTriggers(
        ReviewPauseTable::name, [](const char *row) { return std::string(row) + ".sessionId IS NOT NULL"; },
        analyticsPausesAround("NEW", true), analyticsPausesAround("OLD", false));
    return declaration;
}

} // namespace tavrel::persistence
