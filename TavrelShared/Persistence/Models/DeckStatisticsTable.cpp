#include "Persistence/Models/DeckStatisticsTable.h"

#include "Persistence/Models/CardSchedulingStateTable.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/IncomingJournalTallyTable.h"
#include "Persistence/Models/ReviewAnalyticsTables.h"
#include "Persistence/Models/ReviewEventTallyTable.h"
#include "Persistence/Models/ReviewQuarterHourTable.h"
#include "Persistence/Models/ReviewSummaryTable.h"

#include <QString>

#include <string>
#include <vector>

namespace tavrel::persistence {

namespace {

const std::string statsTable = std::string("\"") + DeckStatisticsTable::name + "\"";
const std::string cardTable = "\"PersistedFlashcard\"";
const std::string stateTable = "\"PersistedReviewState\"";
const std::string noteTable = "\"PersistedNote\"";
// The stored tables whose rows a batch leaves to the tables' batch fills.
constexpr const char *statsCardEntity = "PersistedFlashcard";
constexpr const char *statsStateEntity = "PersistedReviewState";

std::string statsBatchWhen(const std::string &event, const char *entity, const char *row, const std::string &condition = {})
{
    return store::derivedBatchWhen(event, entity, row, condition);
}

std::string mastered(const std::string &row)
{
    return "(" + row + ".\"lastReviewedAt\" IS NOT NULL AND " + row + ".\"intervalDays\" >= 21)";
}

std::string learning(const std::string &row)
{
    return "(" + row + ".\"lastReviewedAt\" IS NOT NULL AND " + row + ".\"intervalDays\" < 21)";
}

// The row of the key the values name added unless there is one, and nothing for a key with a null: an
// upsert's DO NOTHING, not INSERT OR IGNORE, as a foreign-key action (a note's delete unlinking its
// cards, a deck's delete taking its cards) runs the triggers under its own conflict handling, which
// makes OR IGNORE fail on the row already there.
std::string addKeyRow(const std::string &table, const std::string &columns, const std::string &values,
                      const std::vector<std::string> &keys, const std::string &from = {})
{
    std::string present;
    for (const std::string &key : keys)
        present += (present.empty() ? "" : " AND ") + key + " IS NOT NULL";
    return "INSERT INTO " + table + " (" + columns + ") SELECT " + values + (from.empty() ? "" : " " + from)
           + (from.empty() ? " WHERE " : " AND ") + present + " ON CONFLICT DO NOTHING;";
}

// The card count of (scope, deck) moved by `sign`.
std::string cardCount(const std::string &row, const char *sign)
{
    return addKeyRow(statsTable, "scopeId, deckId", row + ".\"scopeId\", " + row + ".\"deckId\"",
                     {row + ".\"scopeId\"", row + ".\"deckId\""})
           + " UPDATE " + statsTable + " SET cardCount = cardCount " + sign + " 1 WHERE scopeId = "
           + row + ".\"scopeId\" AND deckId = " + row + ".\"deckId\";";
}

// One review state's share under its scope and its card's deck, moved by `sign`; nothing for a state
// without a card.
std::string stateShare(const std::string &row, const char *sign)
{
    const std::string deck = "(SELECT c.\"deckId\" FROM " + cardTable + " c WHERE c.\"_pk\" = " + row + ".\"card\")";
    return addKeyRow(statsTable, "scopeId, deckId", row + ".\"scopeId\", " + deck, {row + ".\"scopeId\"", deck})
           + " UPDATE " + statsTable + " SET stateCount = stateCount " + sign
           + " 1, masteredCount = masteredCount " + sign + " " + mastered(row) + ", learningCount = learningCount "
           + sign + " " + learning(row) + " WHERE scopeId = " + row + ".\"scopeId\" AND deckId = " + deck + ";";
}

// The shares of the states linked to card `card` moved from or to deck `deck` by `sign`. The counts
// find the card's states by its index alone (the unary plus keeps the scope term off the indexes):
// one led by the scope would count through every state of the scope, for each card moved.
std::string linkedStatesShare(const std::string &card, const std::string &deck, const char *sign)
{
    const std::string linked = "FROM " + stateTable + " r WHERE r.\"card\" = " + card + ".\"_pk\"";
    const std::string insert = std::string(sign) == "+"
                                   ? addKeyRow(statsTable, "scopeId, deckId", "r.\"scopeId\", " + deck,
                                               {"r.\"scopeId\"", deck}, linked)
                                         + " "
                                   : std::string();
    return insert + "UPDATE " + statsTable + " SET stateCount = stateCount " + sign + " (SELECT count(*) " + linked
           + " AND +r.\"scopeId\" = " + statsTable + ".scopeId), masteredCount = masteredCount " + sign
           + " (SELECT count(*) " + linked + " AND +r.\"scopeId\" = " + statsTable + ".scopeId AND " + mastered("r")
           + "), learningCount = learningCount " + sign + " (SELECT count(*) " + linked + " AND +r.\"scopeId\" = "
           + statsTable + ".scopeId AND " + learning("r") + ") WHERE deckId = " + deck
           + " AND scopeId IN (SELECT r.\"scopeId\" " + linked + ");";
}

std::string trigger(const char *name, const std::string &when, const std::string &body,
                    const char *table = DeckStatisticsTable::name)
{
    return store::derivedTableTrigger(table, name, when, body);
}

const std::string deckRevisionsTable = std::string("\"") + DeckRevisionTable::name + "\"";
// Random starting revisions stay below 2^62, so counting up never leaves the integers.
const std::string deckRevisionStart = "(random() % 4611686018427387904)";

// The revision of the card row's (scope, deck) moved on; a row with neither is in no deck's view.
std::string deckCardRevision(const std::string &row)
{
    return addKeyRow(deckRevisionsTable, "scopeId, deckId, revision",
                     row + ".\"scopeId\", " + row + ".\"deckId\", " + deckRevisionStart,
                     {row + ".\"scopeId\"", row + ".\"deckId\""})
           + " UPDATE " + deckRevisionsTable
           + " SET revision = revision + 1 WHERE scopeId = " + row + ".\"scopeId\" AND deckId = " + row
           + ".\"deckId\";";
}

// The revision of the (scope, deck) of the state row's card moved on; nothing for a state without a
// card. The card's row has a revision row already: its insert or the fill made it.
std::string deckStateRevision(const std::string &row)
{
    return "UPDATE " + deckRevisionsTable + " SET revision = revision + 1 WHERE (scopeId, deckId) IN (SELECT c.\"scopeId\", "
           "c.\"deckId\" FROM " + cardTable + " c WHERE c.\"_pk\" = " + row + ".\"card\");";
}

// The revisions of the decks holding the note row's cards moved on: a card's sides are its note's
// document, so an edit of the text may write the note row alone.
std::string deckNoteRevision(const std::string &row)
{
    return "UPDATE " + deckRevisionsTable + " SET revision = revision + 1 WHERE (scopeId, deckId) IN (SELECT c.\"scopeId\", "
           "c.\"deckId\" FROM " + cardTable + " c WHERE c.\"note\" = " + row + ".\"_pk\");";
}

} // namespace

store::DerivedTableDeclaration deckStatisticsTable()
{
    store::DerivedTableDeclaration table;
    table.name = QString::fromLatin1(DeckStatisticsTable::name);
    table.createTable = "CREATE TABLE " + statsTable
                        + " (scopeId TEXT NOT NULL, deckId BLOB NOT NULL, cardCount INTEGER NOT NULL DEFAULT 0,"
                          " stateCount INTEGER NOT NULL DEFAULT 0, masteredCount INTEGER NOT NULL DEFAULT 0,"
                          " learningCount INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (scopeId, deckId)) WITHOUT ROWID";
    table.fill = {
        "INSERT INTO " + statsTable + " (scopeId, deckId, cardCount) SELECT \"scopeId\", \"deckId\", count(*) FROM "
            + cardTable + " GROUP BY 1, 2",
        // The states' shares by their cards' decks in one pass over the states, added beside the card
        // counts: a deck holding states of a scope it has no cards in gets its row here.
        "INSERT INTO " + statsTable
            + " (scopeId, deckId, stateCount, masteredCount, learningCount) SELECT s, d, n, m, l FROM (SELECT "
              "r.\"scopeId\" AS s, c.\"deckId\" AS d, count(*) AS n, sum("
            + mastered("r") + ") AS m, sum(" + learning("r") + ") AS l FROM " + stateTable + " r JOIN " + cardTable
            + " c ON c.\"_pk\" = r.\"card\" GROUP BY 1, 2) WHERE s IS NOT NULL AND d IS NOT NULL"
              " ON CONFLICT (scopeId, deckId) DO UPDATE SET stateCount = excluded.stateCount, masteredCount ="
              " excluded.masteredCount, learningCount = excluded.learningCount",
    };
    table.triggers = {
        trigger("cardInsert", statsBatchWhen("AFTER INSERT ON " + cardTable, statsCardEntity, "NEW"), cardCount("NEW", "+")),
        // Before the delete, while the card's states still name it; the states' own delete then
        // finds no card and changes nothing, whichever goes first.
        trigger("cardDelete", statsBatchWhen("BEFORE DELETE ON " + cardTable, statsCardEntity, "OLD"),
                cardCount("OLD", "-") + " " + linkedStatesShare("OLD", "OLD.\"deckId\"", "-")),
        trigger("cardMove",
                statsBatchWhen("AFTER UPDATE OF \"scopeId\", \"deckId\" ON " + cardTable, statsCardEntity, "NEW",
                          "OLD.\"scopeId\" IS NOT NEW.\"scopeId\" OR OLD.\"deckId\" IS NOT NEW.\"deckId\""),
                cardCount("OLD", "-") + " " + cardCount("NEW", "+") + " "
                    + linkedStatesShare("NEW", "OLD.\"deckId\"", "-") + " "
                    + linkedStatesShare("NEW", "NEW.\"deckId\"", "+")),
        trigger("stateInsert", statsBatchWhen("AFTER INSERT ON " + stateTable, statsStateEntity, "NEW"), stateShare("NEW", "+")),
        trigger("stateDelete", statsBatchWhen("AFTER DELETE ON " + stateTable, statsStateEntity, "OLD"), stateShare("OLD", "-")),
        trigger("stateChange",
                statsBatchWhen("AFTER UPDATE OF \"scopeId\", \"card\", \"intervalDays\", \"lastReviewedAt\" ON " + stateTable,
                          statsStateEntity, "NEW"),
                stateShare("OLD", "-") + " " + stateShare("NEW", "+")),
    };
    // A batch's cards counted by deck, then its states' shares under their cards' decks, added to the
    // counts there. The batch's rows are found by their row numbers alone (NOT INDEXED leaves the
    // planner no index but the row number): an index in the GROUP BY's order would have it walk every
    // stored card or state instead, so that each short save of an import cost more the larger the library.
    const std::string statsBatchCards = store::derivedBatchMark(statsCardEntity);
    const std::string statsBatchStates = store::derivedBatchMark(statsStateEntity);
    table.batchTables = {QString::fromLatin1(statsCardEntity), QString::fromLatin1(statsStateEntity)};
    table.batchFill = {
        "INSERT INTO " + statsTable + " (scopeId, deckId, cardCount) SELECT s, d, n FROM (SELECT \"scopeId\" AS s, "
            "\"deckId\" AS d, count(*) AS n FROM " + cardTable + " NOT INDEXED WHERE \"_pk\" > " + statsBatchCards
            + " AND \"scopeId\" IS NOT NULL AND \"deckId\" IS NOT NULL GROUP BY 1, 2) WHERE true"
              " ON CONFLICT (scopeId, deckId) DO UPDATE SET cardCount = cardCount + excluded.cardCount",
        "INSERT INTO " + statsTable
            + " (scopeId, deckId, stateCount, masteredCount, learningCount) SELECT s, d, n, m, l FROM (SELECT "
              "r.\"scopeId\" AS s, c.\"deckId\" AS d, count(*) AS n, sum("
            + mastered("r") + ") AS m, sum(" + learning("r") + ") AS l FROM " + stateTable + " r NOT INDEXED JOIN " + cardTable
            + " c ON c.\"_pk\" = r.\"card\" WHERE r.\"_pk\" > " + statsBatchStates
            + " AND r.\"scopeId\" IS NOT NULL AND c.\"deckId\" IS NOT NULL GROUP BY 1, 2) WHERE true"
              " ON CONFLICT (scopeId, deckId) DO UPDATE SET stateCount = stateCount + excluded.stateCount, "
              "masteredCount = masteredCount + excluded.masteredCount, learningCount = learningCount + "
              "excluded.learningCount",
    };
    return table;
}

store::DerivedTableDeclaration deckRevisionTable()
{
    store::DerivedTableDeclaration table;
    table.name = QString::fromLatin1(DeckRevisionTable::name);
    table.createTable = "CREATE TABLE " + deckRevisionsTable
                        + " (scopeId TEXT NOT NULL, deckId BLOB NOT NULL, revision INTEGER NOT NULL,"
                          " PRIMARY KEY (scopeId, deckId)) WITHOUT ROWID";
    table.fill = {"INSERT INTO " + deckRevisionsTable + " (scopeId, deckId, revision) SELECT \"scopeId\", \"deckId\", "
                  + deckRevisionStart + " FROM " + cardTable
                  + " WHERE \"scopeId\" IS NOT NULL AND \"deckId\" IS NOT NULL GROUP BY 1, 2"};
    const char *revisions = DeckRevisionTable::name;
    table.triggers = {
        trigger("cardInsert", statsBatchWhen("AFTER INSERT ON " + cardTable, statsCardEntity, "NEW"), deckCardRevision("NEW"),
                revisions),
        trigger("cardUpdate", statsBatchWhen("AFTER UPDATE ON " + cardTable, statsCardEntity, "NEW"),
                deckCardRevision("OLD") + " " + deckCardRevision("NEW"), revisions),
        trigger("cardDelete", statsBatchWhen("AFTER DELETE ON " + cardTable, statsCardEntity, "OLD"), deckCardRevision("OLD"),
                revisions),
        trigger("stateInsert", statsBatchWhen("AFTER INSERT ON " + stateTable, statsStateEntity, "NEW"), deckStateRevision("NEW"),
                revisions),
        trigger("stateUpdate", statsBatchWhen("AFTER UPDATE ON " + stateTable, statsStateEntity, "NEW"),
                deckStateRevision("OLD") + " " + deckStateRevision("NEW"), revisions),
        trigger("stateDelete", statsBatchWhen("AFTER DELETE ON " + stateTable, statsStateEntity, "OLD"), deckStateRevision("OLD"),
                revisions),
        // Only a changed document; the cards are found through the index the store keeps on every
        // to-one column, their note's included.
        trigger("noteUpdate",
                "AFTER UPDATE OF \"documentData\" ON " + noteTable
                    + " WHEN OLD.\"documentData\" IS NOT NEW.\"documentData\"",
                deckNoteRevision("NEW"), revisions),
    };
    // A batch moves each deck it put cards or states in on once: a revision tells that the deck
    // changed, not how often. Its cards are read by row number alone, as for the statistics.
    const std::string statsBatchCards = store::derivedBatchMark(statsCardEntity);
    const std::string statsBatchStates = store::derivedBatchMark(statsStateEntity);
    const std::string statsBatchDecks = "SELECT \"scopeId\", \"deckId\" FROM " + cardTable + " WHERE \"_pk\" > " + statsBatchCards
                                   + " UNION SELECT c.\"scopeId\", c.\"deckId\" FROM " + stateTable + " r JOIN " + cardTable
                                   + " c ON c.\"_pk\" = r.\"card\" WHERE r.\"_pk\" > " + statsBatchStates;
    table.batchTables = {QString::fromLatin1(statsCardEntity), QString::fromLatin1(statsStateEntity)};
    table.batchFill = {
        "INSERT INTO " + deckRevisionsTable + " (scopeId, deckId, revision) SELECT s, d, " + deckRevisionStart
            + " FROM (SELECT \"scopeId\" AS s, \"deckId\" AS d FROM " + cardTable + " NOT INDEXED WHERE \"_pk\" > " + statsBatchCards
            + " AND \"scopeId\" IS NOT NULL AND \"deckId\" IS NOT NULL GROUP BY 1, 2) WHERE true ON CONFLICT DO NOTHING",
        "UPDATE " + deckRevisionsTable + " SET revision = revision + 1 WHERE (scopeId, deckId) IN (" + statsBatchDecks + ")",
    };
    return table;
}

std::vector<store::DerivedTableDeclaration> currentDerivedTables()
{
    // The review analytics tallies are kept from the summaries, so they come after them.
    return {deckStatisticsTable(),     deckRevisionTable(),    reviewSummaryTable(), reviewEventTallyTable(),
            reviewIntroductionTable(), reviewRetentionTable(), reviewPauseTable(), reviewQuarterHourTable(),
            cardSchedulingStateTable(), cardSearchTextTable(), incomingJournalTallyTable()};
}

} // namespace tavrel::persistence
