#pragma once

// The texts the universal search matches for one deck's cards, in the deck's card order, read from
// the card search text table: no card is loaded and no content decoded.

#include "Search/UniversalSearchCardIndex.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavrel::store {
class ModelContext;
}

namespace tavrel {

// None when the store cannot be read (a store opened without its derived tables).
[[nodiscard]] std::optional<std::vector<UniversalSearchIndexedCard>>
readSearchCardTexts(store::ModelContext &context, const QString &scope, const QUuid &deckID);

} // namespace tavrel
