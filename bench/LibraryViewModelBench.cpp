// The library view models at scale, each beside the plain work underneath in the same run: the tree's
// reload over the stored repository at 1,000 decks and 100,000 cards (an equal reload publishes
// nothing) against the repository's snapshot read alone; the card grid's filter per keystroke over
// 10,000 cards against a bare substring scan of prepared texts; and a 500-card bulk delete through the
// grid against the same deletes through the use case, both also forgetting the cards' note origins as
// the application's grid does.

#include "LibraryViewModelFixtures.h"
#include "StoredDeckRepositoryFixture.h"
#include "Library/InMemoryDeckRepository.h"
#include "Stores/LocalStudyNoteCardOriginStore.h"
#include "ViewModels/Library/CardsGridViewModel.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "BenchScale.h"

#include <QObject>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrel;
using namespace tavrel::library_fixtures;

namespace {

QDateTime libraryBenchNow()
{
    return QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
}

// A non-owning handle on a repository the fixture keeps.
std::shared_ptr<DeckRepository> libraryBenchHandle(DeckRepository &repository)
{
    return std::shared_ptr<DeckRepository>(std::shared_ptr<void>(), &repository);
}

// 1,000 decks (100 folders) and 100,000 cards in a stored library, filled once.
tavrel::testing::StoredDeckRepositoryFixture &libraryBenchStore()
{
    static tavrel::testing::StoredDeckRepositoryFixture *fixture = [] {
        auto *made = new tavrel::testing::StoredDeckRepositoryFixture(libraryBenchNow);
        made->rebuild(false);
        QList<QUuid> folderIDs;
        for (int f = 0; f < 100; ++f) {
            const Folder folder = folderNamed(QStringLiteral("Folder %1").arg(f));
            made->repository->createFolder(folder);
            folderIDs.append(folder.id);
        }
        for (int d = 0; d < tavrel::bench::benchSize(1'000, 10); ++d) {
            const Deck deck = deckTitled(QStringLiteral("Deck %1").arg(d),
                                         d % 5 == 0 ? std::nullopt : std::optional(folderIDs[d % 100]));
            QList<Flashcard> cards;
            for (int c = 0; c < 100; ++c)
                cards.append(textCard(deck.id, QStringLiteral("Question %1").arg(c), QStringLiteral("Answer %1").arg(c)));
            made->repository->createDeckWithCards(deck, cards);
        }
        made->rebuild(true);
        return made;
    }();
    return *fixture;
}

void BM_FoldersReload_1kDecks100kCards(benchmark::State &state)
{
    auto &store = libraryBenchStore();
    FoldersViewModel tree(FoldersViewModel::UseCases::over(libraryBenchHandle(*store.repository), libraryBenchNow),
                          false);
    int published = 0;
    QObject::connect(&tree, &FoldersViewModel::snapshotChanged, [&] { ++published; });
    for (auto _ : state)
        tree.reload();
    state.counters["published"] = published; // an equal reload publishes nothing
}
BENCHMARK(BM_FoldersReload_1kDecks100kCards)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

void BM_FoldersReload_RepositoryReadOnly(benchmark::State &state)
{
    auto &store = libraryBenchStore();
    qsizetype decks = 0;
    for (auto _ : state) {
        const FolderLibrarySnapshot snapshot = store.repository->folderLibrarySnapshot(false);
        decks = snapshot.unfiledDecks.size();
        for (const Folder &folder : snapshot.folders)
            decks += folder.decks.size();
        benchmark::DoNotOptimize(decks);
    }
    state.counters["decks"] = static_cast<double>(decks); // the whole library is read
}
BENCHMARK(BM_FoldersReload_RepositoryReadOnly)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

// One deck of 10,000 cards with two tags each, in the twin.
struct GridBenchDeck {
    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>(libraryBenchNow);
    Deck deck = deckTitled(QStringLiteral("Vocabulary"));

    GridBenchDeck()
    {
        QList<Flashcard> cards;
        for (int c = 0; c < tavrel::bench::benchSize(10'000); ++c) {
            cards.append(textCard(deck.id, QStringLiteral("Word number %1 in the list").arg(c),
                                  QStringLiteral("Meaning of word %1, with an example sentence").arg(c),
                                  c % 2 ? CardType::basic : CardType::typedAnswer,
                                  {CardTag::make(QUuid::createUuid(), QStringLiteral("Chapter %1").arg(c % 40)),
                                   CardTag::make(QUuid::createUuid(), QStringLiteral("Vocabulary"))}));
        }
        repository->createDeckWithCards(deck, cards);
    }
};

const QStringList &gridBenchKeystrokes()
{
    static const QStringList queries{QStringLiteral("e"), QStringLiteral("ex"), QStringLiteral("exa"),
                                     QStringLiteral("exam"), QStringLiteral("example 99"), QStringLiteral("word 12")};
    return queries;
}

void BM_CardsGridFilterPerKeystroke_10kCards(benchmark::State &state)
{
    GridBenchDeck bench;
    CardsGridViewModel grid(bench.deck.id, std::nullopt, LoadDeckDetailUseCase(bench.repository));
    qsizetype i = 0;
    for (auto _ : state) {
        grid.setSearchText(gridBenchKeystrokes()[i++ % gridBenchKeystrokes().size()]);
        benchmark::DoNotOptimize(grid.filteredCards());
    }
}
BENCHMARK(BM_CardsGridFilterPerKeystroke_10kCards)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

// The substring test alone over texts made once, the floor under any per-keystroke search.
void BM_CardsGridFilter_PreparedTextScan(benchmark::State &state)
{
    GridBenchDeck bench;
    QStringList texts;
    const std::optional<Deck> deck = bench.repository->fetchDeck(bench.deck.id);
    for (const Flashcard &card : deck->cards)
        texts.append(CardsGridViewModel::searchableText(card));
    qsizetype i = 0;
    for (auto _ : state) {
        const QString &query = gridBenchKeystrokes()[i++ % gridBenchKeystrokes().size()];
        qsizetype found = 0;
        for (const QString &text : std::as_const(texts))
            found += text.contains(query);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CardsGridFilter_PreparedTextScan)->Unit(benchmark::kMillisecond)->MinTime(tavrel::bench::benchMinTime(1.0));

// The stored library with its note-origin store on the same context and outbox, as the application
// wires them.
struct BulkBenchStore {
    tavrel::testing::StoredDeckRepositoryFixture store{libraryBenchNow};
    std::shared_ptr<LocalStudyNoteCardOriginStore> origins = [this] {
        LocalStudyNoteCardOriginStore::Collaborators with;
        with.outbox = store.outbox.get();
        return std::make_shared<LocalStudyNoteCardOriginStore>(store.context, store.scope, std::move(with));
    }();
    std::shared_ptr<DeckRepository> repository = libraryBenchHandle(*store.repository);

    [[nodiscard]] DeleteFlashcardUseCase deleteUseCase() const { return DeleteFlashcardUseCase(repository, origins); }
};

// A deck of 500 cards in the stored library, made afresh outside the timing; every other card was made
// from a note and has an origin to forget.
Deck bulkBenchDeck(BulkBenchStore &bench, QList<QUuid> &cardIDs)
{
    const Deck deck = deckTitled(QStringLiteral("Bulk %1").arg(QUuid::createUuid().toString()));
    QList<Flashcard> cards;
    QList<StudyNoteCardOrigin> origins;
    const QUuid noteID = QUuid::createUuid();
    cardIDs.clear();
    for (int c = 0; c < tavrel::bench::benchSize(500, 2); ++c) {
        cards.append(textCard(deck.id, QStringLiteral("Q %1").arg(c), QStringLiteral("A %1").arg(c)));
        cardIDs.append(cards.constLast().id);
        if (c % 2 == 0)
            origins.append(StudyNoteCardOrigin{cardIDs.constLast(), noteID, std::nullopt, libraryBenchNow()});
    }
    bench.store.repository->createDeckWithCards(deck, cards);
    bench.origins->recordOrigins(origins);
    return deck;
}

void BM_CardsGridBulkDelete_500Cards(benchmark::State &state)
{
    BulkBenchStore bench;
    QList<QUuid> cardIDs;
    for (auto _ : state) {
        state.PauseTiming();
        const Deck deck = bulkBenchDeck(bench, cardIDs);
        CardsGridViewModel grid(deck.id, std::nullopt, LoadDeckDetailUseCase(bench.repository), {},
                                UpdateFlashcardUseCase(bench.repository), bench.deleteUseCase());
        for (const QUuid &id : std::as_const(cardIDs))
            grid.toggleCardSelection(id);
        state.ResumeTiming();
        grid.deleteSelection();
        benchmark::DoNotOptimize(grid.operationMessage());
    }
}
BENCHMARK(BM_CardsGridBulkDelete_500Cards)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

void BM_CardsGridBulkDelete_UseCaseOnly(benchmark::State &state)
{
    BulkBenchStore bench;
    const DeleteFlashcardUseCase deleteCard = bench.deleteUseCase();
    QList<QUuid> cardIDs;
    for (auto _ : state) {
        state.PauseTiming();
        (void)bulkBenchDeck(bench, cardIDs);
        state.ResumeTiming();
        for (const QUuid &id : std::as_const(cardIDs))
            deleteCard.execute(id);
    }
}
BENCHMARK(BM_CardsGridBulkDelete_UseCaseOnly)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(3));

} // namespace
