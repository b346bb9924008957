#include "App/AppContainer.h"
#include "App/LibraryBootstrap.h"
#include "EarlierLibraryFixture.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/LibraryFileTestSupport.h"
#include "LibraryLocation/LibraryLock.h"
#include "LibraryLocation/PersistenceController.h"
#include "Media/LocalMediaStore.h"
#include "MediaDecodableImages.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/StoreFiles.h"
#include "ObjectStore/UpgradeProgress.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "ReadOnlyFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace tavrel {
namespace {

// Runs the event loop until `done` holds or the time is up; answers whether it holds.
template <typename Done>
bool bootstrapTestWaitFor(Done done, int timeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

class LibraryBootstrapTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("Tavrel"));
    LibraryLocation location{root};
    LibraryLockHolder holder{std::int32_t(::getpid()), std::nullopt, QStringLiteral("Tavrel"), QStringLiteral("0.1.0")};
    QDateTime fixedNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    int quits = 0;
    QStringList revealed;

    LibraryBootstrap::Environment environment()
    {
        LibraryBootstrap::Environment env;
        env.libraryRoot = root;
        env.currentHolder = [this] { return holder; };
        env.now = [this] { return fixedNow; };
        env.quitApplication = [this] { ++quits; };
        env.revealFolder = [this](const QString &folder) { revealed << folder; };
        return env;
    }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root)); }

    // Runs the event loop while the bootstrap upgrades a store; false when it is still upgrading.
    static bool upgradeEnded(const LibraryBootstrap &bootstrap, int timeoutMilliseconds = 120'000)
    {
        return bootstrapTestWaitFor([&] { return bootstrap.phase() != QStringLiteral("upgrading"); }, timeoutMilliseconds);
    }

    static const LibraryOpenFailure &failureOf(const LibraryBootstrap &bootstrap)
    {
        const auto *failed = std::get_if<LibraryBootstrap::Failed>(&bootstrap.state());
        if (!failed)
            throw std::logic_error("not failed: " + bootstrap.phase().toStdString());
        return failed->failure;
    }
};

TEST_F(LibraryBootstrapTest, FreshFolderOpensAndRecordsTheOpening)
{
    LibraryBootstrap bootstrap(environment());
    ASSERT_EQ(bootstrap.phase(), QStringLiteral("ready")) << bootstrap.statusMessage().toStdString();
    ASSERT_NE(bootstrap.container(), nullptr);
    EXPECT_NE(bootstrap.container()->libraryLock, nullptr);
    EXPECT_TRUE(QFile::exists(location.storeFile()));
    EXPECT_EQ(libraryTestFileBytes(location.lockFile()), encodeLibraryLockHolder(holder));

    const auto manifest = decodeLibraryManifest(libraryTestFileBytes(location.manifestFile()).toStdString());
    EXPECT_EQ(manifest.formatVersion, 1);
    EXPECT_EQ(manifest.schemaVersion, QStringLiteral("13.0.0"));
    EXPECT_EQ(manifest.lastOpenedBy, holder);
    EXPECT_FALSE(manifest.legacyStoreDeclined);
    EXPECT_FALSE(manifest.importedLegacyStoreAt.has_value());
    // No earlier media index: nothing to import, so it counts as done.
    EXPECT_EQ(manifest.mediaIndexImportedAt, fixedNow);

    // Ready is final: opening again changes nothing.
    int published = 0;
    QObject::connect(&bootstrap, &LibraryBootstrap::stateChanged, [&published] { ++published; });
    const auto container = bootstrap.container();
    bootstrap.retry();
    EXPECT_EQ(bootstrap.container(), container);
    EXPECT_EQ(published, 0);
}

