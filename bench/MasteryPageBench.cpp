// One page of the mastery card list as the sheet reads it on the main thread (goal under 16 ms): the
// last 60 of 100,000 stored mastered cards, after the cursor of the 99,940th, beside the first page,
// through the container's progress store over a library on file.
#include "App/AppContainer.h"
#include "Library/DeckRepository.h"
#include "Progress/ProgressRepository.h"

#include "InMemoryAppContainer.h"
// The container owns its migrator, whose type this completes.
#include "LibraryLocation/LegacyLibraryImport.h"
#include "Stores/UserDefaults.h"
#include "BenchScale.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

const int masteryBenchCards = tavrel::bench::benchSize(100'000);
constexpr int masteryBenchPage = 60;

// 100 decks of 1,000 mastered cards (intervals of 21 days and more, due over the next year), written
// once per process.
class MasteryBenchLibrary {
public:
    MasteryBenchLibrary()
    {
        const std::unique_ptr<AppContainer> app = open();
        QList<Deck> decks;
        QList<Flashcard> cards;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int d = 0; d < masteryBenchCards / 1000; ++d) {
            Deck deck;
            deck.id = QUuid::createUuid();
            deck.title = QStringLiteral("Deck %1").arg(d);
            deck.symbolName = QStringLiteral("book.fill");
            decks.append(deck);
            for (int c = 0; c < 1000; ++c) {
                const int n = d * 1000 + c;
                cards.append(Flashcard::make(
                    QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                    CardType::basic,
                    CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Question %1").arg(n)),
                                                         CardSide::withText(QStringLiteral("Answer %1").arg(n))),
                    {}, ReviewState::make(5, 21 + n % 300, 2.5, 0, now.addDays(-30), now.addSecs(qint64(n) * 300))));
            }
        }
        app->deckRepository()->createContent({}, decks, cards);
    }

    [[nodiscard]] std::unique_ptr<AppContainer> open() const
    {
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = m_folder.filePath(QStringLiteral("defaults.json"))] {
            return UserDefaults::open(path);
        };
        environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
        return std::make_unique<AppContainer>(m_folder.filePath(QStringLiteral("Tavrel.store")),
                                              m_folder.filePath(QStringLiteral("Media")), std::nullopt, std::nullopt,
                                              nullptr, std::move(environment));
    }

private:
    QTemporaryDir m_folder;
};

const MasteryBenchLibrary &masteryBenchLibrary()
{
    static const MasteryBenchLibrary library;
    return library;
}

// The page after the first `offset` cards, asked for as the sheet asks: after the cursor of the last
// row loaded (here found by one read of all the rows before it).
void measureMasteryPage(benchmark::State &state, qsizetype offset)
{
    const std::unique_ptr<AppContainer> app = masteryBenchLibrary().open();
    const std::shared_ptr<ProgressRepository> progress = app->progressRepository();
    const std::optional<MasteryListCursor> after =
        offset > 0 ? progress->masteryList(MasteryLevel::mastered, offset, std::nullopt).last : std::nullopt;
    if (progress->masteryList(MasteryLevel::mastered, masteryBenchPage, after).entries.size() != masteryBenchPage)
        state.SkipWithError("short page");
    for (auto _ : state)
        benchmark::DoNotOptimize(progress->masteryList(MasteryLevel::mastered, masteryBenchPage, after));
}

void BM_MasteryPage_First_100kMastered(benchmark::State &state) { measureMasteryPage(state, 0); }
void BM_MasteryPage_AtOffset99940_100kMastered(benchmark::State &state)
{
    measureMasteryPage(state, masteryBenchCards - masteryBenchPage);
}

} // namespace

BENCHMARK(BM_MasteryPage_First_100kMastered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasteryPage_AtOffset99940_100kMastered)->Unit(benchmark::kMillisecond);
