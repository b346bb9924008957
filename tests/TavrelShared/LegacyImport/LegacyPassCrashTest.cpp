// A first open of an earlier library, killed with SIGKILL at random points and opened again until an
// open succeeds, ends exactly where an uninterrupted open ends: the same scope, rows, keys, envelopes,
// clocks, sequence numbers and mutation ids, one outbox row per event and entity, and the earlier sync
// state retired once. The opener that is killed is a forked copy of the test process. A library of
// this version resumes the pass step by step; one of an earlier version is upgraded on a copy beside
// it that a killed open leaves behind, and the next open starts that upgrade over.

#include "LegacyImportFixtures.h"
#include "LegacyJournalFixtures.h"
#include "LeakCheck.h"
#include "LibraryLocation/LibraryFileTestSupport.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/FaultyVfs.h"
#include "ObjectStore/Migration.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/UpgradeProgress.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "ScopeStampingFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrel {
namespace {

using namespace persistence;

constexpr int passCrashJournalRecords = 250;
// An instrumented build opens the library several times slower: fewer kills keep its run within the
// test time limit on a small machine, and the random kill points still cover the whole open.
#if defined(TAVREL_TEST_HAS_LSAN)
constexpr int passCrashIterations = 40;
constexpr int upgradeCrashIterations = 20;
#else
constexpr int passCrashIterations = 200;
constexpr int upgradeCrashIterations = 100;
#endif

QUuid passCrashId(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

store::ContainerOptions passCrashStoreOptions()
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.derivedTables = currentDerivedTables();
    return options;
}

// An earlier library: placeholder rows of all twelve classes (a folder, decks, cards with review states,
// the journal, policy events, a daily goal, activity, a study plan and calendar rows), and an earlier
// sync state with one account.
void writePassCrashSyncState(const QString &syncStatePath)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(syncStatePath).path()));
    writeLibraryTestFile(syncStatePath, QByteArray::fromStdString(
                                            nlohmann::json{{"accounts", {{"K", legacy_fixtures::accountWithSyncState(7)}}},
                                                           {"activeKey", "K"}}
                                                .dump()));
}

void writePassCrashFixture(const QString &storePath, const QString &syncStatePath)
{
    const auto &schema = schemaOf(currentSchemaVersion);
    {
        auto container = store::ModelContainer::open(store::StoreLocation::file(storePath), schema,
                                                     &schemaMigrationPlan(), passCrashStoreOptions());
        store::ModelContext context = container->mainContext();
        const QString scope = legacy_fixtures::placeholderScope;
        const auto placeholder = [&](QStringView entity, int seed) {
            return legacy_fixtures::insertPlaceholderRow(context, entity, seed, passCrashId(seed), scope);
        };
        store::Record folder = placeholder(u"PersistedFolder", 1);
        folder.set(u"parentId", store::Value());
        folder.set(u"archivedAt", store::Value());
        for (int d = 0; d < 3; ++d) {
            store::Record deck = placeholder(u"PersistedDeck", 10 + d);
            deck.set(u"folderId", passCrashId(1));
            deck.setToOne(u"folder", folder);
            deck.set(u"archivedAt", store::Value());
            for (int c = 0; c < 4; ++c) {
                store::Record card = placeholder(u"PersistedFlashcard", 100 + d * 10 + c);
                card.set(u"deckId", passCrashId(10 + d));
                card.set(u"typeRaw", QStringLiteral("basic"));
                card.set(u"frontData", QByteArray(R"({"blocks":[{"type":"text","text":"front"}]})"));
                card.set(u"optionsData", QByteArray("[]"));
                card.setToOne(u"deck", deck);
                if (c % 2 == 1)
                    card.set(u"noteId", passCrashId(10 + d)); // two cards share a note
                store::Record state = store::Record::create(schema, u"PersistedReviewState");
                persistence::testing::fillRequiredAttributes(state, c);
                state.set(u"scopeId", scope);
                state.setToOne(u"card", card);
            }
        }
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'679'870'000'000, Qt::UTC);
        for (int i = 0; i < passCrashJournalRecords; ++i) {
            // Some share an instant, so the clock's counter advances too.
            const QDateTime at = start.addSecs(i / 3);
            if (i % 5 == 4)
                legacy_journal_fixtures::insertLegacyPractice(context, scope, passCrashId(1000 + i), at);
            else
                legacy_journal_fixtures::insertLegacyReview(context, scope, passCrashId(1000 + i), at);
        }
        placeholder(u"PersistedSchedulerPolicyEventRecord", 2000);
        placeholder(u"PersistedDailyGoal", 2001);
        placeholder(u"PersistedActivityEvent", 2002);
        placeholder(u"PersistedDeckStudyPlan", 2003);
        placeholder(u"PersistedPersonalCalendarEvent", 2004);
        placeholder(u"PersistedClassSchedule", 2005);
        placeholder(u"PersistedClassScheduleException", 2006);
        context.save();
    }
    ASSERT_FALSE(QFile::exists(storePath + QStringLiteral("-wal")));
    writePassCrashSyncState(syncStatePath);
}