// An earlier media index counts as imported only once it merged: an unreadable one is tried again at
// the next open, and then its record and the earlier folder's image come over.
TEST_F(LibraryBootstrapTest, ImportsTheEarlierMediaIndexOnceItCanBeRead)
{
    ASSERT_TRUE(QDir().mkpath(location.legacyImagesFolder()));
    const QUuid id = QUuid::createUuid();
    const QByteArray png = mediatest::decodablePng(4, 4);
    QFile image(location.legacyImagesFolder() + QStringLiteral("/") + uuidUpperText(id) + QStringLiteral(".img"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(png);
    image.close();
    const auto writeIndex = [&](const QByteArray &bytes) {
        QFile index(location.legacyMediaIndexFile());
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(bytes);
    };
    const auto openedManifest = [&] {
        LibraryBootstrap bootstrap(environment());
        EXPECT_EQ(bootstrap.phase(), QStringLiteral("ready")) << bootstrap.statusMessage().toStdString();
        return std::pair(decodeLibraryManifest(libraryTestFileBytes(location.manifestFile()).toStdString()),
                         bootstrap.container() ? bootstrap.container()->mediaStore().index() : MediaIndexFile{});
    };

    writeIndex("{\"records\":");
    const auto [afterCorrupt, indexAfterCorrupt] = openedManifest();
    EXPECT_EQ(afterCorrupt.mediaIndexImportedAt, std::nullopt);
    EXPECT_TRUE(indexAfterCorrupt.records.isEmpty());

    MediaIndexFile earlier;
    earlier.records.insert(uuidUpperText(id),
                           MediaIndexRecord{MediaAttachment{id, "a.png", "image/png", png.size(), 4, 4, "c", std::nullopt},
                                            {}, fixedNow});
    writeIndex(encodeMediaIndexDocument(earlier));
    const auto [afterImport, indexAfterImport] = openedManifest();
    EXPECT_EQ(afterImport.mediaIndexImportedAt, fixedNow);
    EXPECT_EQ(indexAfterImport.records.value(uuidUpperText(id)), earlier.records.value(uuidUpperText(id)));
    EXPECT_EQ(libraryTestFileBytes(location.mediaFolder() + QStringLiteral("/") + uuidUpperText(id) + QStringLiteral(".img")),
              png);
}

TEST_F(LibraryBootstrapTest, WaitsForTheHolderAndOpensOnceItQuits)
{
    const LibraryLockHolder other{std::int32_t(::getpid()), QStringLiteral("app.tavrel"), QStringLiteral("Tavrel"),
                                  QStringLiteral("2.3 (118) with a much longer version text than ours")};
    auto held = LibraryLock::acquire(location.lockFile(), {other.processIdentifier, other.bundleIdentifier,
                                                           QStringLiteral("Tavrel"), QStringLiteral("2.3 (118)")});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LibraryLock>>(held));

    LibraryBootstrap bootstrap(environment());
    ASSERT_EQ(bootstrap.phase(), QStringLiteral("waitingForOtherCopy"));
    const auto &waiting = std::get<LibraryBootstrap::WaitingForOtherCopy>(bootstrap.state());
    EXPECT_EQ(waiting.otherCopy, (OtherCopy{QStringLiteral("Tavrel"), QStringLiteral("2.3 (118)"), other.processIdentifier}));
    EXPECT_TRUE(bootstrap.statusMessage().startsWith(
        QStringLiteral("Another copy (Tavrel 2.3 (118)) is using your cards and notes. ")));
    // Nobody listens for "raise", so there is nothing to switch to.
    EXPECT_FALSE(bootstrap.canSwitchToOtherCopy());
    bootstrap.switchToOtherCopy();
    EXPECT_EQ(quits, 0);

    // Still held after a retry: published again, still waiting.
    int published = 0;
    QObject::connect(&bootstrap, &LibraryBootstrap::stateChanged, [&published] { ++published; });
    ASSERT_TRUE(bootstrapTestWaitFor([&published] { return published > 0; }, 1500));
    EXPECT_EQ(bootstrap.phase(), QStringLiteral("waitingForOtherCopy"));

    // The holder quits: the next retry, within about a second, opens the library.
    held = LibraryLock::HeldElsewhere{};
    EXPECT_TRUE(bootstrapTestWaitFor([&bootstrap] { return bootstrap.phase() == QStringLiteral("ready"); }, 2000));
    EXPECT_EQ(libraryTestFileBytes(location.lockFile()), encodeLibraryLockHolder(holder));
}

TEST_F(LibraryBootstrapTest, GarbageLockRecordWaitsForAnUnnamedCopy)
{
    auto held = LibraryLock::acquire(location.lockFile(), holder);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LibraryLock>>(held));
    writeLibraryTestFile(location.lockFile(), QByteArray("\x7f garbage {"));

    LibraryBootstrap bootstrap(environment());
    ASSERT_EQ(bootstrap.phase(), QStringLiteral("waitingForOtherCopy"));
    EXPECT_EQ(std::get<LibraryBootstrap::WaitingForOtherCopy>(bootstrap.state()).otherCopy, OtherCopy{});
    EXPECT_FALSE(bootstrap.canSwitchToOtherCopy());
    EXPECT_TRUE(bootstrap.statusMessage().startsWith(QStringLiteral("Another copy is using your cards and notes. ")));
}

