#pragma once

// Plain deck rows for large fixtures that fill a store directly (benchmarks): "Deck N" at position
// N, fresh ids, no folder.

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/ScopedKeys.h"

#include <QUuid>

#include <vector>

namespace tavrel::persistence::testing {

// Inserts `count` decks of `scope` into the context; no save.
inline std::vector<PersistedDeck> insertPlainDecks(store::ModelContext &context, const QString &scope, int count)
{
    const auto schema = context.schema();
    std::vector<PersistedDeck> decks;
    decks.reserve(std::size_t(count));
    for (int d = 0; d < count; ++d) {
        auto deck = PersistedDeck::create(schema);
        const QUuid id = QUuid::createUuid();
        deck.setScopedKey(ScopedKeys::scopedKey(scope, id));
        deck.setScopeId(scope);
        deck.setId(id);
        deck.setOrder(d);
        deck.setTitle(QStringLiteral("Deck %1").arg(d));
        deck.setSubtitle(QString());
        deck.setSymbolName(QStringLiteral("deck"));
        deck.setAccentRaw(QStringLiteral("blue"));
        context.insert(deck.record());
        decks.push_back(deck);
    }
    return decks;
}

} // namespace tavrel::persistence::testing
