// An import written beside the learner on a library stored on disk, its repository on a connection
// of its own as the app's import runs: between its saves the learner's writes on the main
// connection take the store's lock without waiting; until it is published no read and no push of
// another connection finds anything of it; a failure, a cancel or a kill at any step leaves nothing
// of it, the kill's rows removed by the next open.

#include "DeckRepositoryContract.h"

#include "Foundation/Cancellation.h"
#include "Foundation/DateProvider.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Notes/StudyNoteRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PendingImports.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Repositories/LocalDeckRepository.h"
#include "Search/UniversalSearch.h"
#include "Stores/LocalProgressRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "Sync/StoredPersonalSync.h"

#include <QSet>
#include <QTimeZone>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrel;
using namespace tavrel::contract;

namespace {

// A folder with a deck of 600 cards and an unfiled deck of 100, in three steps of 300, 300 and 100
// cards: the first step's and the second's span more than one short save.
struct BesideImport {
    Folder folder = contractFolder(QStringLiteral("Languages"));
    Deck spanish = contractDeck(QStringLiteral("Spanish"), folder.id);
    Deck loose = contractDeck(QStringLiteral("Loose"));
    QList<DeckRepository::ContentStep> steps;
    QSet<QUuid> ids; // every folder, deck, card and note of it
    qsizetype entities = 0; // how many there are (a card and its note may share an id)

    BesideImport()
    {
        QList<Flashcard> cards;
        for (int i = 0; i < 700; ++i)
            cards.append(contractCard(i < 600 ? spanish.id : loose.id,
                                      i % 2 ? contractReviewed(3, contractNow().addDays(-2)) : ReviewState{},
                                      QStringLiteral("Imported %1").arg(i)));
        steps = {{{spanish}, cards.mid(0, 300)}, {{}, cards.mid(300, 300)}, {{loose}, cards.mid(600)}};
        ids = {folder.id, spanish.id, loose.id};
        for (const Flashcard &card : cards) {
            ids.insert(card.id);
            ids.insert(card.noteID);
        }
        entities = 3 + 2 * cards.size();
    }
    // The steps in order, then none; `during(n)` runs as step n is asked for (n = 3 for the ask
    // that finds none), between the saves of the steps before and those of step n.
    std::function<std::optional<DeckRepository::ContentStep>()> next(std::function<void(qsizetype)> during = {}) const
    {
        return contentStepsInOrder(steps, std::move(during));
    }
};

std::int64_t countOf(store::ModelContext &context, const std::string &table)
{
    const auto rows = context.select("SELECT count(*) FROM \"" + table + "\"", {}, {store::PropertyType::int64});
    return *rows.at(0).at(0).getIf<std::int64_t>();
}

// The rows of every table an import writes to, the derived search texts included.
std::map<std::string, std::int64_t> importTableCounts(store::ModelContext &context)
{
    std::map<std::string, std::int64_t> counts;
    for (const char *table : {"PersistedFolder", "PersistedDeck", "PersistedFlashcard", "PersistedNote",
                              "PersistedReviewState", "PersistedContentOutboxEntry", "PersistedLearningOutboxEntry",
                              "PersistedSchedulerPolicyEventRecord"})
        counts[table] = countOf(context, table);
    counts[persistence::CardSearchTextTable::name] = countOf(context, persistence::CardSearchTextTable::name);
    return counts;
}

// The library on disk as the app opens it, with the learner's repository on the main connection and
// the import's on a connection of its own, each with its outbox; a kept deck of two cards (one due),
// and an archived deck.
struct BesideLibrary {
    explicit BesideLibrary(const QString &path)
        : controller(false, path, std::nullopt)
    {
        const auto clock = [] { return contractNow(); };
        LocalDeckRepository::Collaborators learnerWith;
        learnerWith.outbox = &learnerOutbox;
        learnerWith.now = clock;
        learner = std::make_unique<LocalDeckRepository>(main, scope(), std::move(learnerWith));
        LocalDeckRepository::Collaborators importWith;
        importWith.outbox = &importOutbox;
        importWith.now = clock;
        importWith.commitFaultInjector = [this](S3DomainCommitFaultPoint point) {
            if (faultAt == point)
                throw OperationCancelled();
        };
        importer = std::make_unique<LocalDeckRepository>(importContext, scope(), std::move(importWith));
    }

    void keepLibrary()
    {
        learner->createDeckWithCards(kept, {keptCard, contractCard(kept.id, {}, QStringLiteral("Kept new"))});
        learner->createDeckWithCards(old, {contractCard(old.id, {}, QStringLiteral("Old card"))});
        learner->archiveDeck(old.id, contractNow());
    }

    [[nodiscard]] const persistence::SelectedScope &scope() const { return controller.scopeProvider(); }
    [[nodiscard]] store::ModelContainer &container() const { return *controller.container(); }