TEST_F(LibraryBootstrapTest, SwitchesToAHolderThatListens)
{
    LibraryBootstrap holderCopy(environment());
    ASSERT_EQ(holderCopy.phase(), QStringLiteral("ready"));
    int raised = 0;
    QObject::connect(&holderCopy, &LibraryBootstrap::raiseRequested, [&raised] { ++raised; });

    LibraryBootstrap waitingCopy(environment());
    ASSERT_EQ(waitingCopy.phase(), QStringLiteral("waitingForOtherCopy"));
    EXPECT_TRUE(waitingCopy.canSwitchToOtherCopy());
    waitingCopy.switchToOtherCopy();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(bootstrapTestWaitFor([&raised] { return raised == 1; }, 2000));
}

TEST_F(LibraryBootstrapTest, NewerManifestIsRefusedWithoutTouchingTheLibrary)
{
    const QByteArray manifest = R"({"formatVersion":1,"legacyStoreDeclined":false,"schemaVersion":"14.0.0"})";
    writeLibraryTestFile(location.manifestFile(), manifest);

    LibraryBootstrap bootstrap(environment());
    EXPECT_EQ(failureOf(bootstrap), LibraryOpenFailure::newerLibrary(QStringLiteral("14.0.0"), QStringLiteral("13.0.0")));
    EXPECT_EQ(bootstrap.screen(), QStringLiteral("newerLibrary"));
    EXPECT_FALSE(QFile::exists(location.storeFile()));
    EXPECT_EQ(libraryTestFileBytes(location.manifestFile()), manifest);
    // The lock is taken and names this process.
    EXPECT_EQ(libraryTestFileBytes(location.lockFile()), encodeLibraryLockHolder(holder));
}

TEST_F(LibraryBootstrapTest, NewerStoreFileIsRefusedUnchangedEvenWithoutAReadableManifest)
{
    {
        auto newer = store::Schema::make({14, 0, 0}, persistence::currentRecordTypes());
        auto container = store::ModelContainer::open(store::StoreLocation::file(location.storeFile()), newer);
    }
    writeLibraryTestFile(location.manifestFile(), "not json");
    const QByteArray storeBytes = libraryTestFileBytes(location.storeFile());

    LibraryBootstrap bootstrap(environment());
    EXPECT_EQ(failureOf(bootstrap), LibraryOpenFailure::newerLibrary(QStringLiteral("14.0.0"), QStringLiteral("13.0.0")));
    EXPECT_EQ(libraryTestFileBytes(location.storeFile()), storeBytes);
    EXPECT_EQ(libraryTestFileBytes(location.manifestFile()), QByteArray("not json"));
}

TEST_F(LibraryBootstrapTest, UnreadableEarlierStoreIsOfferedAndThenLeftAlone)
{
    const QByteArray earlier("not a store of ours, maybe another framework's");
    writeLibraryTestFile(location.legacyStoreFile(), earlier);

    LibraryBootstrap bootstrap(environment());
    EXPECT_EQ(failureOf(bootstrap), LibraryOpenFailure::legacyStoreUnreadable(location.legacyStoreFile()));
    EXPECT_FALSE(QFile::exists(location.storeFile()));

    bootstrap.continueWithoutLegacyStore();
    ASSERT_EQ(bootstrap.phase(), QStringLiteral("ready"));
    EXPECT_TRUE(decodeLibraryManifest(libraryTestFileBytes(location.manifestFile()).toStdString()).legacyStoreDeclined);
    EXPECT_EQ(libraryTestFileBytes(location.legacyStoreFile()), earlier);
    EXPECT_FALSE(QFile::exists(location.filePath(QStringLiteral("Tavrel.store.importing"))));
}

