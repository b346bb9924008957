// The deck page's recompute per keystroke on a 10,000-card deck (the rows and the shown card, read as
// the page's list binding reads them), beside a plain loop over the same cards that lower-cases each
// card's front and back and looks for the typed text. Goal: a keystroke well under one 16 ms frame.

#include "Deck/DeckPageModel.h"
#include "LibraryViewModelFixtures.h"
#include "Library/InMemoryDeckRepository.h"
#include "Foundation/UnicodeText.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "../BenchScale.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrel;
using namespace tavrel::library_fixtures;

namespace {

// A fixed clock, handed to the use cases and the page and also used to date the reviews, so which
// cards count as due does not depend on the day the benchmark runs.
QDateTime deckPageBenchNow()
{
    return QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
}

struct DeckPageBenchLibrary {
    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>();
    Deck deck = deckTitled(QStringLiteral("Large"));
    std::unique_ptr<FoldersViewModel> folders;

    DeckPageBenchLibrary()
    {
        const QDateTime now = deckPageBenchNow();
        const CardTag exam = CardTag::make(QUuid::createUuid(), QStringLiteral("exam"));
        QList<Flashcard> cards;
        cards.reserve(tavrel::bench::benchSize(10'000));
        for (int i = 0; i < tavrel::bench::benchSize(10'000); ++i) {
            Flashcard card = textCard(deck.id, QStringLiteral("Question %1 about cells").arg(i),
                                      QStringLiteral("Answer %1 with some detail").arg(i), CardType::basic,
                                      i % 5 == 0 ? QList<CardTag>{exam} : QList<CardTag>{});
            // One card in three gets a review state, its last date running from three days before
            // the fixed now to three days after. Card 1 lands at 1 % 7 - 3 = -2 days, card 10
            // exactly on now, card 13 at +3. As 3 and 7 share no factor, all seven offsets occur.
            if (i % 3 == 1)
                card.reviewState = ReviewState::make(2, 3, 2.3, i % 2, now.addDays(-4), now.addDays(i % 7 - 3));
            cards.append(card);
        }
        repository->createDeckWithCards(deck, cards);
        folders = std::make_unique<FoldersViewModel>(FoldersViewModel::UseCases::over(repository, deckPageBenchNow),
                                                     false);
    }
};

DeckPageBenchLibrary &deckPageBenchLibrary()
{
    // Built on the first call and never deleted, so both benchmarks, and repeated calls of either,
    // share one deck. Callers fetch it before their timed loop, which keeps the building out of
    // the measurement.
    static DeckPageBenchLibrary *library = new DeckPageBenchLibrary();
    return *library;
}

// What a user types into the search field, one keystroke at a time, then clears.
QStringList deckPageBenchKeystrokes()
{
    // Kept in lower case because the plain loop compares it as it stands with lower-cased card
    // text.
    const QString typed = QStringLiteral("question 12");
    QStringList texts;
    for (qsizetype length = 1; length <= typed.size(); ++length)
        texts.append(typed.left(length));
    texts.append(QString());
    return texts;
}

void BM_DeckPageModelKeystroke(benchmark::State &state)
{
    DeckPageBenchLibrary &library = deckPageBenchLibrary();
    // One page serves the whole run, and its filters are toggled before timing, so an iteration
    // covers a single text change and the read after it.
    DeckPageModel page(library.folders.get(), library.deck.id, deckPageBenchNow);
    page.toggleFilter(ReviewFilter::new_);
    page.toggleFilter(ReviewFilter::due);
    const QStringList keystrokes = deckPageBenchKeystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        page.setSearchText(keystrokes[next]);
        // The index wraps, so the reported time averages over short and long queries.
        next = (next + 1) % keystrokes.size();
        benchmark::DoNotOptimize(page.property("filteredCards"));
    }
}
BENCHMARK(BM_DeckPageModelKeystroke)->Unit(benchmark::kMillisecond);

void BM_DeckPagePlainCardLoop(benchmark::State &state)
{
    const DeckPageBenchLibrary &library = deckPageBenchLibrary();
    // Fetched once, outside the timing: the loop below measures only the scan.
    const QList<Flashcard> cards = library.repository->fetchDeck(library.deck.id)->cards;
    const QStringList keystrokes = deckPageBenchKeystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        const QString query = keystrokes[next];
        next = (next + 1) % keystrokes.size();
        QList<Flashcard> found;
        for (const Flashcard &card : cards) {
            // The space keeps a query from matching across the end of the front and the start of
            // the back.
            const QString text = lowercasedText(card.document.front.previewText() + QLatin1Char(' ')
                                                + card.document.back.previewText());
            // With all 10,000 cards, "question 1" finds 1,111 of them and "question 12" finds 111:
            // card 12, 120 to 129 and 1200 to 1299.
            if (text.contains(query))
                found.append(card);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_DeckPagePlainCardLoop)->Unit(benchmark::kMillisecond);

} // namespace
