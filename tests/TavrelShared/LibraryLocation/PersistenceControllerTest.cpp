/*
 * Opens libraries through PersistenceController and checks what each open leaves in the scope
 * registry, the store file and the files beside it. The open tests use a migrator that records or
 * fails its steps, the upgrade tests start from files in an older schema with a row still in the
 * log, and the fill tests remove the search-text table so that the next open has to work it out
 * again. State passes from one open to the next through the store file alone, so a controller is
 * closed by its block before the file is inspected or changed from outside. The fill tests also
 * depend on overlap: they count the rows left to prove that the fill was still running when the
 * step under test began.
 */
#include "DeckRepositoryContract.h"
#include "EventLoopGapWatch.h"
#include "ScopeStampingFixtures.h"

#include "App/AppContainer.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/LibraryFileTestSupport.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Notes/StudyNoteRepository.h"
#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/FaultyVfs.h"
#include "ObjectStore/Migration.h"
#include "ObjectStore/StoreFiles.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Repositories/LocalDeckRepository.h"
#include "Search/UniversalSearch.h"
#include "Stores/SearchCardTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <memory>

namespace tavrel {
namespace {

using persistence::PersistedLocalDataScope;

// The defaulted comparison lets a test compare the whole registry with an expected list, so an
// extra row fails it as much as a wrong state does.
struct ControllerRegistryRow {
    QString scopeId;
    QString state;
    bool active = false;
    friend bool operator==(const ControllerRegistryRow &, const ControllerRegistryRow &) = default;
};

std::vector<ControllerRegistryRow> controllerRegistry(PersistenceController &controller)
{
    // Reads through the controller's own container, so it shows what the open left there.
    auto context = controller.container()->mainContext();
    std::vector<ControllerRegistryRow> rows;
    for (const auto &row : persistence::fetchAll<PersistedLocalDataScope>(context))
        rows.push_back({row.scopeId(), row.migrationStateRaw(), row.isActive()});
    return rows;
}

// The stand-in import, recording the scopes it adopts, with staging steps that can be made to fail.
class ControllerTestMigrator final : public PlaceholderScopeMigrator {
public:
    // The callback writes to adoptedSources, which is constructed after the base class, so it may
    // be called only once construction is complete. It records the source scope and moves no rows.
    ControllerTestMigrator()
        : PlaceholderScopeMigrator([this](store::ModelContext &, const QString &source, const QString &) {
              adoptedSources << source;
          })
    {
    }
    // The three switches are set before the migrator is handed to a controller. A failed run makes
    // the open throw, while a failure in either staging step lets the open finish.
    bool failRun = false;
    bool failStudyStaging = false;
    bool failAdoptedStaging = false;
    QStringList adoptedSources;

    LocalDataScope run(store::ModelContext &context, const std::optional<QString> &file, int batchSize,
                       LegacyStateRetirement retirement) override
    {
        // Throws before the base class does anything, so the failed pass has made no changes of
        // its own.
        if (failRun)
            throw std::runtime_error("the pass failed");
        return PlaceholderScopeMigrator::run(context, file, batchSize, retirement);
    }