TEST_F(LibraryBootstrapTest, EarlierStoreOfOursIsImportedOnce)
{
    {
        auto container = store::ModelContainer::open(store::StoreLocation::file(location.legacyStoreFile()),
                                                      persistence::schemaOf(persistence::SchemaVersionName::v11));
    }
    const QByteArray earlier = libraryTestFileBytes(location.legacyStoreFile());
    LibraryBootstrap bootstrap(environment());
    // The imported store is of an earlier version: it is upgraded behind the gate first.
    EXPECT_EQ(bootstrap.phase(), QStringLiteral("upgrading"));
    ASSERT_TRUE(upgradeEnded(bootstrap));
    ASSERT_EQ(bootstrap.phase(), QStringLiteral("ready")) << bootstrap.statusMessage().toStdString();
    EXPECT_EQ(decodeLibraryManifest(libraryTestFileBytes(location.manifestFile()).toStdString()).importedLegacyStoreAt, fixedNow);
    EXPECT_EQ(libraryTestFileBytes(location.legacyStoreFile()), earlier);
}

TEST_F(LibraryBootstrapTest, UnusableStoreFailsAndKeepsTheLockForTryAgain)
{
    writeLibraryTestFile(location.storeFile(), QByteArray(8192, 'x'));
    LibraryBootstrap bootstrap(environment());
    const auto failure = failureOf(bootstrap);
    EXPECT_EQ(failure.failureCase(), LibraryOpenFailure::Case::storeUnavailable);
    EXPECT_FALSE(failure.reason().isEmpty());
    EXPECT_FALSE(QFile::exists(location.manifestFile()));

    bootstrap.showLibraryFolder();
    EXPECT_EQ(revealed, QStringList{root});
    // Try Again goes on with the lock it kept.
    QFile::remove(location.storeFile());
    bootstrap.retry();
    EXPECT_EQ(bootstrap.phase(), QStringLiteral("ready"));
}

TEST_F(LibraryBootstrapTest, FailingContainerIsStoreUnavailableWithItsDescription)
{
    auto env = environment();
    env.makeContainer = [](const LibraryLocation &) -> std::unique_ptr<AppContainer> {
        throw std::runtime_error("the container could not be built");
    };
    LibraryBootstrap bootstrap(std::move(env));
    EXPECT_EQ(failureOf(bootstrap), LibraryOpenFailure::storeUnavailable(QStringLiteral("the container could not be built")));
}

TEST_F(LibraryBootstrapTest, NoFolderFailsAndLeavesTheFolderActionsIdle)
{
    writeLibraryTestFile(dir.filePath(QStringLiteral("file")), "x");
    auto env = environment();
    env.libraryRoot = dir.filePath(QStringLiteral("file/Tavrel"));
    LibraryBootstrap bootstrap(std::move(env));
    EXPECT_EQ(failureOf(bootstrap).failureCase(), LibraryOpenFailure::Case::storeUnavailable);
    EXPECT_FALSE(bootstrap.libraryFolderURL().has_value());
    bootstrap.showLibraryFolder();
    bootstrap.continueWithoutLegacyStore();
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_EQ(bootstrap.phase(), QStringLiteral("failed"));
}

// A library folder that cannot be written is a refused write, not another copy: the gate says so
// and keeps the system's words, and Try Again opens once the folder is writable. Both a folder
// whose files are read-only too (the lock cannot be opened) and one whose files still are writable
// (the store's journal cannot be made beside it).
TEST_F(LibraryBootstrapTest, ReadOnlyFolderFailsAsARefusedWriteAndOpensOnceWritable)
{
    // The unprivileged file access of the guard must reach the folder.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString permissionDenied = QString::fromLocal8Bit(std::strerror(EACCES));
    for (const bool filesWritable : {false, true}) {
        SCOPED_TRACE(filesWritable ? "files writable" : "files read-only");
        if (filesWritable) {
            // An opened library whose files anyone may write, in a folder that then loses its write bits.
            {
                LibraryBootstrap first(environment());
                ASSERT_EQ(first.phase(), QStringLiteral("ready"));
            }
            for (const QString &file : {location.lockFile(), location.storeFile(), location.manifestFile()})
                ASSERT_TRUE(QFile::setPermissions(file, QFile::Permissions(0x6666))) << file.toStdString();
            ASSERT_TRUE(QFile::setPermissions(location.instancesFolder(), QFile::Permissions(0x7777)));
        }
        testing_support::ReadOnlyFolder readOnly(root);
        ASSERT_TRUE(readOnly.isInForce());
        LibraryBootstrap bootstrap(environment());
        const auto failure = failureOf(bootstrap);
        EXPECT_EQ(failure.failureCase(), LibraryOpenFailure::Case::storeUnavailable);
        EXPECT_EQ(failure.cause(), LibraryOpenFailure::Cause::writeDenied) << failure.reason().toStdString();
        EXPECT_EQ(bootstrap.screen(), QStringLiteral("storeUnavailable"));
        EXPECT_FALSE(bootstrap.statusMessage().contains(QStringLiteral("Quit other copies")));
        EXPECT_TRUE(bootstrap.statusMessage().endsWith(QStringLiteral("\n\n") + failure.reason()));
        if (!filesWritable) {
            EXPECT_TRUE(failure.reason().contains(permissionDenied)) << failure.reason().toStdString();
        }

        readOnly.restore();
        bootstrap.retry();
        EXPECT_EQ(bootstrap.phase(), QStringLiteral("ready"));
    }
}

