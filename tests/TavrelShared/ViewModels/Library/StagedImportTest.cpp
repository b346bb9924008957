// A big confirmed import stored through the window's controller and the container's own apply, on a
// library on disk: the learner's ratings made all through it commit at once while the window's loop
// never stalls, nothing of it shows before its last save, and an import killed half-way leaves
// nothing to see and nothing at all once the library is opened again.

#include "App/AppContainer.h"
#include "InMemoryAppContainer.h"
#include "Interchange/ImportStaging.h"
#include "Interchange/InterchangeService.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryViewModelFixtures.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ModelContext.h"
#include "Repositories/LocalDeckRepository.h"
#include "Repositories/StoreWriteCommit.h"
#include "Stores/UserDefaults.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <stdexcept>

using namespace tavrel;

namespace {

// Ten decks of `cardsPerDeck` text cards in one folder.
QByteArray stagedImportArchive(int cardsPerDeck)
{
    Sha256Hasher hasher;
    const InterchangeFolder folder{QStringLiteral("f"), std::nullopt, QStringLiteral("History"), QStringLiteral("folder"),
                                   QStringLiteral("blue")};
    QList<InterchangeDeck> decks;
    for (int d = 0; d < 10; ++d) {
        QList<InterchangeCard> cards;
        cards.reserve(cardsPerDeck);
        for (int i = 0; i < cardsPerDeck; ++i) {
            InterchangeCard card;
            card.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            card.front.blocks = {InterchangeContentBlock::text(QStringLiteral("When did event %1.%2 happen?").arg(d).arg(i))};
            card.back.blocks = {InterchangeContentBlock::text(QStringLiteral("In the year %1").arg(1000 + i))};
            cards.append(std::move(card));
        }
        decks.append(InterchangeDeck{QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("f"),
                                     QStringLiteral("Era %1").arg(d), QString(), QStringLiteral("book"),
                                     QStringLiteral("blue"), std::move(cards)});
    }
    return NativeInterchangeSerializer(hasher).write({folder}, decks, {});
}

AppContainer::Environment stagedImportEnvironment(const QTemporaryDir &folder)
{
    AppContainer::Environment environment;
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] {
        return UserDefaults::open(path);
    };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    return environment;
}

