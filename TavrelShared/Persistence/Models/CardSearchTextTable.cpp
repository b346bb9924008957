#include "Persistence/Models/CardSearchTextTable.h"

#include "Persistence/Models/LibraryRowMapping.h"
#include "Search/UniversalSearchCardIndex.h"

#include <sqlite3.h>

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace tavrel::persistence {

namespace {

const std::string searchTextTable = std::string("\"") + CardSearchTextTable::name + "\"";
const std::string searchTextCards = "\"PersistedFlashcard\"";
const std::string searchTextNotes = "\"PersistedNote\"";
// The rows still to be derived, found without reading the others: those a trigger left stale, which
// the refresh derives before the save, and those the open left to the fill after it (marked `later`).
const std::string searchTextStaleIndex = std::string("\"") + CardSearchTextTable::name + "_stale\"";
const std::string searchTextLaterIndex = std::string("\"") + CardSearchTextTable::name + "_later\"";
// The stored table whose rows a batch leaves to the table's batch fill.
constexpr const char *searchTextCardEntity = "PersistedFlashcard";
// A new derivation of the texts takes a new name, so stored tables are rebuilt with it.
const std::string searchTextFunction = "tavrel_card_search_text_v1";

// The value's bytes without a copy, valid during the call; none for NULL.
std::optional<QByteArray> searchTextArgument(sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    const void *data = sqlite3_value_blob(value);
    const int size = sqlite3_value_bytes(value);
    return QByteArray::fromRawData(static_cast<const char *>(data), size);
}

// (note document, card document, front, back, direction, tags) -> the card's search text.
void searchTextOfCard(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const QByteArray text = CardSearchTextTable::searchText(
        searchTextArgument(arguments[0]), searchTextArgument(arguments[1]), searchTextArgument(arguments[2]),
        searchTextArgument(arguments[3]), searchTextArgument(arguments[4]), searchTextArgument(arguments[5]));
    sqlite3_result_blob(context, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The texts of a fill, worked out on the pool's threads first and asked for by the card's row.
const std::string searchTextPrecomputed = "tavrel_card_search_text_precomputed";

QByteArray searchTextOfInputs(const std::vector<std::optional<QByteArray>> &inputs)
{
    return CardSearchTextTable::searchText(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[5]);
}

// The prepared texts' slot in a batch.
constexpr const char *searchTextSlot = "cardSearchText";

std::optional<QByteArrayView> searchTextInput(const std::optional<QByteArray> &bytes)
{
    return bytes ? std::optional<QByteArrayView>(*bytes) : std::nullopt;
}

// The function's arguments for the card row `row`, whose note document is `noteDocument`.
std::vector<std::string> searchTextInputsOf(const std::string &row, const std::string &noteDocument)
{
    return {noteDocument,
            row + ".\"documentData\"",
            row + ".\"frontData\"",
            row + ".\"backData\"",
            row + ".\"directionRaw\"",
            row + ".\"tagsData\""};
}

// The text of the card row `row`, whose note document is `noteDocument`.
std::string searchTextOf(const std::string &row, const std::string &noteDocument)
{
    std::string call = searchTextFunction + "(";
    bool first = true;
    for (const std::string &input : searchTextInputsOf(row, noteDocument)) {
        call += (first ? "" : ", ") + input;
        first = false;
    }
    return call + ")";
}

std::string noteDocumentOf(const std::string &row)
{
    return "(SELECT n.\"documentData\" FROM " + searchTextNotes + " n WHERE n.\"_pk\" = " + row + ".\"note\")";
}

// The row of a card whose text is still to be derived: a trigger calls no function of the app's, so
// that any SQLite writer may change card rows, and leaves the text to the refresh (NULL).
std::string searchTextInsert(const std::string &row)
{
    return "INSERT INTO " + searchTextTable + " (scopeId, deckId, \"order\", cardPk, id, typeRaw, searchText) SELECT "
           + row + ".\"scopeId\", " + row + ".\"deckId\", " + row + ".\"order\", " + row + ".\"_pk\", " + row
           + ".\"id\", " + row + ".\"typeRaw\", NULL WHERE " + row + ".\"scopeId\" IS NOT NULL AND " + row
           + ".\"deckId\" IS NOT NULL;";
}

std::string searchTextRemove(const std::string &row)
{
    return "DELETE FROM " + searchTextTable + " WHERE scopeId = " + row + ".\"scopeId\" AND deckId = " + row
           + ".\"deckId\" AND \"order\" = " + row + ".\"order\" AND cardPk = " + row + ".\"_pk\";";
}

// The card columns the row's key and copied values come from, and those its text comes from.
const std::vector<const char *> searchTextKeyColumns = {"_pk", "scopeId", "deckId", "order", "id", "typeRaw"};
const std::vector<const char *> searchTextContentColumns = {"frontData", "backData", "note",
                                                            "documentData", "tagsData", "directionRaw"};

std::string searchTextChanged(const std::vector<const char *> &columns)
{
    std::string changed;
    for (const char *column : columns)
        changed += std::string(changed.empty() ? "" : " OR ") + "OLD.\"" + column + "\" IS NOT NEW.\"" + column + "\"";
    return "(" + changed + ")";
}

std::string searchTextColumnList(const std::vector<const char *> &columns)
{
    std::string list;
    for (const char *column : columns)
        list += std::string(list.empty() ? "" : ", ") + "\"" + column + "\"";
    return list;
}

// Both rows in a deck of a scope, so the card's row of texts is there before and after.
const std::string searchTextRowStays = "OLD.\"scopeId\" IS NOT NULL AND OLD.\"deckId\" IS NOT NULL AND NEW.\"scopeId\" "
                                       "IS NOT NULL AND NEW.\"deckId\" IS NOT NULL";

std::string searchTextRekey()
{
    return "UPDATE " + searchTextTable + " SET scopeId = NEW.\"scopeId\", deckId = NEW.\"deckId\", \"order\" = "
           "NEW.\"order\", cardPk = NEW.\"_pk\", id = NEW.\"id\", typeRaw = NEW.\"typeRaw\" WHERE scopeId = "
           "OLD.\"scopeId\" AND deckId = OLD.\"deckId\" AND \"order\" = OLD.\"order\" AND cardPk = OLD.\"_pk\";";
}

} // namespace

QByteArray CardSearchTextTable::searchText(const std::optional<QByteArray> &noteDocumentData,
                                           const std::optional<QByteArray> &documentData,
                                           const std::optional<QByteArray> &frontData,
                                           const std::optional<QByteArray> &backData,
                                           const std::optional<QByteArray> &directionRaw,
                                           const std::optional<QByteArray> &tagsData)
{
    // Read as the deck repository reads the card.
    const CardDirection cardDirection =
        readCardDirection(directionRaw ? std::optional(QString::fromUtf8(*directionRaw)) : std::nullopt);
    const CardContentDocument document = cardDocument(noteDocumentData, documentData, frontData.value_or(QByteArray()),
                                                      backData.value_or(QByteArray()), cardDirection);
    return searchText(document, readCardTags(tagsData));
}

QByteArray CardSearchTextTable::searchText(const CardContentDocument &document, const QList<CardTag> &tags)
{
    const UniversalSearchIndexedCard card = UniversalSearchIndexedCard::make(
        QUuid(), CardType::basic, document.front.previewText(), document.back.previewText(), tags);
    return QByteArray(card.searchText.data(), qsizetype(card.searchText.size()));
}

std::string CardSearchTextTable::currentSearchText(const std::string &row)
{
    return "coalesce(" + row + ".searchText, (SELECT " + searchTextOf("c", noteDocumentOf("c")) + " FROM "
           + searchTextCards + " c WHERE c.\"_pk\" = " + row + ".cardPk))";
}

namespace {

// The digest a prepared text carries: of the stored inputs it was worked out from, whichever way.
QByteArray searchTextInputsDigest(const std::optional<QByteArray> &noteDocumentData,
                                  const std::optional<QByteArray> &documentData,
                                  const std::optional<QByteArray> &frontData, const std::optional<QByteArray> &backData,
                                  const std::optional<QByteArray> &directionRaw,
                                  const std::optional<QByteArray> &tagsData)
{
    return store::derivedInputsDigest({searchTextInput(noteDocumentData), searchTextInput(documentData),
                                       searchTextInput(frontData), searchTextInput(backData),
                                       searchTextInput(directionRaw), searchTextInput(tagsData)});
}

} // namespace

store::PreparedDerivedValue CardSearchTextTable::prepared(const std::optional<QByteArray> &noteDocumentData,
                                                          const std::optional<QByteArray> &documentData,
                                                          const std::optional<QByteArray> &frontData,
                                                          const std::optional<QByteArray> &backData,
                                                          const std::optional<QByteArray> &directionRaw,
                                                          const std::optional<QByteArray> &tagsData)
{
    store::PreparedDerivedValue value;
    value.digest = searchTextInputsDigest(noteDocumentData, documentData, frontData, backData, directionRaw, tagsData);
    value.value = searchText(noteDocumentData, documentData, frontData, backData, directionRaw, tagsData);
    return value;
}

store::PreparedDerivedValue CardSearchTextTable::prepared(const CardContentDocument &document, const QList<CardTag> &tags,
                                                          const std::optional<QByteArray> &noteDocumentData,
                                                          const std::optional<QByteArray> &documentData,
                                                          const std::optional<QByteArray> &frontData,
                                                          const std::optional<QByteArray> &backData,
                                                          const std::optional<QByteArray> &directionRaw,
                                                          const std::optional<QByteArray> &tagsData)
{
    store::PreparedDerivedValue value;
    value.digest = searchTextInputsDigest(noteDocumentData, documentData, frontData, backData, directionRaw, tagsData);
    value.value = searchText(document, tags);
    return value;
}

void CardSearchTextTable::prepare(store::ModelContext &context, const std::vector<store::PreparedDerivedValue> &texts)
{
    store::prepareDerivedValues(context, searchTextSlot, texts);
}

store::DerivedTableDeclaration cardSearchTextTable()
{
    store::DerivedTableDeclaration table;
    table.name = QString::fromLatin1(CardSearchTextTable::name);
    table.createTable = "CREATE TABLE " + searchTextTable
                        + " (scopeId TEXT NOT NULL, deckId BLOB NOT NULL, \"order\" INTEGER NOT NULL, cardPk INTEGER "
                          "NOT NULL, id BLOB, typeRaw TEXT, searchText BLOB, later INTEGER, PRIMARY KEY (scopeId, "
                          "deckId, \"order\", cardPk)) WITHOUT ROWID; CREATE INDEX " + searchTextStaleIndex + " ON "
                        + searchTextTable + " (cardPk) WHERE searchText IS NULL AND later IS NULL; CREATE INDEX "
                        + searchTextLaterIndex + " ON " + searchTextTable + " (cardPk) WHERE later IS NOT NULL";
    const std::string filledCards = " FROM " + searchTextCards + " c LEFT JOIN " + searchTextNotes
                                    + " n ON n.\"_pk\" = c.\"note\" WHERE c.\"scopeId\" IS NOT NULL AND c.\"deckId\" IS NOT NULL";
    std::string inputs;
    for (const std::string &input : searchTextInputsOf("c", "n.\"documentData\""))
        inputs += ", " + input;
    // The texts are the fill's costly part, and every card's is its own: worked out on the pool's
    // threads from the very columns the fill reads, then taken by the card's row.
    table.precomputed = store::DerivedTableDeclaration::Precomputed{
        searchTextPrecomputed, "SELECT c.\"_pk\"" + inputs + filledCards + " ORDER BY c.\"_pk\"", &searchTextOfInputs};
    // On a file the open makes the rows alone, about a hundredth of the texts' cost, and leaves the
    // texts to the fill after it; the search derives a row's text meanwhile, as it does a stale one's.
    table.deferred = store::DerivedTableDeclaration::Deferred{
        {"INSERT INTO " + searchTextTable
         + " (scopeId, deckId, \"order\", cardPk, id, typeRaw, searchText, later) SELECT c.\"scopeId\", c.\"deckId\", "
           "c.\"order\", c.\"_pk\", c.\"id\", c.\"typeRaw\", NULL, 1 FROM " + searchTextCards
         + " c WHERE c.\"scopeId\" IS NOT NULL AND c.\"deckId\" IS NOT NULL"},
        "SELECT t.cardPk" + inputs + " FROM " + searchTextTable + " t JOIN " + searchTextCards
            + " c ON c.\"_pk\" = t.cardPk LEFT JOIN " + searchTextNotes
            + " n ON n.\"_pk\" = c.\"note\" WHERE t.later IS NOT NULL ORDER BY t.cardPk LIMIT ?1",
        "UPDATE " + searchTextTable + " SET searchText = ?2, later = NULL WHERE cardPk = ?1 AND later IS NOT NULL",
        &searchTextOfInputs};
    table.fill = {"INSERT INTO " + searchTextTable
                  + " (scopeId, deckId, \"order\", cardPk, id, typeRaw, searchText) SELECT c.\"scopeId\", c.\"deckId\", "
                    "c.\"order\", c.\"_pk\", c.\"id\", c.\"typeRaw\", coalesce("
                  + searchTextPrecomputed + "(c.\"_pk\"), " + searchTextOf("c", "n.\"documentData\"") + ")" + filledCards};
    const char *name = CardSearchTextTable::name;
    table.triggers = {
        store::derivedTableTrigger(name, "insert",
                                   store::derivedBatchWhen("AFTER INSERT ON " + searchTextCards, searchTextCardEntity, "NEW"),
                                   searchTextInsert("NEW")),
        // The text is derived again only when a column it comes from changed, or when the card comes
        // into or leaves a deck; a review leaves the row be, and a reorder or a move re-keys it.
        store::derivedTableTrigger(name, "update",
                                   store::derivedBatchWhen("AFTER UPDATE OF " + searchTextColumnList(searchTextKeyColumns)
                                                               + ", " + searchTextColumnList(searchTextContentColumns)
                                                               + " ON " + searchTextCards,
                                                           searchTextCardEntity, "NEW",
                                                           searchTextChanged(searchTextContentColumns) + " OR ("
                                                               + searchTextChanged(searchTextKeyColumns) + " AND NOT ("
                                                               + searchTextRowStays + "))"),
                                   searchTextRemove("OLD") + " " + searchTextInsert("NEW")),
        store::derivedTableTrigger(name, "move",
                                   store::derivedBatchWhen("AFTER UPDATE OF " + searchTextColumnList(searchTextKeyColumns)
                                                               + " ON " + searchTextCards,
                                                           searchTextCardEntity, "NEW",
                                                           searchTextChanged(searchTextKeyColumns) + " AND NOT "
                                                               + searchTextChanged(searchTextContentColumns) + " AND "
                                                               + searchTextRowStays),
                                   searchTextRekey()),
        store::derivedTableTrigger(name, "delete",
                                   store::derivedBatchWhen("AFTER DELETE ON " + searchTextCards, searchTextCardEntity, "OLD"),
                                   searchTextRemove("OLD")),
        // A card's sides are its note's document, so an edit of the text may write the note row alone;
        // its cards are found by the index on the card's note. A row left to the fill after the open
        // becomes the refresh's, so that a text worked out from the old document is not stored.
        store::derivedTableTrigger(
            name, "noteUpdate",
            "AFTER UPDATE OF \"documentData\" ON " + searchTextNotes
                + " WHEN OLD.\"documentData\" IS NOT NEW.\"documentData\"",
            "UPDATE " + searchTextTable + " SET searchText = NULL, later = NULL FROM "
                + searchTextCards + " c WHERE c.\"note\" = NEW.\"_pk\" AND " + searchTextTable
                + ".scopeId = c.\"scopeId\" AND " + searchTextTable + ".deckId = c.\"deckId\" AND " + searchTextTable
                + ".\"order\" = c.\"order\" AND " + searchTextTable + ".cardPk = c.\"_pk\";"),
    };
    // A note the batch changed is written through the live note trigger; its cards of the batch get
    // their texts from the note as it ends.
    table.batchTables = {QString::fromLatin1(searchTextCardEntity)};
    // Texts worked out ahead for the batch's cards stand in for deriving them here, while their inputs
    // are as they were prepared from.
    table.batchFill = {"INSERT INTO " + searchTextTable
                       + " (scopeId, deckId, \"order\", cardPk, id, typeRaw, searchText) SELECT c.\"scopeId\", "
                         "c.\"deckId\", c.\"order\", c.\"_pk\", c.\"id\", c.\"typeRaw\", "
                       + store::derivedPrepared(searchTextSlot, "c.\"_pk\"", searchTextInputsOf("c", "n.\"documentData\""),
                                                searchTextOf("c", "n.\"documentData\""))
                       + " FROM " + searchTextCards + " c LEFT JOIN " + searchTextNotes
                       + " n ON n.\"_pk\" = c.\"note\" WHERE c.\"scopeId\" IS NOT NULL AND c.\"deckId\" IS NOT NULL"
                         " AND c.\"_pk\" > " + store::derivedBatchMark(searchTextCardEntity)};
    table.functions = {{searchTextFunction, 6, &searchTextOfCard}};
    table.refresh = {"UPDATE " + searchTextTable + " SET searchText = " + searchTextOf("c", "n.\"documentData\"") + " FROM "
                     + searchTextCards + " c LEFT JOIN " + searchTextNotes + " n ON n.\"_pk\" = c.\"note\" WHERE "
                     + searchTextTable + ".searchText IS NULL AND " + searchTextTable + ".later IS NULL AND c.\"_pk\" = "
                     + searchTextTable + ".cardPk"};
    return table;
}

} // namespace tavrel::persistence