// A 2.0.0 library, before scopes existed: decks, cards with their review states, the review history as
// that version wrote it and a daily goal; the same earlier sync state.
void writeVersion2CrashFixture(const QString &storePath, const QString &syncStatePath)
{
    const auto row = [](store::ModelContext &context, QStringView entity, int seed) {
        store::Record record = store::Record::create(context.schema(), entity);
        persistence::testing::fillRequiredAttributes(record, seed);
        return record;
    };
    store::createStoreAtVersion(storePath, schemaOf(SchemaVersionName::v2), [&](store::ModelContext &context) {
        int seed = 0;
        context.insert(row(context, u"PersistedFolder", ++seed));
        for (int d = 0; d < 3; ++d) {
            store::Record deck = row(context, u"PersistedDeck", ++seed);
            context.insert(deck);
            for (int c = 0; c < 4; ++c) {
                store::Record card = row(context, u"PersistedFlashcard", ++seed);
                card.set(u"deckId", *deck.get<QUuid>(u"id"));
                card.set(u"frontData", QByteArray(R"({"blocks":[{"kind":"text","text":"front"}]})"));
                context.insert(card);
                card.setToOne(u"deck", deck);
                store::Record state = row(context, u"PersistedReviewState", ++seed);
                context.insert(state);
                state.setToOne(u"card", card);
            }
        }
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'679'870'000'000, Qt::UTC);
        for (int i = 0; i < passCrashJournalRecords; ++i) {
            store::Record event = row(context, u"PersistedReviewEventRecord", ++seed);
            legacy_journal_fixtures::fillEarlierReviewEvent(event, start.addSecs(i / 3));
            context.insert(event);
        }
        context.insert(row(context, u"PersistedDailyGoal", ++seed));
        // A review state whose card is gone: it follows no card into the chosen scope.
        context.insert(row(context, u"PersistedReviewState", ++seed));
    });
    writePassCrashSyncState(syncStatePath);
}

QString passCrashValueText(const store::Value &value)
{
    return std::visit(
        [](const auto &v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return QStringLiteral("-");
            else if constexpr (std::is_same_v<V, QString>)
                return v;
            else if constexpr (std::is_same_v<V, QUuid>)
                return v.toString(QUuid::WithoutBraces);
            else if constexpr (std::is_same_v<V, std::int64_t>)
                return QString::number(v);
            else if constexpr (std::is_same_v<V, double>)
                return QString::number(v, 'g', 17);
            else if constexpr (std::is_same_v<V, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<V, store::Instant>)
                return QString::number(v.time_since_epoch().count());
            else if constexpr (std::is_same_v<V, QByteArray>)
                return QString::fromLatin1(v.toBase64());
            else
                return QString::number(qsizetype(v.size()));
        },
        value.storage());
}