QString writeStagedImportFile(const QTemporaryDir &folder, const QByteArray &archive)
{
    const QString path = folder.filePath(QStringLiteral("History.tavrelfolder"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(archive);
    return path;
}

// Rows of every library table, whatever scope they name, and those of staged imports.
struct StagedRowCounts {
    std::int64_t libraryRows = 0;
    std::int64_t stagedRows = 0;
};

StagedRowCounts stagedRowCounts(store::ModelContainer &container)
{
    store::ModelContext context = container.newContext();
    StagedRowCounts counts;
    for (const char *entity : {"PersistedFolder", "PersistedDeck", "PersistedFlashcard", "PersistedNote",
                               "PersistedContentOutboxEntry", "PersistedLearningOutboxEntry",
                               "PersistedSchedulerPolicyEventRecord"}) {
        const QString name = QString::fromLatin1(entity);
        counts.libraryRows += context.count(name);
        const auto rows = context.select("SELECT count(*) FROM \"" + std::string(entity) + "\" WHERE \"scopeId\" LIKE 'importing:%'",
                                         {}, {store::PropertyType::int64});
        counts.stagedRows += *rows.front().front().getIf<std::int64_t>();
    }
    return counts;
}

} // namespace

TEST(StagedImport, RatingsDuringABigImportCommitAtOnceAndTheWindowNeverStalls)
{
    constexpr int cardsPerDeck = 2'000;
    QTemporaryDir folder;
    AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                     std::nullopt, std::nullopt, nullptr, stagedImportEnvironment(folder));
    const Deck studied = deckTitled(QStringLiteral("Studied"));
    const Flashcard card = textCard(studied.id, QStringLiteral("Q"), QStringLiteral("A"));
    app.deckRepository()->createDeckWithCards(studied, {card});
    const QString path = writeStagedImportFile(folder, stagedImportArchive(cardsPerDeck));

    ASSERT_NE(app.pinnedScopeRunner(), nullptr);
    const auto controller = std::make_unique<InterchangeImportController>(
        app.makeInterchangeService(), ImportPreviewPreparer{},
        pinnedImportApplier(*app.pinnedScopeRunner(), app.applyImport()));
    controller->handleFileSelection({QUrl::fromLocalFile(path)});
    ASSERT_TRUE(controller->session());

    // The loop's longest turn, and a rating every 20 ms from the first progress to the summary.
    QElapsedTimer clock;
    clock.start();
    controller->confirmImport();
    qint64 lastTurn = clock.elapsed();
    qint64 longestTurn = lastTurn;
    std::vector<qint64> ratingTimes;
    qint64 nextRating = 0;
    int ratings = 0;
    int ratingsWhileHidden = 0;
    bool importShowedEarly = false;
    QDeadlineTimer patience(240'000);
    while (!controller->hasSummary() && !controller->errorMessage() && !patience.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        longestTurn = std::max(longestTurn, now - lastTurn);
        if (now >= nextRating && controller->isImporting() && !controller->hasSummary()) {
            ReviewState state;
            state.repetitions = ++ratings;
            state.intervalDays = 1;
            state.lastReviewedAt = app.now();
            state.dueDate = app.now().addDays(1);
            QElapsedTimer rating;
            rating.start();
            app.deckRepository()->saveReviewState(state, card.id, studied.id);
            ratingTimes.push_back(rating.elapsed());
            // Until its last save, the library shows nothing of the import.
            const double progress = controller->importProgress();
            if (progress < 0.85 && !controller->hasSummary()) {
                ++ratingsWhileHidden;
                importShowedEarly = importShowedEarly || app.deckRepository()->fetchDecks().size() != 1;
            }
            nextRating = clock.elapsed() + 20;
        }
        lastTurn = clock.elapsed();
    }
    ASSERT_TRUE(controller->hasSummary()) << controller->errorMessage().value_or(QStringLiteral("timed out")).toStdString();
    EXPECT_EQ(controller->summary()->cardCount, 10 * cardsPerDeck);
    EXPECT_GT(ratingsWhileHidden, 5);
    EXPECT_FALSE(importShowedEarly);
    // A rating waits at most for one short step of the import. On a loaded host a few saves stall
    // (the disk, the scheduler): those may take longer, never the seconds of one save of it all.
    std::sort(ratingTimes.begin(), ratingTimes.end());
    ASSERT_FALSE(ratingTimes.empty());
    EXPECT_LT(ratingTimes[ratingTimes.size() * 95 / 100], 100) << ratings << " ratings";
    EXPECT_LT(ratingTimes.back(), 1'000);
    // The loop's own turns, the ratings apart.
    EXPECT_LT(longestTurn, 100);

    // Every rating was stored, and the import shows whole, after the deck that was there.
    const auto stored = app.deckRepository()->fetchDeck(studied.id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->cards.size(), 1);
    EXPECT_EQ(stored->cards.front().reviewState.repetitions, ratings);
    const QList<Deck> decks = app.deckRepository()->fetchDecks();
    EXPECT_EQ(decks.size(), 11);
    qsizetype importedCards = 0;
    for (const Deck &deck : decks)
        importedCards += deck.id == studied.id ? 0 : deck.cards.size();
    EXPECT_EQ(importedCards, 10 * cardsPerDeck);
    EXPECT_EQ(stagedRowCounts(*app.persistence()->container()).stagedRows, 0);
}

// The importer that the test kills: a forked copy of the test process that opens the library, applies
// the import through the container's own apply and, once a few steps are saved, tells the parent and
// waits to be killed.
pid_t startKilledStagedImport(const QString &folderPath, const QString &archivePath, int toldFd)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    try {
        QTemporaryDir unused;
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = folderPath + QStringLiteral("/defaults.json")] {
            return UserDefaults::open(path);
        };
        environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
        AppContainer app(folderPath + QStringLiteral("/Tavrel.store"), folderPath + QStringLiteral("/Media"),
                         std::nullopt, std::nullopt, nullptr, environment);
        const ImportSession session = app.makeInterchangeService()->importFile(archivePath);
        store::ModelContext context = app.persistence()->container()->newContext();
        const CancellationToken token;
        QThreadPool pool;
        PinnedScope scope{context, app.persistence()->scopeProvider(), token, app.persistence()->container(), pool};
        int asked = 0;
        ImportApplyObserver observer;
        observer.isCancelled = [&] {
            // Asked once a card: by the 1,600th, three steps of cards are saved.
            if (++asked == 1'600) {
                const char told = 's';
                (void)::write(toldFd, &told, 1);
                for (;;)
                    ::pause();
            }
            return false;
        };
        (void)app.applyImport()(scope, session, observer);
    } catch (...) {
        _exit(1);
    }
    _exit(2);
}