    PersistenceController controller;
    store::ModelContext main = controller.container()->mainContext();
    store::ModelContext importContext = controller.container()->newContext();
    StoredContentOutbox learnerOutbox{main, controller.scopeProvider(), [] { return contractNow(); }};
    StoredContentOutbox importOutbox{importContext, controller.scopeProvider(), [] { return contractNow(); }};
    std::unique_ptr<LocalDeckRepository> learner;
    std::unique_ptr<LocalDeckRepository> importer;
    std::optional<S3DomainCommitFaultPoint> faultAt;
    Deck kept = contractDeck(QStringLiteral("Kept"));
    Flashcard keptCard = contractCard(kept.id, contractReviewed(2, QDateTime::currentDateTimeUtc().addDays(-1)),
                                      QStringLiteral("Kept due"));
    Deck old = contractDeck(QStringLiteral("Old"));
};

QStringList deckTitles(const QList<Deck> &decks)
{
    QStringList titles;
    for (const Deck &deck : decks)
        titles.append(deck.title);
    titles.sort();
    return titles;
}

} // namespace

// A rating and a card edit on the main connection, made between the import's steps (before its
// first cards, between steps, and before it is published), take the lock at once: a wait for it
// fails at once here, and none is begun.
TEST(ImportBesideLearner, TheLearnersWritesBetweenAnImportsStepsNeverWaitForItsLock)
{
    QTemporaryDir dir;
    BesideLibrary library(dir.filePath(QStringLiteral("library.store")));
    library.keepLibrary();
    const BesideImport import;
    library.container().failBusyWaitsAtOnce(true);
    const std::uint64_t waitsBefore = library.container().busyWaits();
    int writes = 0;
    library.importer->createContentInSteps({import.folder}, import.next([&](qsizetype at) {
        SCOPED_TRACE(at);
        Flashcard edited = library.keptCard;
        edited.document = contractDocument(QStringLiteral("Kept edited %1").arg(at), QStringLiteral("A"));
        EXPECT_NO_THROW(library.learner->updateFlashcard(edited));
        EXPECT_NO_THROW(library.learner->saveReviewState(contractReviewed(int(at) + 4, contractNow().addDays(9)),
                                                         library.keptCard.id, library.kept.id));
        ++writes;
    }));
    EXPECT_EQ(writes, 4);
    EXPECT_EQ(library.container().busyWaits(), waitsBefore);
    const auto stored = library.learner->deckCard(library.kept.id, library.keptCard.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->reviewState.intervalDays, 7);
    EXPECT_EQ(stored->document, contractDocument(QStringLiteral("Kept edited 3"), QStringLiteral("A")));
    EXPECT_EQ(library.learner->deckSummary(import.spanish.id)->stats().cardCount, 600);
    EXPECT_EQ(library.learner->deckSummary(import.loose.id)->stats().cardCount, 100);
}

