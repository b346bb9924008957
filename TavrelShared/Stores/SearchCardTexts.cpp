/*
 * Runs one SQL query over the card search text table for a scope and a deck and turns each row
 * into an index entry of identifier, card type and text. The rows are handled one at a time in the
 * query's own order, so the entries need no sorting afterwards. A store error at any row drops the
 * entries gathered so far and gives none, while a deck without rows gives an empty list.
 */
#include "Stores/SearchCardTexts.h"

#include "ObjectStore/ModelContext.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/LibraryRowMapping.h"

#include <string>

namespace tavrel {

using namespace persistence;
using store::Value;

namespace {

// In the order the deck's loaded cards come: by position, then by row.
const std::string &searchTextsSql()
{
    static const std::string sql = "SELECT t.id, t.typeRaw, " + CardSearchTextTable::currentSearchText("t")
                                   + " FROM \"" + CardSearchTextTable::name
                                   + "\" t WHERE t.scopeId = ?1 AND t.deckId = ?2 ORDER BY t.\"order\", t.cardPk";
    return sql;
}

} // namespace

std::optional<std::vector<UniversalSearchIndexedCard>> readSearchCardTexts(store::ModelContext &context,
                                                                          const QString &scope, const QUuid &deckID)
{
    std::vector<UniversalSearchIndexedCard> cards;
    // A library holds few card types: a type is read once per run of equal stored bytes, not per card.
    QByteArray previousTypeText;
    CardType previousType = CardType::basic;
    // Needed beside the bytes: an empty type text in the first row equals the still empty
    // previousTypeText and would otherwise pass for already read.
    bool typeRead = false;
    const auto readRow = [&](const store::SelectedRow &row) {
        const QByteArrayView typeText = row.bytes(1);
        if (!typeRead || typeText != previousTypeText) {
            previousTypeText = typeText.toByteArray();
            previousType = readCardType(row.text(1).value_or(QString()));
            typeRead = true;
        }
        const QByteArrayView text = row.bytes(2);
        // A row whose identifier cannot be read stays in the list under the nil identifier.
        cards.push_back(UniversalSearchIndexedCard{row.uuid(0).value_or(QUuid()), previousType,
                                                   std::string(text.data(), static_cast<std::size_t>(text.size()))});
    };
    try {
        context.selectEach(searchTextsSql(), {Value(scope), Value(deckID)}, 3, readRow);
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
    return cards;
}

} // namespace tavrel