TEST(StagedImport, AnImportKilledBetweenItsStepsLeavesNothingVisibleAndTheNextOpenRemovesIt)
{
    QTemporaryDir folder;
    const QString archive = writeStagedImportFile(folder, stagedImportArchive(200));
    {
        // The library exists, with one deck of its own, before the import starts.
        AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                         std::nullopt, std::nullopt, nullptr, stagedImportEnvironment(folder));
        const Deck own = deckTitled(QStringLiteral("Own"));
        app.deckRepository()->createDeckWithCards(own, {textCard(own.id, QStringLiteral("Q"), QStringLiteral("A"))});
    }
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = startKilledStagedImport(folder.path(), archive, told[1]);
    ASSERT_GT(child, 0);
    char byte = 0;
    const ssize_t read = ::read(told[0], &byte, 1);
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(told[0]);
    ::close(told[1]);
    ASSERT_EQ(read, 1) << "the importer ended before its steps, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status));

    {
        // What the killed import saved is there, out of sight: the library reads as it was.
        PersistenceController persistence(false, folder.filePath(QStringLiteral("Tavrel.store")), std::nullopt);
        const StagedRowCounts counts = stagedRowCounts(*persistence.container());
        EXPECT_GE(counts.stagedRows, 1'500);
        const auto library = LocalDeckRepository::readOnly(*persistence.container(),
                                                           persistence.scopeProvider().selectedScopeId());
        const QList<Deck> decks = library->fetchDecks();
        ASSERT_EQ(decks.size(), 1);
        EXPECT_EQ(decks.front().title, QStringLiteral("Own"));
        EXPECT_TRUE(library->folderSummaries().isEmpty());
    }
    // The next open of the application removes it all.
    AppContainer reopened(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                          std::nullopt, std::nullopt, nullptr, stagedImportEnvironment(folder));
    const StagedRowCounts after = stagedRowCounts(*reopened.persistence()->container());
    EXPECT_EQ(after.stagedRows, 0);
    EXPECT_EQ(reopened.deckRepository()->fetchDecks().size(), 1);
}

// A step that cannot be saved ends the import with its error: the steps saved before it go again, so
// nothing of the import stays, shown or not.
TEST(StagedImport, AStepThatFailsLeavesNothingOfTheImport)
{
    QTemporaryDir folder;
    AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                     std::nullopt, std::nullopt, nullptr, stagedImportEnvironment(folder));
    const Deck own = deckTitled(QStringLiteral("Own"));
    app.deckRepository()->createDeckWithCards(own, {textCard(own.id, QStringLiteral("Q"), QStringLiteral("A"))});
    const StagedRowCounts before = stagedRowCounts(*app.persistence()->container());
    const ImportSession session = app.makeInterchangeService()->importFile(stagedImportArchive(300), QStringLiteral("tavrelfolder"));

    for (const int failingSave : {1, 2, 5}) {
        SCOPED_TRACE(failingSave);
        store::ModelContext context = app.persistence()->container()->newContext();
        const QString library = app.persistence()->scopeProvider().selectedScopeId();
        int saves = 0;
        std::unique_ptr<StoredContentOutbox> outbox;
        StoredImportStaging staging(context, library, [&](const persistence::SelectedScope &scope) {
            outbox = std::make_unique<StoredContentOutbox>(context, scope, [&app] { return app.now(); });
            LocalDeckRepository::Collaborators with;
            with.outbox = outbox.get();
            with.commitFaultInjector = [&](S3DomainCommitFaultPoint point) {
                if (point == S3DomainCommitFaultPoint::beforeSave && ++saves == failingSave)
                    throw std::runtime_error("disk full");
            };
            return std::make_shared<LocalDeckRepository>(context, scope, with);
        });
        const auto service = app.makeInterchangeService(std::make_shared<LocalDeckRepository>(
            context, app.persistence()->scopeProvider()));
        EXPECT_THROW((void)service->applyImport(session, {}, staging), std::runtime_error);
        EXPECT_EQ(saves, failingSave);
        const StagedRowCounts after = stagedRowCounts(*app.persistence()->container());
        EXPECT_EQ(after.stagedRows, 0);
        EXPECT_EQ(after.libraryRows, before.libraryRows);
    }
    ASSERT_EQ(app.deckRepository()->fetchDecks().size(), 1);
}
