#pragma once

// A library written by the 2.0.0 build, before data scopes: decks, cards with two small sides each
// linked to their deck, a review state per card, `eventsPerCard` review events a card as that version
// wrote them, and a daily goal. For the tests and benchmarks of the first open of an earlier store.

#include "LegacyJournalFixtures.h"
#include "ObjectStore/Migration.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "ScopeStampingFixtures.h"

#include <QTimeZone>

#include <vector>

namespace tavrel::earlier_library_fixture {

inline store::Record earlierLibraryRow(store::ModelContext &context, QStringView entity, std::int64_t seed)
{
    store::Record row = store::Record::create(context.schema(), entity);
    persistence::testing::fillRequiredAttributes(row, seed);
    return row;
}

inline void writeEarlierLibrary(const QString &path, int cards, int eventsPerCard, int decks = 100)
{
    store::createStoreAtVersion(path, persistence::schemaOf(persistence::SchemaVersionName::v2),
                                [=](store::ModelContext &context) {
        std::int64_t seed = 0;
        std::vector<store::Record> deckRows;
        for (int i = 0; i < decks; ++i) {
            store::Record deck = earlierLibraryRow(context, u"PersistedDeck", ++seed);
            context.insert(deck);
            deckRows.push_back(deck);
        }
        const QByteArray side = QByteArray(R"({"blocks":[{"kind":"text","text":"A question of ordinary length"}]})");
        for (int i = 0; i < cards; ++i) {
            const store::Record &deck = deckRows[std::size_t(i % decks)];
            store::Record card = earlierLibraryRow(context, u"PersistedFlashcard", ++seed);
            card.set(u"deckId", *deck.get<QUuid>(u"id"));
            card.set(u"frontData", side);
            card.set(u"backData", side);
            context.insert(card);
            card.setToOne(u"deck", deck);
            store::Record state = earlierLibraryRow(context, u"PersistedReviewState", ++seed);
            context.insert(state);
            state.setToOne(u"card", card);
        }
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, QTimeZone::utc());
        for (int i = 0; i < cards * eventsPerCard; ++i) {
            store::Record event = earlierLibraryRow(context, u"PersistedReviewEventRecord", ++seed);
            legacy_journal_fixtures::fillEarlierReviewEvent(event, first.addSecs(i));
            context.insert(event);
        }
        context.insert(earlierLibraryRow(context, u"PersistedDailyGoal", ++seed));
    });
}

} // namespace tavrel::earlier_library_fixture