// At every point of the import a second connection's library list, decks, archive list, search,
// due counts and push find only the library as it was; once published, everything shows, the
// folder and decks unarchived, and the push hands all of it out.
TEST(ImportBesideLearner, NothingOfAnImportShowsOrIsPushedBeforeItIsPublished)
{
    QTemporaryDir dir;
    BesideLibrary library(dir.filePath(QStringLiteral("library.store")));
    library.keepLibrary();
    const BesideImport import;
    const QString scope = library.scope().selectedScopeId();
    auto readerContext = library.container().newContext();
    auto reader = std::make_shared<LocalDeckRepository>(readerContext, library.scope());
    const UniversalSearchUseCase search(reader, std::make_shared<InMemoryStudyNoteRepository>());
    const LocalProgressRepository progress(reader, readerContext, std::make_shared<SystemDateProvider>(),
                                           LocalProgressCalendar(QTimeZone::utc()), library.scope());
    // The cards Home's lists show: the weak ones, and each mastery level's page.
    const auto listedOfImport = [&] {
        qsizetype found = 0;
        for (const Flashcard &card : progress.unmasteredCards(1'000))
            found += import.ids.contains(card.id) ? 1 : 0;
        for (const MasteryLevel level : {MasteryLevel::new_, MasteryLevel::learning, MasteryLevel::mastered})
            for (const MasteryListEntry &entry : progress.masteryList(level, 1'000, std::nullopt).entries)
                found += import.ids.contains(entry.card.id) ? 1 : 0;
        return found;
    };
    auto syncContext = library.container().newContext();
    auto &scopes = library.controller.scopeProvider();
    StoredPersonalSync sync(syncContext, scopes, {});
    // The kept library's rows are handed out first, so later batches hold only what came since.
    (void)sync.outgoing().nextContentBatch(5'000);
    const auto pushedOfImport = [&] {
        qsizetype found = 0;
        for (const SyncContentMutationV2 &mutation : sync.outgoing().nextContentBatch(5'000))
            found += import.ids.contains(mutation.entityID) ? 1 : 0;
        return found;
    };
    const auto dueTotal = [&] {
        std::int64_t due = 0;
        for (const Deck &deck : reader->deckSummaries())
            due += deck.stats().dueCount;
        return due;
    };
    const std::int64_t dueBefore = dueTotal();
    ASSERT_EQ(dueBefore, 1);
    int looks = 0;
    library.importer->createContentInSteps({import.folder}, import.next([&](qsizetype at) {
        SCOPED_TRACE(at);
        ++looks;
        EXPECT_TRUE(reader->fetchFolders().isEmpty());
        EXPECT_TRUE(reader->folderSummaries().isEmpty());
        EXPECT_EQ(deckTitles(reader->deckSummaries()), QStringList{QStringLiteral("Kept")});
        EXPECT_EQ(deckTitles(reader->fetchDecksInFolder(std::nullopt)), QStringList{QStringLiteral("Kept")});
        EXPECT_EQ(deckTitles(reader->allDeckMetadata()), QStringList{QStringLiteral("Kept")});
        EXPECT_FALSE(reader->deckSummary(import.spanish.id));
        const QList<ArchivedItem> archived = reader->archivedItems();
        ASSERT_EQ(archived.size(), 1);
        EXPECT_EQ(archived.front().id, library.old.id);
        const UniversalSearchResults found = search.execute(QStringLiteral("Imported"), 50);
        EXPECT_TRUE(found.cards.isEmpty());
        EXPECT_TRUE(search.execute(QStringLiteral("Spanish"), 50).decks.isEmpty());
        EXPECT_TRUE(search.execute(QStringLiteral("Languages"), 50).folders.isEmpty());
        EXPECT_EQ(dueTotal(), dueBefore);
        EXPECT_EQ(listedOfImport(), 0);
        EXPECT_EQ(pushedOfImport(), 0);
    }));
    EXPECT_EQ(looks, 4);
    const QList<Folder> folders = reader->folderSummaries();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_FALSE(folders.front().archivedAt);
    EXPECT_EQ(deckTitles(reader->deckSummaries()),
              (QStringList{QStringLiteral("Kept"), QStringLiteral("Loose"), QStringLiteral("Spanish")}));
    EXPECT_FALSE(reader->deckSummary(import.loose.id)->archivedAt);
    EXPECT_EQ(reader->archivedItems().size(), 1);
    EXPECT_EQ(search.execute(QStringLiteral("Imported 650"), 50).cards.size(), 1);
    EXPECT_EQ(dueTotal(), dueBefore + 350);
    // Each card in the weak list, and at one mastery level.
    EXPECT_EQ(listedOfImport(), 2 * 700);
    // The folder, both decks, every card and every note, each once.
    EXPECT_EQ(pushedOfImport(), import.entities);
    EXPECT_TRUE(persistence::pendingImportIDs(readerContext, scope).isEmpty());
}

// A cancel as each step is asked for, a card that cannot be stored in a later save of a step, the
// publishing save's claim lost to a cancel and a publishing save that fails: each leaves every
// table as it was before the import, with nothing pending, and the next import stores whole.
TEST(ImportBesideLearner, AStoppedImportLeavesNothingAtAnyStep)
{
    const struct {
        const char *name;
        qsizetype cancelAt = -1;   // the ask that throws
        bool badCard = false;      // a card of the second save of the second step
        bool claimLost = false;    // the publishing save's fault point cancels
        bool publishFails = false; // the publishing save fails
    } cases[] = {
        {"cancelled before the first step", 0, false, false, false},
        {"cancelled after the first step", 1, false, false, false},
        {"cancelled after the second step", 2, false, false, false},
        {"cancelled after the last step", 3, false, false, false},
        {"a card of a later save", -1, true, false, false},
        {"the claim lost", -1, false, true, false},
        {"the publishing save failing", -1, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        BesideLibrary library(dir.filePath(QStringLiteral("library.store")));
        library.keepLibrary();
        const std::map<std::string, std::int64_t> before = importTableCounts(library.main);
        BesideImport failing;
        if (c.badCard) {
            Flashcard &bad = failing.steps[1].cards[280];
            bad.schedulerState = SchedulerState::legacySM2({});
            bad.schedulerState->payload = JSONValue::object({{QStringLiteral("x"), JSONValue::number(std::nan(""))}});
        }
        if (c.claimLost)
            library.faultAt = S3DomainCommitFaultPoint::beforeSave;
        qsizetype rowsSeen = 0;
        const auto write = [&] {
            library.importer->createContentInSteps({failing.folder}, failing.next([&](qsizetype at) {
                rowsSeen = std::max(rowsSeen, qsizetype(countOf(library.main, "PersistedFlashcard")));
                if (at == c.cancelAt)
                    throw OperationCancelled();
                if (c.publishFails && at == 3)
                    library.container().failNextSave();
            }));
        };
        if (c.badCard)
            EXPECT_THROW(write(), EncodingError);
        else if (c.publishFails)
            EXPECT_THROW(write(), store::ObjectStoreError);
        else
            EXPECT_THROW(write(), OperationCancelled);
        if (c.cancelAt != 0) {
            EXPECT_GT(rowsSeen, 3); // the earlier saves had stored cards
        }
        EXPECT_EQ(importTableCounts(library.main), before);
        EXPECT_TRUE(persistence::pendingImportIDs(library.main, library.scope().selectedScopeId()).isEmpty());
        library.faultAt.reset();
        const BesideImport again;
        library.importer->createContentInSteps({again.folder}, again.next());
        EXPECT_EQ(library.learner->deckSummary(again.spanish.id)->stats().cardCount, 600);
    }
}

// The import as a child process runs it, killed with SIGKILL as the chosen step is asked for;
// nothing unless the test below runs it.
TEST(ImportBesideLearner, ImportKilledAtAStepInItsOwnProcess)
{
    const QString path = qEnvironmentVariable("TAVREL_IMPORT_KILL_STORE");
    if (path.isEmpty())
        GTEST_SKIP() << "run by AnImportKilledAtAStepShowsNothingAndTheNextOpenRemovesIt";
    const qsizetype killAt = qEnvironmentVariable("TAVREL_IMPORT_KILL_AT").toLongLong();
    BesideLibrary library(path);
    const BesideImport import;
    library.importer->createContentInSteps({import.folder}, import.next([&](qsizetype at) {
        if (at == killAt)
            ::raise(SIGKILL);
    }));
    ADD_FAILURE() << "the import was not killed at ask " << killAt;
}

// A kill after some of the import's saves leaves its rows in the file, out of sight of every read
// and of the push; the next open removes them, the kept library untouched.
TEST(ImportBesideLearner, AnImportKilledAtAStepShowsNothingAndTheNextOpenRemovesIt)
{
    for (const qsizetype killAt : {1, 2, 3}) {
        SCOPED_TRACE(killAt);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.store"));
        std::map<std::string, std::int64_t> before;
        QString scope;
        {
            BesideLibrary library(path);
            library.keepLibrary();
            before = importTableCounts(library.main);
            scope = library.scope().selectedScopeId();
        }
        // A fresh process: a forked copy of this one, whose thread pool has run, would wait on pool
        // threads it does not have.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const QByteArray pathArg = path.toLocal8Bit();
            const QByteArray atArg = QByteArray::number(qlonglong(killAt));
            ::setenv("TAVREL_IMPORT_KILL_STORE", pathArg.constData(), 1);
            ::setenv("TAVREL_IMPORT_KILL_AT", atArg.constData(), 1);
            // A sharded run's shard would leave the one test the child is to run out of its share.
            ::unsetenv("GTEST_SHARD_INDEX");
            ::unsetenv("GTEST_TOTAL_SHARDS");
            ::unsetenv("GTEST_SHARD_STATUS_FILE");
            const char *const argv[] = {"tavrel_shared_tests",
                                        "--gtest_filter=ImportBesideLearner.ImportKilledAtAStepInItsOwnProcess", nullptr};
            ::execv("/proc/self/exe", const_cast<char *const *>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        // What the kill left, read without the open's passes.
        {
            store::ContainerOptions options;
            options.indexes = persistence::currentIndexDeclarations();
            options.derivedTables = persistence::currentDerivedTables();
            auto container = store::ModelContainer::open(
                store::StoreLocation::file(path), persistence::schemaOf(persistence::currentSchemaVersion), nullptr, options);
            store::ModelContext context = container->newContext();
            EXPECT_EQ(countOf(context, "PersistedFlashcard"),
                      before.at("PersistedFlashcard") + std::min<qsizetype>(300 * killAt, 700));
            const persistence::FixedSelectedScope pinned(scope);
            const LocalDeckRepository reader(context, pinned);
            EXPECT_TRUE(reader.folderSummaries().isEmpty());
            EXPECT_EQ(deckTitles(reader.deckSummaries()), QStringList{QStringLiteral("Kept")});
            EXPECT_EQ(reader.archivedItems().size(), 1);
            EXPECT_FALSE(persistence::pendingImportIDs(context, scope).isEmpty());
        }
        PersistenceController reopened(false, path, std::nullopt);
        store::ModelContext context = reopened.container()->newContext();
        EXPECT_EQ(importTableCounts(context), before);
        EXPECT_TRUE(persistence::scopesWithPendingImports(context).isEmpty());
        if (::testing::Test::HasFailure())
            return;
    }
}