// What a row is known by when another row points at it.
QString passCrashIdentity(const store::Record &row)
{
    if (!row)
        return QStringLiteral("none");
    for (const char16_t *key : {u"scopedKey", u"scopeId"})
        if (row.entity().propertyIndex(key) >= 0)
            return row.entity().name + "@" + passCrashValueText(row.value(key));
    return row.entity().name;
}

// Every row of the store as sorted lines of its values and links, leaving out what an open makes afresh
// each time (creation times, random conflict and content-change ids, staging times).
std::vector<QString> passCrashEndState(store::ModelContext &context)
{
    static const QSet<QString> madeAfresh = {QStringLiteral("PersistedLocalDataScope.createdAt"),
                                             QStringLiteral("PersistedContentOutboxEntry.clientMutationId"),
                                             QStringLiteral("PersistedContentOutboxEntry.updatedAt"),
                                             QStringLiteral("PersistedSyncConflict.conflictId")};
    std::vector<QString> lines;
    for (const store::Entity &entity : context.schema()->entities()) {
        for (const store::Record &row : context.fetch({entity.name, {}, {}, {}})) {
            QString line = entity.name;
            for (std::size_t i = 0; i < entity.properties.size(); ++i) {
                const store::Property &property = entity.properties[i];
                if (madeAfresh.contains(entity.name + "." + property.name) || property.type == store::PropertyType::toMany)
                    continue;
                line += " " + property.name + "=";
                line += property.type == store::PropertyType::toOne ? passCrashIdentity(row.toOne(property.name))
                                                                     : passCrashValueText(row.value(int(i)));
            }
            lines.push_back(std::move(line));
        }
    }
    // The derived tables, which an upgrade beside the store partly fills beside its review history:
    // their objects, fingerprints and rows (the deck revisions start at random, the search texts are
    // worked out after the open).
    for (const auto &row : context.select("SELECT type || ' ' || name || ' on ' || tbl_name FROM sqlite_master WHERE "
                                          "name LIKE '\\_tavrel\\_derived\\_%' ESCAPE '\\'",
                                          {}, {store::PropertyType::text}))
        lines.push_back(QStringLiteral("derived ") + *row[0].getIf<QString>());
    for (const auto &row : context.select("SELECT key || ' ' || value FROM _tavrel_meta WHERE key LIKE 'derived:%'", {},
                                          {store::PropertyType::text}))
        lines.push_back(QStringLiteral("derived ") + *row[0].getIf<QString>());
    for (const char *table : {"reviewSummary", "reviewTally", "reviewIntroductions", "reviewRetention", "reviewPauses",
                              "reviewQuarterHours", "deckStats", "cardSchedulingState", "journalTally"}) {
        const std::string name = std::string("_tavrel_derived_") + table;
        std::string columns;
        for (const auto &column : context.select("SELECT name FROM pragma_table_info('" + name + "')", {},
                                                 {store::PropertyType::text}))
            columns += (columns.empty() ? "" : " || ' ' || ") + std::string("quote(\"")
                       + column[0].getIf<QString>()->toStdString() + "\")";
        if (columns.empty())
            continue;
        for (const auto &row : context.select("SELECT " + columns + " FROM \"" + name + "\"", {}, {store::PropertyType::text}))
            lines.push_back(QStringLiteral("derived %1 ").arg(QLatin1String(table)) + *row[0].getIf<QString>());
    }
    // The declared indexes too: the pass builds some of them again after its bulk steps.
    for (const auto &row : context.select("SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' AND "
                                          "name LIKE '\\_declared\\_%' ESCAPE '\\'",
                                          {}, {store::PropertyType::text}))
        lines.push_back(QStringLiteral("index ") + *row[0].getIf<QString>());
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct PassCrashOpen {
    QString scope;
    std::vector<QString> rows;
    qint64 openMicroseconds = 0;
};

PassCrashOpen openPassCrashLibrary(const QString &storePath, const QString &syncStatePath)
{
    QElapsedTimer timer;
    timer.start();
    PersistenceController controller(false, storePath, syncStatePath);
    const qint64 elapsed = timer.nsecsElapsed() / 1000;
    auto context = controller.container()->mainContext();
    return {controller.scopeProvider().currentScope().rawValue(), passCrashEndState(context), elapsed};
}

void expectSamePassCrashRows(const std::vector<QString> &expected, const std::vector<QString> &actual, int iteration)
{
    if (expected == actual)
        return;
    std::vector<QString> missing, extra;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    ADD_FAILURE() << "iteration " << iteration << ": " << missing.size() << " rows missing, " << extra.size()
                  << " extra; first missing: " << (missing.empty() ? std::string() : missing.front().toStdString())
                  << "\nfirst extra: " << (extra.empty() ? std::string() : extra.front().toStdString());
}

// The opener that the parent kills: a forked copy of the test process that opens the library and
// leaves at once, without running any of the parent's destructors (its temporary folder above all).
pid_t startPassCrashOpener(const QString &storePath, const QString &syncStatePath)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    try {
        PersistenceController controller(false, storePath, syncStatePath);
    } catch (...) {
        _exit(1);
    }
    _exit(0);
}