// A store that cannot be opened gets the screen of its cause, never the advice about other copies
// unless nothing is known: a store stamped with a version or shape this build does not know (the way
// a generated library of another build's stamp is met), a file that is damaged or no store, and, as
// the container reports them, an upgrade that stopped and a refused write. Each leaves the store file
// and the manifest as they were.
TEST_F(LibraryBootstrapTest, AStoreThatCannotBeOpenedGetsTheScreenOfItsCause)
{
    using Cause = LibraryOpenFailure::Cause;
    using Code = store::ObjectStoreError::Code;
    const auto stamped = [this](store::SchemaVersion version) {
        auto schema = store::Schema::make(version, persistence::currentRecordTypes());
        (void)store::ModelContainer::open(store::StoreLocation::file(location.storeFile()), schema);
    };
    const auto damaged = [this, &stamped] {
        stamped(persistence::versionIdentifier(persistence::currentSchemaVersion));
        QFile file(location.storeFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        ASSERT_GT(size, 4096);
        // The header stays; every page after it is overwritten.
        file.seek(100);
        file.write(QByteArray(int(size - 100), '\x5a'));
    };
    struct Case {
        const char *name;
        std::function<void()> prepare;
        std::function<std::unique_ptr<AppContainer>()> failingContainer; // none: the real one
        std::function<void()> failingUpgrade;                              // none: the real one
        Cause cause;
        QString storeVersion;
        QString title;
    };
    const QString unrecognised = QStringLiteral("This app does not recognise your library's file");
    const Case cases[] = {
        {"current shape stamped 11.0.0", [&] { stamped({11, 0, 0}); }, nullptr, nullptr, Cause::unrecognisedStore,
         QStringLiteral("11.0.0"), unrecognised},
        {"a version no build wrote", [&] { stamped({10, 5, 0}); }, nullptr, nullptr, Cause::unrecognisedStore,
         QStringLiteral("10.5.0"), unrecognised},
        {"not a store", [this] { writeLibraryTestFile(location.storeFile(), QByteArray(8192, 'x')); }, nullptr, nullptr,
         Cause::damagedStore, QString(), QStringLiteral("Your library's file cannot be read")},
        {"pages overwritten", damaged, nullptr, nullptr, Cause::damagedStore, QString(),
         QStringLiteral("Your library's file cannot be read")},
        {"upgrade stopped", [&] { stamped(persistence::versionIdentifier(persistence::SchemaVersionName::v12)); }, nullptr,
         [] { throw store::ObjectStoreError(Code::migrationFailed, QStringLiteral("the migration's transaction ended"), SQLITE_FULL); },
         Cause::upgradeFailed, QStringLiteral("12.0.0"), QStringLiteral("Your library could not be upgraded")},
        {"refused write", nullptr,
         []() -> std::unique_ptr<AppContainer> {
             throw store::ObjectStoreError(Code::saveFailed, QStringLiteral("attempt to write a readonly database"), SQLITE_READONLY);
         },
         nullptr, Cause::writeDenied, QString(), QStringLiteral("Your library could not be opened")},
        {"nothing known", nullptr, []() -> std::unique_ptr<AppContainer> { throw std::runtime_error("odd"); }, nullptr,
         Cause::unknown, QString(), QStringLiteral("Your library could not be opened")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &file : QDir(root).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(root).filePath(file));
        if (c.prepare)
            c.prepare();
        const QByteArray storeBytes = QFile::exists(location.storeFile()) ? libraryTestFileBytes(location.storeFile()) : QByteArray();
        auto env = environment();
        if (c.failingContainer)
            env.makeContainer = [&c](const LibraryLocation &) { return c.failingContainer(); };
        if (c.failingUpgrade)
            env.upgradeStore = [&c](const LibraryLocation &, store::UpgradeProgress &) { c.failingUpgrade(); };
        LibraryBootstrap bootstrap(std::move(env));
        ASSERT_TRUE(upgradeEnded(bootstrap));
        const auto failure = failureOf(bootstrap);
        EXPECT_EQ(failure.failureCase(), LibraryOpenFailure::Case::storeUnavailable);
        EXPECT_EQ(failure.cause(), c.cause) << failure.reason().toStdString();
        EXPECT_EQ(failure.storeVersion(), c.storeVersion);
        EXPECT_EQ(bootstrap.screen(), QStringLiteral("storeUnavailable"));
        EXPECT_EQ(bootstrap.statusTitle(), c.title);
        EXPECT_EQ(bootstrap.statusMessage().contains(QStringLiteral("Quit other copies")), c.cause == Cause::unknown)
            << bootstrap.statusMessage().toStdString();
        EXPECT_TRUE(bootstrap.statusMessage().endsWith(QStringLiteral("\n\n") + failure.reason()));
        if (!storeBytes.isEmpty()) {
            EXPECT_EQ(libraryTestFileBytes(location.storeFile()), storeBytes);
        }
        EXPECT_FALSE(QFile::exists(location.manifestFile()));
        // No copy or scratch file of a refused upgrade is left beside the store.
        EXPECT_EQ(QDir(root).entryList({QStringLiteral("Tavrel.store.*"), QStringLiteral("*-migrated*"), QStringLiteral("*-fill*")},
                                        QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

// The upgrade of an earlier store runs off the main thread: the event loop turns at least every
// 100 ms all through it (the bootstrap is made from inside the loop, as the window's first frame
// would be, so an upgrade on this thread shows as one long gap), the gate reads what the upgrade
// is doing and a share done that only grows once the rows are counted, and the library opens at
// the current version with every card.
TEST_F(LibraryBootstrapTest, AnEarlierStoreIsUpgradedWhileTheEventLoopKeepsTurning)
{
    constexpr int cards = 1500;
    earlier_library_fixture::writeEarlierLibrary(location.storeFile(), cards, 10);

    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> upgradeEnd{Clock::time_point::max().time_since_epoch().count()};
    std::atomic<qint64> upgradeMilliseconds{0};
    auto env = environment();
    env.upgradeStore = [&](const LibraryLocation &where, store::UpgradeProgress &progress) {
        QElapsedTimer upgradeClock;
        upgradeClock.start();
        PersistenceController::upgradeEarlierStore(where.storeFile(), where.legacySyncStateFile(), progress);
        upgradeMilliseconds = upgradeClock.elapsed();
        upgradeEnd = Clock::now().time_since_epoch().count();
    };

    std::optional<LibraryBootstrap> bootstrap;
    Clock::duration longestGap{};
    const Clock::time_point started = Clock::now();
    Clock::time_point lastTick = started;
    QStringList longGaps; // where each gap over 50 ms began and what the gate showed after it
    QStringList steps;
    std::vector<double> fractions;
    QString lastDetail;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        // Only the time up to the upgrade's end counts: the container is built on this thread after it.
        const Clock::time_point end{Clock::duration(upgradeEnd.load())};
        if (lastTick < end) {
            const Clock::duration gap = std::min(now, end) - lastTick;
            longestGap = std::max(longestGap, gap);
            if (gap > std::chrono::milliseconds(50))
                longGaps << QStringLiteral("%1 ms at %2 ms (%3)")
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count())
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(lastTick - started).count())
                                .arg(bootstrap ? bootstrap->phase() + QLatin1Char(' ') + bootstrap->upgradeStepTitle()
                                               : QStringLiteral("before the bootstrap"));
        }
        lastTick = now;
        if (bootstrap && bootstrap->phase() == QStringLiteral("upgrading")) {
            if (steps.isEmpty() || steps.back() != bootstrap->upgradeStepTitle())
                steps << bootstrap->upgradeStepTitle();
            fractions.push_back(bootstrap->upgradeFraction());
            lastDetail = bootstrap->upgradeDetail();
        }
    });
    ticker.start();
    QTimer::singleShot(0, [&] { bootstrap.emplace(env); });
    ASSERT_TRUE(bootstrapTestWaitFor([&] { return bootstrap && bootstrap->phase() != QStringLiteral("upgrading"); }, 180'000));
    ticker.stop();

    ASSERT_EQ(bootstrap->phase(), QStringLiteral("ready")) << bootstrap->statusMessage().toStdString();
    // The store took long enough to upgrade for a freeze to show.
    ASSERT_GT(upgradeMilliseconds.load(), 300);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count(), 100)
        << "the upgrade took " << upgradeMilliseconds.load() << " ms; gaps: " << longGaps.join(QStringLiteral(", ")).toStdString();

    EXPECT_GE(steps.size(), 4) << steps.join(QStringLiteral(" / ")).toStdString();
    ASSERT_FALSE(fractions.empty());
    const auto determinate = std::find_if(fractions.begin(), fractions.end(), [](double f) { return f >= 0; });
    ASSERT_NE(determinate, fractions.end());
    EXPECT_TRUE(std::is_sorted(determinate, fractions.end()));
    EXPECT_GT(fractions.back(), 0.5);
    EXPECT_LE(fractions.back(), 1.0);
    EXPECT_TRUE(lastDetail.endsWith(QStringLiteral(" · about 1,500 cards and 15,000 reviews"))) << lastDetail.toStdString();

    EXPECT_EQ(store::probeStore(location.storeFile(), {}).metadata->version.text(), LibraryBootstrap::currentVersion());
    EXPECT_EQ(bootstrap->container()->deckRepository()->allDeckMetadata().size(), std::size_t(100));
    const auto manifest = decodeLibraryManifest(libraryTestFileBytes(location.manifestFile()).toStdString());
    EXPECT_EQ(manifest.schemaVersion, LibraryBootstrap::currentVersion());
}

// Closing the app during an upgrade stops it at its next step: the store stays as it was found,
// nothing of the upgrade is left beside it, and the next start upgrades it from the beginning.
TEST_F(LibraryBootstrapTest, AQuitDuringTheUpgradeLeavesTheStoreAsItWasForTheNextStart)
{
    earlier_library_fixture::writeEarlierLibrary(location.storeFile(), 300, 10);
    const QByteArray found = libraryTestFileBytes(location.storeFile());
    {
        std::atomic<bool> migrating{false};
        auto env = environment();
        env.upgradeStore = [&](const LibraryLocation &where, store::UpgradeProgress &progress) {
            store::UpgradeProgress *held = nullptr;
            store::UpgradeProgress observed([&](store::UpgradeProgress::Step step) {
                if (step == store::UpgradeProgress::Step::migrating) {
                    migrating = true;
                    // Holds the step until the bootstrap is being destroyed.
                    while (!progress.stopRequested())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    held->requestStop();
                }
            });
            held = &observed;
            PersistenceController::upgradeEarlierStore(where.storeFile(), where.legacySyncStateFile(), observed);
        };
        LibraryBootstrap bootstrap(std::move(env));
        EXPECT_EQ(bootstrap.phase(), QStringLiteral("upgrading"));
        ASSERT_TRUE(bootstrapTestWaitFor([&] { return migrating.load(); }, 60'000));
        // Neither Try Again nor any other opening starts a second upgrade meanwhile.
        bootstrap.retry();
        EXPECT_EQ(bootstrap.phase(), QStringLiteral("upgrading"));
    }
    EXPECT_EQ(libraryTestFileBytes(location.storeFile()), found);
    EXPECT_EQ(QDir(root).entryList({QStringLiteral("Tavrel.store.*")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFile::exists(location.manifestFile()));

    LibraryBootstrap next(environment());
    ASSERT_TRUE(upgradeEnded(next));
    ASSERT_EQ(next.phase(), QStringLiteral("ready")) << next.statusMessage().toStdString();
    EXPECT_EQ(next.container()->deckRepository()->allDeckMetadata().size(), std::size_t(100));
}

} // namespace
} // namespace tavrel