    void stageLegacyStudyContent(store::ModelContext &context, const LocalDataScope &scope) override
    {
        if (failStudyStaging)
            throw std::runtime_error("study staging failed");
        PlaceholderScopeMigrator::stageLegacyStudyContent(context, scope);
    }
    void adoptUnmigratedRows(store::ModelContext &context, const LocalDataScope &scope, int batchSize) override
    {
        // Thrown ahead of the base class, so no source scope is recorded or adopted in an open
        // that fails here.
        if (failAdoptedStaging)
            throw std::runtime_error("staging failed");
        PlaceholderScopeMigrator::adoptUnmigratedRows(context, scope, batchSize);
    }
};

TEST(PersistenceControllerOpen, EmptyLibraryGetsOneNewSignedOutScope)
{
    auto migrator = std::make_unique<ControllerTestMigrator>();
    // The controller takes over the migrator, so a plain pointer is kept for reading its record
    // while the controller lives.
    auto *seen = migrator.get();
    PersistenceController controller(true, std::nullopt, std::nullopt, std::move(migrator));
    const LocalDataScope selected = controller.scopeProvider().currentScope();
    EXPECT_TRUE(selected.rawValue().startsWith(QStringLiteral("anonymous:")));
    EXPECT_EQ(selected.rawValue().size(), QStringLiteral("anonymous:").size() + 36);
    EXPECT_EQ(controllerRegistry(controller), (std::vector<ControllerRegistryRow>{{selected.rawValue(), "complete", true}}));
    // Adoption runs for both placeholder scopes, in this order, even when the library is empty.
    EXPECT_EQ(seen->adoptedSources, (QStringList{QStringLiteral("anonymous:unmigrated"), QStringLiteral("anonymous:legacy")}));
    // A first argument of true does not go together with a store file, and the constructor refuses
    // the pair.
    EXPECT_THROW(PersistenceController(true, QStringLiteral("/tmp/x.store"), std::nullopt), std::invalid_argument);
}

TEST(PersistenceControllerOpen, FailedStagingIsRetriedAtTheNextOpen)
{
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    QString scope;
    {
        auto migrator = std::make_unique<ControllerTestMigrator>();
        migrator->failAdoptedStaging = true;
        migrator->failStudyStaging = true; // ignored: the open completes
        PersistenceController controller(false, storeFile, std::nullopt, std::move(migrator));
        scope = controller.scopeProvider().currentScope().rawValue();
        // The scope is chosen, active and saved although staging failed; the state "migrating" is
        // what tells the next open to try again.
        EXPECT_EQ(controllerRegistry(controller), (std::vector<ControllerRegistryRow>{{scope, "migrating", true}}));
    }
    // This migrator fails nothing, so the same scope goes from "migrating" to "complete" and no
    // second scope is made.
    PersistenceController reopened(false, storeFile, std::nullopt, std::make_unique<ControllerTestMigrator>());
    EXPECT_EQ(reopened.scopeProvider().currentScope().rawValue(), scope);
    EXPECT_EQ(controllerRegistry(reopened), (std::vector<ControllerRegistryRow>{{scope, "complete", true}}));

    // Settled: a third open keeps the scope and imports nothing again.
    auto third = std::make_unique<ControllerTestMigrator>();
    // An empty record at the end means that a registry row already at "complete" keeps the
    // adoption from running.
    auto *seen = third.get();
    PersistenceController again(false, storeFile, std::nullopt, std::move(third));
    EXPECT_EQ(again.scopeProvider().currentScope().rawValue(), scope);
    EXPECT_TRUE(seen->adoptedSources.isEmpty());
}

TEST(PersistenceControllerOpen, PlaceholderRowsJoinTheChosenScope)
{
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    const QUuid folderId = QUuid::createUuid();
    {
        // This first open creates the scope and settles it, so the folder added below arrives
        // after the import has already run.
        PersistenceController first(false, storeFile, std::nullopt);
        auto context = first.container()->mainContext();
        auto folder = persistence::PersistedFolder::create(context.schema());
        folder.setId(folderId);
        folder.setName(QStringLiteral("Written before any scope"));
        folder.setOrder(0);
        folder.setSymbolName(QStringLiteral("folder"));
        folder.setAccentRaw(QStringLiteral("blue"));
        folder.setScopeId(QStringLiteral("anonymous:unmigrated"));
        // The key repeats the scope id in front of the folder's id, so a folder that changes scope
        // has a key naming the old one unless the two are changed together.
        folder.setScopedKey(QStringLiteral("anonymous:unmigrated|") + folderId.toString(QUuid::WithoutBraces));
        context.insert(folder.record());
        // Unsettled again, as after an interrupted run.
        for (auto &row : persistence::fetchAll<PersistedLocalDataScope>(context))
            row.setMigrationStateRaw(QStringLiteral("migrating"));
        context.save();
    }
    // A settled library adopts nothing at open, so without the reset to "migrating" above the
    // folder would stay in the placeholder scope.
    PersistenceController reopened(false, storeFile, std::nullopt);
    const QString scope = reopened.scopeProvider().currentScope().rawValue();
    auto context = reopened.container()->mainContext();
    const auto folders = persistence::fetchAll<persistence::PersistedFolder>(context);
    // One folder and not two: the row was moved to the chosen scope, not copied into it.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().scopeId(), scope);
    EXPECT_EQ(controllerRegistry(reopened), (std::vector<ControllerRegistryRow>{{scope, "complete", true}}));
}

TEST(AppContainerMediaIndex, AnswersOnlyWhenAnIndexIsGiven)
{
    QTemporaryDir dir;
    AppContainer container(dir.filePath(QStringLiteral("Tavrel.store")), dir.filePath(QStringLiteral("Media")),
                           std::nullopt, std::nullopt);
    using Outcome = EarlierMediaIndexImport::Outcome;
    // Three cases are told apart: no path gives no answer, a path without a file gives absent, and
    // a file that cannot be parsed, here a lone opening brace, gives failed with a count of 0.
    EXPECT_EQ(container.importLegacyMediaIndex(std::nullopt), std::nullopt);
    EXPECT_EQ(container.importLegacyMediaIndex(dir.filePath(QStringLiteral("CardMediaIndex.json"))),
              (EarlierMediaIndexImport{Outcome::absent, 0}));
    QFile index(dir.filePath(QStringLiteral("CardMediaIndex.json")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("{");
    index.close();
    EXPECT_EQ(container.importLegacyMediaIndex(index.fileName()), (EarlierMediaIndexImport{Outcome::failed, 0}));
}

// A 2.0.0 store whose second folder, named "Only in the log", was committed to its -wal and never
// copied into the file: the files as a process that stopped at that point leaves them.
void writeVersion2StoreWithLoggedFolder(const QString &storeFile)
{
    const auto &schema = persistence::schemaOf(persistence::SchemaVersionName::v2);
    // The seed fills whatever the schema requires, and the name is set afterwards so that it
    // replaces any name the filling gave. The two folders use different seeds.
    const auto folder = [&schema](int seed, const QString &name) {
        store::Record row = store::Record::create(schema, u"PersistedFolder");
        persistence::testing::fillRequiredAttributes(row, seed);
        row.set(u"name", name);
        return row;
    };
    // The store is built under another name, and only copies get the name under test, so no open
    // connection is attached to the files the controller will find.
    const QString written = storeFile + QStringLiteral(".written");
    store::createStoreAtVersion(written, schema, [&](store::ModelContext &context) {
        context.insert(folder(1, QStringLiteral("In the file")));
    });
    // This container has to stay open until the copies are made. When the last connection to a
    // database closes, SQLite normally copies the log into the file and deletes it, and the second
    // folder would then no longer be only in the log.
    auto container = store::ModelContainer::open(store::StoreLocation::file(written), schema);
    store::ModelContext context = container->mainContext();
    context.insert(folder(2, QStringLiteral("Only in the log")));
    context.save();
    // Proves that the save is still in the log; with an empty log the upgrade tests would pass
    // without testing the log at all.
    ASSERT_GT(QFileInfo(written + QStringLiteral("-wal")).size(), 0);
    // The file and its log are enough: SQLite rebuilds the shared-memory index from the log when
    // the store is next opened.
    for (const char *suffix : {"", "-wal"})
        ASSERT_TRUE(QFile::copy(written + QLatin1String(suffix), storeFile + QLatin1String(suffix)));
}

QStringList controllerFolderNames(PersistenceController &controller)
{
    auto context = controller.container()->mainContext();
    QStringList names;
    for (const auto &folder : persistence::fetchAll<persistence::PersistedFolder>(context))
        names << folder.name();
    // Sorted because the fetch asks for no order, so the expected lists can be written
    // alphabetically.
    names.sort();
    return names;
}

QStringList upgradeLeftovers(const QString &storeFile)
{
    // The trailing wildcard also catches companions of the copy, such as its -journal or -wal.
    return QDir(QFileInfo(storeFile).path()).entryList({QFileInfo(storeFile).fileName() + QStringLiteral(".upgrading*")},
                                                      QDir::Files);
}

TEST(PersistenceControllerUpgrade, AnEarlierStoreIsUpgradedBesideItWithWhatItsLogHeld)
{
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    writeVersion2StoreWithLoggedFolder(storeFile);
    // What an upgrade that was stopped left beside it goes first.
    const QString upgrading = storeFile + QStringLiteral(".upgrading");
    // Neither text is a SQLite file, so an upgrade that went on from these leftovers instead of
    // deleting them could not succeed.
    writeLibraryTestFile(upgrading, "half a copy");
    writeLibraryTestFile(upgrading + QStringLiteral("-journal"), "stale");
    QString scope;
    {
        PersistenceController controller(false, storeFile, std::nullopt);
        scope = controller.scopeProvider().currentScope().rawValue();
        // The second name shows that the upgrade carried over the log as well as the main file.
        EXPECT_EQ(controllerFolderNames(controller), (QStringList{QStringLiteral("In the file"), QStringLiteral("Only in the log")}));
        EXPECT_EQ(controllerRegistry(controller), (std::vector<ControllerRegistryRow>{{scope, "complete", true}}));
        // Checked while the controller is still open, so the clearing up belongs to the open and
        // does not wait for the close.
        EXPECT_EQ(upgradeLeftovers(storeFile), QStringList());
    }
    // The upgraded file is the store now, at this version, and opens as it is.
    const store::StoreProbe probe = store::probeStore(storeFile, {});
    // The controller is closed by now, so this examines the file that took the store's place.
    ASSERT_EQ(probe.kind, store::StoreProbe::Kind::ours);
    EXPECT_EQ(probe.metadata->version, persistence::versionIdentifier(persistence::currentSchemaVersion));
    PersistenceController reopened(false, storeFile, std::nullopt);
    EXPECT_EQ(reopened.scopeProvider().currentScope().rawValue(), scope);
    EXPECT_EQ(controllerFolderNames(reopened), (QStringList{QStringLiteral("In the file"), QStringLiteral("Only in the log")}));
}

TEST(PersistenceControllerUpgrade, AFailedUpgradeLeavesTheStoreAsItWasAndTheNextOpenStartsOver)
{
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    writeVersion2StoreWithLoggedFolder(storeFile);
    // Both files are kept as bytes, because comparing rows would miss a log that had merely been
    // copied into the main file.
    const QByteArray file = libraryTestFileBytes(storeFile);
    const QByteArray log = libraryTestFileBytes(storeFile + QStringLiteral("-wal"));

    auto failing = std::make_unique<ControllerTestMigrator>();
    failing->failRun = true;
    // The error from run comes out of the constructor, so no controller exists and nothing needs
    // closing before the files are compared.
    EXPECT_THROW(PersistenceController(false, storeFile, std::nullopt, std::move(failing)), std::runtime_error);
    EXPECT_EQ(libraryTestFileBytes(storeFile), file);
    // An unchanged log means that the failed upgrade did not even fold it into the store.
    EXPECT_EQ(libraryTestFileBytes(storeFile + QStringLiteral("-wal")), log);
    EXPECT_EQ(upgradeLeftovers(storeFile), QStringList());

    // The same files open with a migrator that does not fail, so the failure left nothing behind
    // that blocks another try.
    PersistenceController controller(false, storeFile, std::nullopt, std::make_unique<ControllerTestMigrator>());
    EXPECT_EQ(controllerFolderNames(controller), (QStringList{QStringLiteral("In the file"), QStringLiteral("Only in the log")}));
}

// The copy beside the store needs room of its own: a disk that fills while the copy is written, while
// its migration commits (with no journal, so tearing it) or while its passes run leaves the upgrade
// to the store itself, which completes in place.
TEST(PersistenceControllerUpgrade, ADiskThatFillsUnderTheCopyUpgradesTheStoreInPlace)
{
    // The different counts place the first failure at different depths of the upgrade, to reach
    // the stages named above.
    for (const int nth : {1, 3, 40, 300}) {
        SCOPED_TRACE(nth);
        QTemporaryDir dir;
        const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
        writeVersion2StoreWithLoggedFolder(storeFile);
        // Created after the older store is written, so that step runs without it, and outside the
        // controller's block, so it outlives each file the controller opens.
        store::testing::FaultyVfs vfs;
        // The fault is limited to paths containing ".upgrading". The store's own writes still
        // succeed, which is what lets the upgrade fall back to working in place.
        vfs.arm(store::testing::FaultyVfs::Fault::diskFull, nth, QStringLiteral(".upgrading"));
        {
            PersistenceController controller(false, storeFile, std::nullopt);
            // Without this, a count too high for the copy to reach would pass as an ordinary
            // upgrade and never try the fallback.
            EXPECT_GT(vfs.failures(), 0) << "the copy ran out of room";
            EXPECT_EQ(controllerFolderNames(controller),
                      (QStringList{QStringLiteral("In the file"), QStringLiteral("Only in the log")}));
        }
        // The controller has closed its files, and the checks that follow should read without
        // injected faults.
        vfs.disarm();
        EXPECT_EQ(upgradeLeftovers(storeFile), QStringList());
        const store::StoreProbe probe = store::probeStore(storeFile, {});
        ASSERT_EQ(probe.kind, store::StoreProbe::Kind::ours);
        EXPECT_EQ(probe.metadata->version, persistence::versionIdentifier(persistence::currentSchemaVersion));
    }
}


// A library whose search texts were never worked out (a store from before the table, or one whose
// derivation changed) opens at once: the texts are filled on a thread of the container's after the
// open, the window's loop never waits on them, a learner's writes made meanwhile commit at once and
// keep what they wrote, and a search made meanwhile finds every card.
using tavrel::contract::contractCard;
using tavrel::contract::contractDeck;
using tavrel::contract::contractDocument;
using tavrel::contract::contractNow;
using tavrel::contract::contractReviewed;

// Enough cards that working their texts out on one thread takes well over 100 ms even in a fast build.
constexpr int fillAfterOpenCards = 12'000;

// Opens with an adoption callback that does nothing, so that step adds no work to an open whose
// remaining work is the search texts. The pointer lets a test choose when the library closes.
std::unique_ptr<PersistenceController> openFillTestLibrary(const QString &file)
{
    return std::make_unique<PersistenceController>(
        false, file, std::nullopt,
        std::make_unique<PlaceholderScopeMigrator>([](store::ModelContext &, const QString &, const QString &) {}));
}

// Counts rows of the search-text table matching a raw SQL condition. A row whose "later" is not
// null still waits for the fill, so that condition gives the work left at the moment of the call.
std::int64_t fillTestCount(store::ModelContext context, const std::string &where)
{
    const auto rows = context.select(std::string("SELECT count(*) FROM \"") + persistence::CardSearchTextTable::name
                                         + "\" WHERE " + where,
                                     {}, {store::PropertyType::int64});
    return *rows[0][0].getIf<std::int64_t>();
}

// The library as an earlier version left it: its cards, no search-text table.
void dropSearchTexts(const QString &file)
{
    // Goes to SQLite directly, with the library closed, because an open through
    // PersistenceController would start restoring what is removed here.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::string name = persistence::CardSearchTextTable::name;
    std::vector<std::string> statements;
    {
        sqlite3_stmt *s = nullptr;
        // Triggers are looked up by name prefix because dropping a table removes just the triggers
        // attached to it. One on another table that writes to this one would remain and fail on
        // the missing table.
        const std::string triggers = "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '" + name + "%'";
        ASSERT_EQ(sqlite3_prepare_v2(db, triggers.c_str(), -1, &s, nullptr), SQLITE_OK);
        while (sqlite3_step(s) == SQLITE_ROW)
            statements.push_back(std::string("DROP TRIGGER \"") + reinterpret_cast<const char *>(sqlite3_column_text(s, 0)) + "\"");
        // The names are collected first and the drops run after this, since a read still in
        // progress on the connection can block a change to the schema.
        sqlite3_finalize(s);
    }
    // Stops the test if the prefix matched nothing, in which case the triggers would have been
    // left in place unnoticed.
    ASSERT_FALSE(statements.empty());
    statements.push_back("DROP TABLE \"" + name + "\"");
    // The table's entry in the metadata goes too, so the store no longer records a derivation for
    // a table that is gone.
    statements.push_back("DELETE FROM _tavrel_meta WHERE key = 'derived:" + name + "'");
    for (const std::string &statement : statements)
        ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(DerivedFillAfterOpen, TheWindowNeverWaitsAndWritesAndSearchesMeanwhileAreSound)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tavrel.store"));
    const Deck deck = contractDeck(QStringLiteral("Biology"));
    QList<Flashcard> cards;
    // The number in the text equals the card's position, so a reader can work out the expected
    // text from the index alone.
    for (int i = 0; i < fillAfterOpenCards; ++i)
        cards.append(contractCard(deck.id, {}, QStringLiteral("Osmosis %1").arg(i)));
    {
        // The library is written with its search texts in place and closed at the end of this
        // block, before the table is removed.
        const auto controller = openFillTestLibrary(file);
        LocalDeckRepository(controller->container()->mainContext(), controller->scopeProvider())
            .createDeckWithCards(deck, cards);
    }
    dropSearchTexts(file);

    std::unique_ptr<tavrel::testing::EventLoopGapWatch> watch;
    QEventLoop loop;
    std::unique_ptr<PersistenceController> controller;
    // Declared after controller, so it is destroyed first, while the container behind its context
    // still exists.
    std::unique_ptr<LocalDeckRepository> repository;
    std::int64_t leftAtOpen = -1;
    std::int64_t leftAtSearch = -1;
    qint64 editMilliseconds = -1;
    qint64 ratingMilliseconds = -1;
    // A future from std::async waits for its thread when destroyed. Being declared after
    // controller and cards, it does so before either of them goes, even if a check ends the test
    // early.
    std::future<qsizetype> searched;
    // The last card's text is filled last: the edit reaches it while the fill still has it to do.
    Flashcard edited = cards.back();
    edited.document = contractDocument(QStringLiteral("Osmosis %1 edited").arg(fillAfterOpenCards - 1), QStringLiteral("Turgor"));
    // The open runs inside the loop, and each later step is posted as a new zero timer, so control
    // returns to the loop between steps and the watch can notice a step that holds it up.
    QTimer::singleShot(0, &loop, [&] {
        controller = openFillTestLibrary(file);
        // From here the fill runs beside the window's loop.
        watch = std::make_unique<tavrel::testing::EventLoopGapWatch>();
        repository = std::make_unique<LocalDeckRepository>(controller->container()->mainContext(),
                                                           controller->scopeProvider());
        // Counted straight after the open, to show that the open did not fill the texts itself.
        leftAtOpen = fillTestCount(controller->container()->mainContext(), "later IS NOT NULL");
        QTimer::singleShot(0, &loop, [&] {
            // The palette's search runs off the window's thread on a read-only context of its own.
            leftAtSearch = fillTestCount(controller->container()->mainContext(), "later IS NOT NULL");
            // The thread gets the container, scope and deck id by value and does not touch
            // controller. cards is shared by reference, which works because nothing changes it
            // once the loop has started.
            searched = std::async(std::launch::async, [container = controller->container(),
                                                       scope = controller->scopeProvider().selectedScopeId(),
                                                       deckID = deck.id, &cards] {
                // The context is created on the thread that uses it, apart from the main context
                // the window is writing through.
                store::ModelContext reading = container->newReadOnlyContext();
                // Every card's text, in deck order, whether the fill has reached it or not.
                const auto texts = readSearchCardTexts(reading, scope, deckID);
                qsizetype found = 0;
                // A failed read leaves texts empty and found at 0, which the final comparison with
                // the card count rejects.
                for (qsizetype i = 0; texts && i < qsizetype(texts->size()); ++i) {
                    // Lower case, as the stored texts are, although the cards were written with a
                    // capital.
                    const std::string word = QStringLiteral("osmosis %1").arg(i).toStdString();
                    // The id is compared as well because the text alone is ambiguous: "osmosis 1"
                    // also occurs in "osmosis 10". Matching it at the same index also checks the
                    // deck order.
                    found += (*texts)[std::size_t(i)].cardID == cards[i].id
                             && (*texts)[std::size_t(i)].searchText.find(word) != std::string::npos;
                }
                // The palette's search for the card the fill does last.
                persistence::FixedSelectedScope selected(scope);
                // Shared because the search and the revision callback both use this repository.
                auto cardsRead = std::make_shared<LocalDeckRepository>(reading, selected);
                UniversalSearchUseCase search(
                    cardsRead, std::make_shared<InMemoryStudyNoteRepository>(), std::make_shared<UniversalSearchCardIndex>(),
                    [cardsRead](const QUuid &id) { return cardsRead->deckContentRevision(id); },
                    [&reading, scope](const QUuid &id) { return readSearchCardTexts(reading, scope, id); });
                // Looks for "osmosis 11999", the highest number, so no other card contains it. The
                // edit running alongside keeps those words, so the result is the same whether the
                // search sees the card before or after it.
                const UniversalSearchResults last =
                    search.execute(QStringLiteral("osmosis %1").arg(fillAfterOpenCards - 1), UniversalSearchUseCase::groupLimit);
                // Folds both checks into one number: -1 if the search did not find exactly the
                // last card, otherwise how many texts were right.
                return last.cards.size() == 1 && last.cards.front().cardID == cards.back().id ? found : -1;
            });
            // Posted as a further turn, so the search has been launched before the edit and the
            // rating are timed.
            QTimer::singleShot(0, &loop, [&] {
                QElapsedTimer timer;
                timer.start();
                repository->updateFlashcard(edited);
                // restart returns the time of the edit and begins again from zero, so the rating
                // is measured on its own.
                editMilliseconds = timer.restart();
                repository->saveReviewState(contractReviewed(4, contractNow().addDays(4)), cards.front().id, deck.id);
                ratingMilliseconds = timer.elapsed();
            });
        });
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The order matters: controller is null until the first timer has run, and searched is
        // valid only after the second. The waits of zero only ask; a real wait would block the
        // loop and be counted as a gap.
        if (controller && controller->container()->waitForDerivedFill(std::chrono::milliseconds(0)) && searched.valid()
            && searched.wait_for(std::chrono::seconds(0)) == std::future_status::ready && ratingMilliseconds >= 0)
            loop.quit();
    });
    poll.start(5);
    // Caps the loop at two minutes, so a fill or search that never ends leads to the checks below
    // instead of an endless loop.
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(watch);
    const qint64 longestGap = watch->longestGapMilliseconds();

    ASSERT_TRUE(controller);
    // With 12,000 cards, more than 6,000 must still be waiting when the open returns.
    EXPECT_GT(leftAtOpen, fillAfterOpenCards / 2) << "the open left the texts to the fill after it";
    // If the fill had already finished, the search would have proved nothing about reading
    // half-filled texts.
    EXPECT_GT(leftAtSearch, 0) << "the search ran while the fill did";
    ASSERT_TRUE(searched.valid());
    // All 12,000 texts were right, including those the fill had not reached; -1 would mean that
    // the palette's search failed.
    EXPECT_EQ(searched.get(), fillAfterOpenCards);
    // Stretched in the sanitizer build, whose CPU-bound steps run several times slower: the window's
    // turns, and the edit and the rating, which wait at most for one step of the fill.
    EXPECT_LT(longestGap, 100 * tavrel::testing::instrumentedSlowdown);
    // The time starts at -1, which would pass the upper limit, so this catches an edit that never
    // ran.
    EXPECT_GE(editMilliseconds, 0);
    EXPECT_LT(editMilliseconds, 100 * tavrel::testing::instrumentedSlowdown);
    EXPECT_GE(ratingMilliseconds, 0);
    EXPECT_LT(ratingMilliseconds, 100 * tavrel::testing::instrumentedSlowdown);
    ASSERT_TRUE(controller->container()->waitForDerivedFill(std::chrono::seconds(0)));

    // Every stored text is the one its row derives now, the edited card's the edit's.
    store::ModelContext context = controller->container()->mainContext();
    // No row is waiting and none was marked as done without a text.
    EXPECT_EQ(fillTestCount(context, "later IS NOT NULL OR searchText IS NULL"), 0);
    // Recomputes each text in SQL from the card and its note and counts the stored ones that
    // differ. IS NOT treats null as a value, so a missing text counts as a difference, and the
    // LEFT JOIN keeps cards that have no note.
    const std::string differing =
        std::string("SELECT count(*), sum(t.cardPk = (SELECT max(cardPk) FROM \"") + persistence::CardSearchTextTable::name
        + "\")) FROM \"" + persistence::CardSearchTextTable::name
        + "\" t JOIN \"PersistedFlashcard\" c ON c.\"_pk\" = t.cardPk LEFT JOIN \"PersistedNote\" n ON n.\"_pk\" = c.\"note\""
          " WHERE t.searchText IS NOT tavrel_card_search_text_v1(n.\"documentData\", c.\"documentData\", c.\"frontData\","
          " c.\"backData\", c.\"directionRaw\", c.\"tagsData\")";
    const auto rows = context.select(differing, {}, {store::PropertyType::int64, store::PropertyType::int64});
    EXPECT_EQ(*rows[0][0].getIf<std::int64_t>(), 0);
    const auto texts = readSearchCardTexts(context, controller->scopeProvider().selectedScopeId(), deck.id);
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->size(), std::size_t(fillAfterOpenCards));
    // The edit put this word on the last card, so finding it means the fill did not overwrite the
    // edit with the older text.
    EXPECT_NE(texts->back().searchText.find("turgor"), std::string::npos);
}

// The container goes while its fill runs: it stops between two steps, and the next open's fill takes
// up the rows left, each text then the one its row derives.
TEST(DerivedFillAfterOpen, AFillCutShortByCloseIsTakenUpByTheNextOpen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tavrel.store"));
    const Deck deck = contractDeck(QStringLiteral("Biology"));
    QList<Flashcard> cards;
    // Still enough cards that the count below is taken before the fill has finished.
    for (int i = 0; i < 3'000; ++i)
        cards.append(contractCard(deck.id, {}, QStringLiteral("Osmosis %1").arg(i)));
    {
        const auto controller = openFillTestLibrary(file);
        LocalDeckRepository(controller->container()->mainContext(), controller->scopeProvider())
            .createDeckWithCards(deck, cards);
    }
    dropSearchTexts(file);
    std::int64_t left = 0;
    {
        const auto controller = openFillTestLibrary(file);
        // Counted just before the block ends and the library closes, so it shows that the close
        // interrupted work still to be done.
        left = fillTestCount(controller->container()->mainContext(), "later IS NOT NULL");
    }
    EXPECT_GT(left, 0);
    const auto controller = openFillTestLibrary(file);
    // Here the wait is a real one, of up to 60 seconds, since no event loop has to keep turning.
    ASSERT_TRUE(controller->container()->waitForDerivedFill(std::chrono::seconds(60)));
    EXPECT_EQ(fillTestCount(controller->container()->mainContext(), "later IS NOT NULL OR searchText IS NULL"), 0);
}

} // namespace
} // namespace tavrel