using PassCrashFixture = std::function<void(const QString &storePath, const QString &syncStatePath)>;

void expectKilledOpensResume(const PassCrashFixture &writeFixture, int iterations)
{
    QTemporaryDir dir;
    const QString fixtureStore = dir.filePath(QStringLiteral("fixture.store"));
    const QString fixtureSyncState = dir.filePath(QStringLiteral("fixture-sync-state.json"));
    writeFixture(fixtureStore, fixtureSyncState);
    if (::testing::Test::HasFatalFailure())
        return;
    const QByteArray syncStateBytes = libraryTestFileBytes(fixtureSyncState);

    // Each run works on fresh copies in a folder of its own, as a library folder holds them.
    int runs = 0;
    const auto freshLibrary = [&](QString &store, QString &syncState) {
        const QString folder = dir.filePath(QStringLiteral("run%1").arg(++runs));
        store = folder + QStringLiteral("/Tavrel.store");
        syncState = folder + QStringLiteral("/TavrelSync/content-sync-state.v2.json");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/TavrelSync")));
        ASSERT_TRUE(QFile::copy(fixtureStore, store));
        ASSERT_TRUE(QFile::copy(fixtureSyncState, syncState));
    };
    const auto expectRetiredOnce = [&](const QString &syncState, int iteration) {
        EXPECT_FALSE(QFile::exists(syncState)) << "iteration " << iteration;
        const QDir retired(QFileInfo(syncState).path() + QStringLiteral("/Retired"));
        EXPECT_EQ(retired.entryList(QDir::Files).size(), 1) << "iteration " << iteration;
        EXPECT_EQ(libraryTestFileBytes(retired.filePath(QFileInfo(syncState).fileName())), syncStateBytes);
    };

    // The uninterrupted open, and how long it takes (the range of the kills).
    QString store, syncState;
    freshLibrary(store, syncState);
    const PassCrashOpen reference = openPassCrashLibrary(store, syncState);
    const qint64 openMicroseconds = std::max<qint64>(2000, reference.openMicroseconds);
    ASSERT_EQ(reference.scope, QStringLiteral("account:K"));
    EXPECT_EQ(std::count_if(reference.rows.begin(), reference.rows.end(),
                            [](const QString &line) { return line.startsWith(QStringLiteral("index ")); }),
              std::ptrdiff_t(persistence::currentIndexDeclarations().size()));

    expectRetiredOnce(syncState, -1);

    std::mt19937 random(20261218);
    // The kill range shrinks whenever an opener finishes first: on a busy machine the measured open
    // can be far slower than the openers that follow it.
    qint64 killRange = openMicroseconds * 5 / 4;
    std::uniform_int_distribution<int> killsBeforeReopen(1, 2);
    int interrupted = 0;
    for (int i = 0; i < iterations; ++i) {
        freshLibrary(store, syncState);
        for (int kill = killsBeforeReopen(random); kill > 0; --kill) {
            const pid_t child = startPassCrashOpener(store, syncState);
            ASSERT_GE(child, 0);
            usleep(useconds_t(std::uniform_int_distribution<qint64>(0, killRange)(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            if (WIFSIGNALED(status))
                ++interrupted;
            else {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the opener failed, status " << status;
                killRange = std::max<qint64>(1000, killRange * 2 / 3);
            }
        }
        const PassCrashOpen reopened = openPassCrashLibrary(store, syncState);
        ASSERT_EQ(reopened.scope, reference.scope) << "iteration " << i;
        expectSamePassCrashRows(reference.rows, reopened.rows, i);
        expectRetiredOnce(syncState, i);
        // Nothing of an upgrade built beside the store is left once an open succeeded.
        EXPECT_EQ(QDir(QFileInfo(store).path()).entryList({QStringLiteral("*.upgrading*")}, QDir::Files), QStringList())
            << "iteration " << i;
        if (::testing::Test::HasFailure())
            return;
        QDir(QFileInfo(store).path()).removeRecursively();
    }
    // Most openers were killed mid-way rather than finishing first.
    EXPECT_GT(interrupted, iterations / 2);
}

TEST(LegacyPassCrash, AKilledFirstOpenResumesToTheEndStateOfAnUninterruptedOne)
{
    expectKilledOpensResume(writePassCrashFixture, passCrashIterations);
}

TEST(LegacyPassCrash, AKilledUpgradeOfAnEarlierVersionStartsOverToTheEndStateOfAnUninterruptedOne)
{
    expectKilledOpensResume(writeVersion2CrashFixture, upgradeCrashIterations);
}

// An upgrade run on its own (as the start-up gate runs it, off the window's thread) that is killed with
// SIGKILL, or asked to stop, as each of its steps begins leaves the earlier store byte for byte as it
// was; the next open upgrades it to the end state of an uninterrupted one and leaves nothing beside it.
TEST(LegacyPassCrash, AnUpgradeKilledOrStoppedAtEachStepLeavesTheStoreAsItWas)
{
    QTemporaryDir dir;
    const QString fixtureStore = dir.filePath(QStringLiteral("fixture.store"));
    const QString fixtureSyncState = dir.filePath(QStringLiteral("fixture-sync-state.json"));
    writeVersion2CrashFixture(fixtureStore, fixtureSyncState);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QByteArray found = libraryTestFileBytes(fixtureStore);
    int runs = 0;
    const auto freshLibrary = [&](QString &store, QString &syncState) {
        const QString folder = dir.filePath(QStringLiteral("step%1").arg(++runs));
        store = folder + QStringLiteral("/Tavrel.store");
        syncState = folder + QStringLiteral("/TavrelSync/content-sync-state.v2.json");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/TavrelSync")));
        ASSERT_TRUE(QFile::copy(fixtureStore, store));
        ASSERT_TRUE(QFile::copy(fixtureSyncState, syncState));
    };

    // The uninterrupted upgrade: its steps as they begin, and the end state.
    QString store, syncState;
    freshLibrary(store, syncState);
    std::vector<store::UpgradeProgress::Step> steps;
    {
        store::UpgradeProgress progress([&](store::UpgradeProgress::Step step) { steps.push_back(step); });
        PersistenceController::upgradeEarlierStore(store, syncState, progress);
        EXPECT_DOUBLE_EQ(progress.snapshot().fraction, 1.0);
    }
    const std::vector<store::UpgradeProgress::Step> expectedSteps = {
        store::UpgradeProgress::Step::counting, store::UpgradeProgress::Step::copying,
        store::UpgradeProgress::Step::migrating, store::UpgradeProgress::Step::passing,
        store::UpgradeProgress::Step::deriving, store::UpgradeProgress::Step::finishing,
        store::UpgradeProgress::Step::finishing};
    ASSERT_EQ(steps, expectedSteps);
    const PassCrashOpen reference = openPassCrashLibrary(store, syncState);

    for (std::size_t at = 0; at < steps.size(); ++at) {
        for (const bool kill : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "step " << at << (kill ? " killed" : " stopped"));
            freshLibrary(store, syncState);
            bool interrupted = true;
            if (kill) {
                // A fresh process: a forked copy of this one, whose thread pool has run, would wait on
                // pool threads it does not have.
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    const QByteArray storeArg = store.toLocal8Bit();
                    const QByteArray syncArg = syncState.toLocal8Bit();
                    const QByteArray atArg = QByteArray::number(qulonglong(at));
                    ::setenv("TAVREL_UPGRADE_STEP_STORE", storeArg.constData(), 1);
                    ::setenv("TAVREL_UPGRADE_STEP_SYNC_STATE", syncArg.constData(), 1);
                    ::setenv("TAVREL_UPGRADE_STEP_KILL_AT", atArg.constData(), 1);
                    const char *const argv[] = {"tavrel_shared_tests",
                                                "--gtest_filter=LegacyPassCrash.UpgradeKilledAtAStepInItsOwnProcess", nullptr};
                    ::execv("/proc/self/exe", const_cast<char *const *>(argv));
                    _exit(127);
                }
                int status = 0;
                waitpid(child, &status, 0);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
            } else {
                // A stop asked for as a step begins is met as the next one begins; after the last
                // there is none, and the upgrade completes.
                std::size_t begun = 0;
                store::UpgradeProgress *stopped = nullptr;
                store::UpgradeProgress progress([&](store::UpgradeProgress::Step) {
                    if (begun++ == at)
                        stopped->requestStop();
                });
                stopped = &progress;
                interrupted = at + 1 < steps.size();
                try {
                    PersistenceController::upgradeEarlierStore(store, syncState, progress);
                    EXPECT_FALSE(interrupted) << "the upgrade went on past a stop";
                } catch (const store::ObjectStoreError &error) {
                    EXPECT_TRUE(interrupted) << error.what();
                    EXPECT_EQ(error.code(), store::ObjectStoreError::Code::migrationFailed);
                }
            }
            if (interrupted) {
                EXPECT_EQ(libraryTestFileBytes(store), found);
            }
            const PassCrashOpen reopened = openPassCrashLibrary(store, syncState);
            EXPECT_EQ(reopened.scope, reference.scope);
            expectSamePassCrashRows(reference.rows, reopened.rows, int(at));
            EXPECT_EQ(QDir(QFileInfo(store).path()).entryList({QStringLiteral("*.upgrading*"), QStringLiteral("*-migrated*"),
                                                                QStringLiteral("*-fill*")},
                                                               QDir::Files | QDir::Hidden),
                      QStringList());
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// The upgrade that the test above kills as a step begins, in a process of its own; nothing unless that
// test runs it.
TEST(LegacyPassCrash, UpgradeKilledAtAStepInItsOwnProcess)
{
    const QString store = qEnvironmentVariable("TAVREL_UPGRADE_STEP_STORE");
    if (store.isEmpty())
        GTEST_SKIP() << "run by AnUpgradeKilledOrStoppedAtEachStepLeavesTheStoreAsItWas";
    const QString syncState = qEnvironmentVariable("TAVREL_UPGRADE_STEP_SYNC_STATE");
    const std::size_t at = qEnvironmentVariable("TAVREL_UPGRADE_STEP_KILL_AT").toULongLong();
    std::size_t begun = 0;
    store::UpgradeProgress progress([&](store::UpgradeProgress::Step) {
        if (begun++ == at)
            ::raise(SIGKILL);
    });
    PersistenceController::upgradeEarlierStore(store, syncState, progress);
    ADD_FAILURE() << "the upgrade was not killed at begin " << at;
}

// An earlier store upgraded on the copy beside it has its review history copied straight into the
// scope the pass then chooses; one upgraded in place (no room for a copy) stamps it with the placeholder
// and moves it there. Both end alike, row versions included, whichever scope the earlier sync state
// selects; so does one whose learning outbox fill, copied in after the pass, runs out of room there and
// leaves the upgrade to the store itself, and one whose review history's derived tables run out of room
// beside it, which the store then fills itself. The copy, and so the upgraded store, is in pages of 16 KiB.
// A fresh signed-out scope is random and so are the ids the journal derives from it: there
// the review history's keys and versions are compared, under one name.
TEST(LegacyPassCrash, AnUpgradeBesideTheStoreEndsWhereOneInPlaceEnds)
{
    enum class SyncState { oneAccount, none, corrupt };
    for (const SyncState syncStateKind : {SyncState::oneAccount, SyncState::none, SyncState::corrupt}) {
        SCOPED_TRACE(int(syncStateKind));
        QTemporaryDir dir;
        const QString fixtureStore = dir.filePath(QStringLiteral("fixture.store"));
        const QString fixtureSyncState = dir.filePath(QStringLiteral("fixture-sync-state.json"));
        writeVersion2CrashFixture(fixtureStore, fixtureSyncState);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        struct Upgraded {
            QString scope;
            std::vector<QString> rows;
        };
        // `fullDiskUnder`: the files whose disk fills, none for an upgrade that succeeds beside the store.
        const auto upgrade = [&](const QString &name, const QString &fullDiskUnder) {
            const QString folder = dir.filePath(name);
            const QString store = folder + QStringLiteral("/Tavrel.store");
            const QString syncState = folder + QStringLiteral("/TavrelSync/content-sync-state.v2.json");
            EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/TavrelSync")));
            EXPECT_TRUE(QFile::copy(fixtureStore, store));
            if (syncStateKind == SyncState::oneAccount)
                EXPECT_TRUE(QFile::copy(fixtureSyncState, syncState));
            else if (syncStateKind == SyncState::corrupt)
                writeLibraryTestFile(syncState, "{ not a sync state");
            std::unique_ptr<store::testing::FaultyVfs> vfs;
            if (!fullDiskUnder.isEmpty()) {
                vfs = std::make_unique<store::testing::FaultyVfs>();
                vfs->arm(store::testing::FaultyVfs::Fault::diskFull, 1, fullDiskUnder);
            }
            PersistenceController controller(false, store, syncState);
            if (vfs) {
                EXPECT_GT(vfs->failures(), 0) << "the copy ran out of room";
                vfs->disarm();
            }
            EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.upgrading*")}, QDir::Files), QStringList());
            auto context = controller.container()->mainContext();
            // The copy is written anew in larger pages; a store upgraded in place keeps its own.
            for (const auto &row : context.select("PRAGMA page_size", {}, {store::PropertyType::int64}))
                EXPECT_EQ(row[0].getIf<std::int64_t>() ? *row[0].getIf<std::int64_t>() : 0,
                          fullDiskUnder.isEmpty() || fullDiskUnder.endsWith(QStringLiteral("-derived")) ? 16384 : 4096);
            Upgraded upgraded{controller.scopeProvider().currentScope().rawValue(), {}};
            if (syncStateKind != SyncState::none)
                upgraded.rows = passCrashEndState(context);
            // The review history and the library copied straight into the scope on the copy: their keys
            // and versions; the content outbox's rows in the order they were staged.
            for (const std::string entity : {"PersistedReviewEventRecord", "PersistedFolder", "PersistedDeck",
                                             "PersistedFlashcard", "PersistedNote"}) {
                for (const auto &row : context.select("SELECT '" + entity + " ' || \"scopedKey\" || ' version ' || "
                                                          "\"_version\" FROM \"" + entity + "\" ORDER BY 1",
                                                      {}, {store::PropertyType::text}))
                    upgraded.rows.push_back(*row[0].getIf<QString>());
            }
            // The review states, which follow their cards (and one without a card stays where it was).
            for (const auto &row : context.select("SELECT 'PersistedReviewState ' || \"_pk\" || ' ' || \"scopeId\" || "
                                                  "' version ' || \"_version\" FROM \"PersistedReviewState\"",
                                                  {}, {store::PropertyType::text}))
                upgraded.rows.push_back(*row[0].getIf<QString>());
            for (const auto &row : context.select("SELECT 'outbox ' || group_concat(\"scopedEntityKey\" || ' ' || \"_version\", "
                                                  "', ') FROM (SELECT * FROM \"PersistedContentOutboxEntry\" ORDER BY \"_pk\")",
                                                  {}, {store::PropertyType::text}))
                upgraded.rows.push_back(row[0].getIf<QString>() ? *row[0].getIf<QString>() : QStringLiteral("outbox none"));
            // The learning outbox's rows by row number, which is their push order among equal times, and
            // the number the next row takes.
            for (const auto &row : context.select("SELECT 'learning outbox ' || group_concat(\"_pk\" || ' ' || \"scopedEventKey\" || ' ' "
                                                  "|| \"_version\" || ' ' || \"enqueuedAt\", ', ') FROM (SELECT * FROM "
                                                  "\"PersistedLearningOutboxEntry\" ORDER BY \"_pk\")",
                                                  {}, {store::PropertyType::text}))
                upgraded.rows.push_back(row[0].getIf<QString>() ? *row[0].getIf<QString>() : QStringLiteral("learning outbox none"));
            for (const auto &row : context.select("SELECT 'learning outbox sequence ' || seq FROM sqlite_sequence "
                                                  "WHERE name = 'PersistedLearningOutboxEntry'",
                                                  {}, {store::PropertyType::text}))
                upgraded.rows.push_back(*row[0].getIf<QString>());
            return upgraded;
        };
        const Upgraded beside = upgrade(QStringLiteral("beside"), QString());
        if (syncStateKind == SyncState::oneAccount) {
            EXPECT_EQ(beside.scope, QStringLiteral("account:K"));
        }
        std::vector<QString> besideRows = beside.rows;
        std::sort(besideRows.begin(), besideRows.end());
        // The last: the derived tables' scratch file runs out of room, and the store fills them itself.
        const std::pair<QString, QString> fullDisks[] = {{QStringLiteral("inPlace"), QStringLiteral(".upgrading")},
                                                         {QStringLiteral("fillInPlace"), QStringLiteral(".upgrading-fill")},
                                                         {QStringLiteral("derivedInStore"), QStringLiteral(".upgrading-migrated-derived")}};
        for (const auto &[name, fullDiskUnder] : fullDisks) {
            SCOPED_TRACE(name.toStdString());
            // A scope awaiting its owner's decision stages no journal: it fills no outbox.
            if (syncStateKind == SyncState::corrupt && fullDiskUnder.endsWith(QStringLiteral("-fill")))
                continue;
            Upgraded inPlace = upgrade(name, fullDiskUnder);
            for (QString &line : inPlace.rows)
                line.replace(inPlace.scope, beside.scope);
            std::sort(inPlace.rows.begin(), inPlace.rows.end());
            expectSamePassCrashRows(inPlace.rows, besideRows, 0);
        }
        EXPECT_EQ(std::count_if(besideRows.begin(), besideRows.end(),
                                [&](const QString &line) {
                                    return line.startsWith(QStringLiteral("PersistedReviewEventRecord ") + beside.scope
                                                           + QStringLiteral("|"))
                                        && line.contains(QStringLiteral(" version "));
                                }),
                  passCrashJournalRecords);
    }
}

} // namespace
} // namespace tavrel
