#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/Migration.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/StoreFiles.h"
#include "ObjectStoreErrorCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace tavrel::store;
using namespace tavrel::store::properties;
using Code = ObjectStoreError::Code;
using tavrel::store::testing::codeOf;

namespace {

// Version 1: journal events keyed by their id, and a second table the chain also changes.
std::shared_ptr<const Schema> besideV1()
{
    static const auto s = Schema::make({1, 0, 0}, {
        {"Event", {uuid("id"), text("title"), int64("rank").optional()}},
        {"Other", {text("name")}},
    });
    return s;
}

// From version 2 on, events have a unique scoped key (written by the step), a scope and a defaulted note.
EntityDescription besideScopedEvent()
{
    return {"Event", {
        text("scopedKey").unique(),
        text("scopeId").defaultsTo("anonymous:unmigrated"),
        uuid("id"),
        text("title"),
        int64("rank").optional(),
        text("note").defaultsTo("none"),
    }};
}

// Version 2: the scoped events; the other table gains a defaulted column.
std::shared_ptr<const Schema> besideV2()
{
    static const auto s = Schema::make({2, 0, 0}, {besideScopedEvent(), {"Other", {text("name"), int64("weight").defaultsTo(std::int64_t(1))}}});
    return s;
}

// Version 3: only the other table changes again.
std::shared_ptr<const Schema> besideV3()
{
    static const auto s = Schema::make({3, 0, 0}, {
        besideScopedEvent(),
        {"Other", {text("name"), int64("weight").defaultsTo(std::int64_t(1)), text("tag").optional()}},
    });
    return s;
}

StageRowValues besideKeyedEvents()
{
    StageRowValues step;
    step.from = besideV1();
    step.entities = {{QStringLiteral("Event"),
                      {{QStringLiteral("scopedKey"), QStringLiteral("{scopeId} || '|' || tavrel_uuid_text({id})")}},
                      {}}};
    step.stageEntities = {QStringLiteral("Other")};
    return step;
}

QUuid besideEventId(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

QString besideEventTitle(int n)
{
    return QStringLiteral("event %1 \u05e9\u05dc\u05d5\u05dd \U0001F600").arg(n);
}

std::vector<QString> besideLines(ModelContext &c, const std::string &sql)
{
    std::vector<QString> out;
    for (const auto &row : c.select(sql, {}, {PropertyType::text}))
        out.push_back(row[0].getIf<QString>() ? *row[0].getIf<QString>() : QStringLiteral("(null)"));
    return out;
}

// Everything a migrated copy holds: its schema, every row of both tables, the sequences.
std::vector<QString> besideStateOf(ModelContext &c)
{
    std::vector<QString> state = besideLines(c, "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '-') "
                                          "FROM sqlite_schema ORDER BY name");
    for (const QString &line : besideLines(c, "SELECT \"_pk\" || ' ' || \"_version\" || ' ' || \"scopedKey\" || ' ' || \"scopeId\" "
                                        "|| ' ' || hex(\"id\") || ' ' || \"title\" || ' ' || coalesce(\"rank\", '-') || ' ' "
                                        "|| \"note\" FROM \"Event\" ORDER BY \"_pk\""))
        state.push_back(line);
    for (const QString &line : besideLines(c, "SELECT \"_pk\" || ' ' || \"name\" || ' ' || \"weight\" FROM \"Other\" ORDER BY 1"))
        state.push_back(line);
    for (const QString &line : besideLines(c, "SELECT name || ' ' || seq FROM sqlite_sequence ORDER BY 1"))
        state.push_back(line);
    EXPECT_EQ(besideLines(c, "PRAGMA integrity_check"), std::vector<QString>{QStringLiteral("ok")});
    return state;
}

// Derived tables over the events: a count per scope (with an index its fill makes), a count of those
// counts kept by triggers on the first table, and names of the other table, which a scratch file of
// events alone cannot fill.
std::vector<DerivedTableDeclaration> besideDerivedTables()
{
    DerivedTableDeclaration perScope;
    perScope.name = QStringLiteral("_tavrel_derived_eventsPerScope");
    perScope.createTable = "CREATE TABLE \"_tavrel_derived_eventsPerScope\" (scopeId TEXT PRIMARY KEY, n INTEGER NOT NULL) WITHOUT ROWID";
    perScope.fill = {"CREATE INDEX IF NOT EXISTS \"_tavrel_derived_eventsPerScope_byCount\" ON \"_tavrel_derived_eventsPerScope\" (n)",
                     "INSERT INTO \"_tavrel_derived_eventsPerScope\" (scopeId, n) SELECT \"scopeId\", count(*) FROM \"Event\" GROUP BY 1"};
    const std::string add = "INSERT INTO \"_tavrel_derived_eventsPerScope\" (scopeId, n) VALUES (NEW.\"scopeId\", 1) "
                            "ON CONFLICT (scopeId) DO UPDATE SET n = n + 1;";
    const std::string remove = "UPDATE \"_tavrel_derived_eventsPerScope\" SET n = n - 1 WHERE scopeId = OLD.\"scopeId\";"
                               " DELETE FROM \"_tavrel_derived_eventsPerScope\" WHERE scopeId = OLD.\"scopeId\" AND n = 0;";
    perScope.triggers = {
        derivedTableTrigger(perScope.name.toStdString(), "insert", "AFTER INSERT ON \"Event\"", add),
        derivedTableTrigger(perScope.name.toStdString(), "delete", "AFTER DELETE ON \"Event\"", remove),
        derivedTableTrigger(perScope.name.toStdString(), "move", "AFTER UPDATE OF \"scopeId\" ON \"Event\"", remove + " " + add),
    };

    DerivedTableDeclaration scopes;
    scopes.name = QStringLiteral("_tavrel_derived_scopeCount");
    scopes.createTable = "CREATE TABLE \"_tavrel_derived_scopeCount\" (k INTEGER PRIMARY KEY, scopes INTEGER NOT NULL)";
    scopes.fill = {"INSERT INTO \"_tavrel_derived_scopeCount\" (k, scopes) SELECT 1, count(*) FROM \"_tavrel_derived_eventsPerScope\""};
    scopes.triggers = {
        derivedTableTrigger(scopes.name.toStdString(), "insert", "AFTER INSERT ON \"_tavrel_derived_eventsPerScope\"",
                            "UPDATE \"_tavrel_derived_scopeCount\" SET scopes = scopes + 1;"),
        derivedTableTrigger(scopes.name.toStdString(), "delete", "AFTER DELETE ON \"_tavrel_derived_eventsPerScope\"",
                            "UPDATE \"_tavrel_derived_scopeCount\" SET scopes = scopes - 1;"),
    };

    DerivedTableDeclaration names;
    names.name = QStringLiteral("_tavrel_derived_otherNames");
    names.createTable = "CREATE TABLE \"_tavrel_derived_otherNames\" (name TEXT PRIMARY KEY) WITHOUT ROWID";
    names.fill = {"INSERT INTO \"_tavrel_derived_otherNames\" (name) SELECT \"name\" FROM \"Other\""};
    names.triggers = {derivedTableTrigger(names.name.toStdString(), "insert", "AFTER INSERT ON \"Other\"",
                                          "INSERT INTO \"_tavrel_derived_otherNames\" (name) VALUES (NEW.\"name\");")};
    // Kept by triggers on the events, but filled from both tables: made over the store as it stands
    // before the rows come in, and filled again after them.
    DerivedTableDeclaration withOthers;
    withOthers.name = QStringLiteral("_tavrel_derived_eventsWithOthers");
    withOthers.createTable = "CREATE TABLE \"_tavrel_derived_eventsWithOthers\" (k INTEGER PRIMARY KEY, n INTEGER NOT NULL)";
    withOthers.fill = {"INSERT INTO \"_tavrel_derived_eventsWithOthers\" (k, n) SELECT 1, count(*) FROM \"Event\" "
                       "WHERE EXISTS (SELECT 1 FROM \"Other\")"};
    withOthers.triggers = {
        derivedTableTrigger(withOthers.name.toStdString(), "insert", "AFTER INSERT ON \"Event\"",
                            "UPDATE \"_tavrel_derived_eventsWithOthers\" SET n = n + 1;"),
        derivedTableTrigger(withOthers.name.toStdString(), "delete", "AFTER DELETE ON \"Event\"",
                            "UPDATE \"_tavrel_derived_eventsWithOthers\" SET n = n - 1;"),
    };
    return {perScope, scopes, names, withOthers};
}

// The derived tables as a store holds them: their objects, rows and fingerprints.
std::vector<QString> besideDerivedStateOf(ModelContext &c)
{
    std::vector<QString> state = besideLines(c, "SELECT type || ' ' || name || ' ' || tbl_name FROM sqlite_schema "
                                                "WHERE name LIKE '\\_tavrel\\_derived\\_%' ESCAPE '\\' ORDER BY name");
    for (const QString &line : besideLines(c, "SELECT scopeId || ' ' || n FROM \"_tavrel_derived_eventsPerScope\" ORDER BY 1"))
        state.push_back(line);
    for (const QString &line : besideLines(c, "SELECT 'scopes ' || scopes FROM \"_tavrel_derived_scopeCount\""))
        state.push_back(line);
    for (const QString &line : besideLines(c, "SELECT name FROM \"_tavrel_derived_otherNames\" ORDER BY 1"))
        state.push_back(line);
    for (const QString &line : besideLines(c, "SELECT 'with others ' || n FROM \"_tavrel_derived_eventsWithOthers\""))
        state.push_back(line);
    for (const QString &line : besideLines(c, "SELECT key || ' ' || value FROM _tavrel_meta WHERE key LIKE 'derived:%' ORDER BY 1"))
        state.push_back(line);
    return state;
}

// Moves one event to another scope, removes one and adds one, as a pass might after the rows are in.
void besideEditEvents(ModelContext &c)
{
    c.execute({QStringLiteral("Event"), QStringLiteral("UPDATE {@table} SET {scopeId} = 'other:scope' WHERE {@row} = 10"), {}});
    for (const Record &event : c.fetch({QStringLiteral("Event"), Predicate::equals(QStringLiteral("title"), besideEventTitle(20)), {}, {}}))
        c.remove(event);
    Record added = Record::create(c.schema(), u"Event");
    added.set(u"scopedKey", QStringLiteral("third:scope|added"));
    added.set(u"scopeId", QStringLiteral("third:scope"));
    added.set(u"id", besideEventId(999));
    added.set(u"title", QStringLiteral("added"));
    c.insert(added);
    c.save();
}

std::int64_t besideEventCount(ModelContext &c)
{
    return c.count(QStringLiteral("Event"), {});
}

class MigrationBesideTest : public ::testing::Test {
public:
    QTemporaryDir dir;
    // In a folder whose name a file URI must escape.
    QString original = dir.filePath(QStringLiteral("a folder ?#%25 \u00e9/library.store"));
    const MigrationPlan plan{{besideV1(), besideV2(), besideV3()}, {}, {besideKeyedEvents()}};

protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(original).path()));
        // Events with and without an optional value, and deleted ones whose row numbers stay retired.
        createStoreAtVersion(original, besideV1(), [](ModelContext &c) {
            for (int i = 0; i < 300; ++i) {
                Record event = Record::create(c.schema(), u"Event");
                event.set(u"id", besideEventId(i));
                event.set(u"title", besideEventTitle(i));
                if (i % 3 == 0)
                    event.set(u"rank", std::int64_t(i));
                c.insert(event);
            }
            for (int i = 0; i < 5; ++i) {
                Record other = Record::create(c.schema(), u"Other");
                other.set(u"name", QStringLiteral("other %1").arg(i));
                c.insert(other);
            }
        });
        auto container = ModelContainer::open(StoreLocation::file(original), besideV1());
        ModelContext c = container->mainContext();
        const std::vector<Record> events = c.fetch({QStringLiteral("Event"), {}, {}, {}});
        c.remove(events[6]);
        c.remove(events.back());
        c.save();
    }

public:
    ContainerOptions options(bool beside, const QString &entity = QStringLiteral("Event")) const
    {
        ContainerOptions options;
        options.durability = ContainerOptions::Durability::disposable;
        options.indexes = {{QStringLiteral("Event"), QStringLiteral("byTitle"), {QStringLiteral("scopeId"), QStringLiteral("title")}}};
        if (beside)
            options.migrationBeside = ContainerOptions::MigrationBeside{original, entity};
        return options;
    }

    // With the derived tables left until the rows come in, as the upgrade opens its copy.
    ContainerOptions derivedOptions(bool beside) const
    {
        ContainerOptions o = options(beside);
        o.derivedTables = besideDerivedTables();
        o.deferDerivedTables = true;
        return o;
    }

    std::shared_ptr<ModelContainer> openCopy(const QString &name, const ContainerOptions &options)
    {
        const QString copy = dir.filePath(name);
        copyStore(original, copy);
        return ModelContainer::open(StoreLocation::file(copy), besideV3(), &plan, options);
    }
};

TEST_F(MigrationBesideTest, RowsMigratedBesideEndAsTheChainsOwnCopy)
{
    std::vector<QString> reference;
    {
        auto container = openCopy(QStringLiteral("chain.store"), options(false));
        ModelContext c = container->mainContext();
        reference = besideStateOf(c);
    }
    ASSERT_EQ(std::count_if(reference.begin(), reference.end(), [](const QString &l) { return l.contains(u"|00000000"); }), 298);

    const QString copy = dir.filePath(QStringLiteral("beside.store"));
    auto container = openCopy(QStringLiteral("beside.store"), options(true));
    ModelContext c = container->newContext();
    // Left to the thread until asked for; the rest of the chain is in.
    EXPECT_EQ(besideEventCount(c), 0);
    EXPECT_EQ(c.count(QStringLiteral("Other"), {}), 5);
    c.copyInRowsMigratedBeside();
    EXPECT_EQ(besideEventCount(c), 298);
    c.copyInRowsMigratedBeside(); // nothing left: a second call does nothing
    EXPECT_EQ(besideStateOf(c), reference);
    // The scratch file goes with the copy.
    EXPECT_FALSE(QFileInfo::exists(copy + QLatin1String(migratedBesideSuffix)));
    // The declared index is back and the unique key holds.
    EXPECT_EQ(besideLines(c, "SELECT name FROM sqlite_schema WHERE name = '_declared_Event__byTitle'").size(), 1u);
    Record repeat = Record::create(c.schema(), u"Event");
    repeat.set(u"scopedKey", QStringLiteral("anonymous:unmigrated|00000000-0000-4000-8000-000000000001"));
    repeat.set(u"id", besideEventId(1));
    repeat.set(u"title", QStringLiteral("again"));
    EXPECT_EQ(codeOf([&] {
                  c.insert(repeat);
                  c.save();
              }),
              Code::uniqueViolation);
}

TEST_F(MigrationBesideTest, DerivedTablesTakeTheRowsInWhenNobodyAskedForThem)
{
    auto container = openCopy(QStringLiteral("beside.store"), options(true));
    container->applyDerivedTables();
    ModelContext c = container->newContext();
    EXPECT_EQ(besideEventCount(c), 298);
}

// The derived tables whose fill reads only the migrated rows are filled beside them and come in with
// them, indexes and triggers and all, so that the store's later fill finds them current. The others
// are made over the store as it stands when the rows are asked for; one of them kept by triggers on
// the migrated table is filled again afterwards. Changes made after the rows came in reach every
// table through its triggers: the store ends as the chain's own copy filled at the end.
TEST_F(MigrationBesideTest, DerivedTablesOfTheMigratedRowsComeInWithThemAndKeepUpAfterwards)
{
    std::vector<QString> reference;
    {
        auto container = openCopy(QStringLiteral("chain.store"), derivedOptions(false));
        ModelContext c = container->newContext();
        besideEditEvents(c);
        container->applyDerivedTables();
        reference = besideDerivedStateOf(c);
    }
    ASSERT_TRUE(std::find(reference.begin(), reference.end(), QStringLiteral("scopes 3")) != reference.end());
    ASSERT_TRUE(std::find(reference.begin(), reference.end(), QStringLiteral("with others 298")) != reference.end());

    auto container = openCopy(QStringLiteral("beside.store"), derivedOptions(true));
    ModelContext c = container->newContext();
    c.copyInRowsMigratedBeside();
    EXPECT_EQ(besideLines(c, "SELECT name FROM sqlite_schema WHERE name LIKE '\\_tavrel\\_derived\\_%' ESCAPE '\\' ORDER BY name"),
              (std::vector<QString>{QStringLiteral("_tavrel_derived_eventsPerScope"),
                                    QStringLiteral("_tavrel_derived_eventsPerScope_byCount"),
                                    QStringLiteral("_tavrel_derived_eventsPerScope_delete"),
                                    QStringLiteral("_tavrel_derived_eventsPerScope_insert"),
                                    QStringLiteral("_tavrel_derived_eventsPerScope_move"),
                                    QStringLiteral("_tavrel_derived_otherNames"),
                                    QStringLiteral("_tavrel_derived_otherNames_insert"),
                                    QStringLiteral("_tavrel_derived_scopeCount"),
                                    QStringLiteral("_tavrel_derived_scopeCount_delete"),
                                    QStringLiteral("_tavrel_derived_scopeCount_insert")}));
    // Copied once: the second table's triggers were made after the first table's rows came in.
    EXPECT_EQ(besideLines(c, "SELECT scopeId || ' ' || n FROM \"_tavrel_derived_eventsPerScope\""),
              std::vector<QString>{QStringLiteral("anonymous:unmigrated 298")});
    EXPECT_EQ(besideLines(c, "SELECT 'scopes ' || scopes FROM \"_tavrel_derived_scopeCount\""),
              std::vector<QString>{QStringLiteral("scopes 1")});
    besideEditEvents(c);
    container->applyDerivedTables();
    EXPECT_EQ(besideDerivedStateOf(c), reference);
    EXPECT_EQ(besideLines(c, "PRAGMA integrity_check"), std::vector<QString>{QStringLiteral("ok")});
}

// Another connection holds the rows' file for a moment just as their indexes begin, as the derived
// tables' connection may while it starts on the file's log: the thread waits for it instead of failing
// the upgrade, and the rows come in with their derived tables as the chain's copy ends.
TEST_F(MigrationBesideTest, ALockHeldOnTheRowsFileForAMomentIsWaitedFor)
{
    const auto wholeState = [](ModelContext &c) {
        std::vector<QString> state = besideStateOf(c);
        const std::vector<QString> derived = besideDerivedStateOf(c);
        state.insert(state.end(), derived.begin(), derived.end());
        return state;
    };
    std::vector<QString> reference;
    {
        auto container = openCopy(QStringLiteral("chain.store"), derivedOptions(false));
        ModelContext c = container->newContext();
        container->applyDerivedTables();
        reference = wholeState(c);
    }

    // Joined however the test ends.
    std::jthread releaser;
    bool held = false;
    ContainerOptions o = derivedOptions(true);
    o.migrationFaults.besideIndexesBegin = [&](const QString &rowsFile) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(rowsFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return;
        }
        held = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        releaser = std::jthread([db] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db);
        });
    };
    {
        auto container = openCopy(QStringLiteral("beside.store"), o);
        ModelContext c = container->newContext();
        EXPECT_NO_THROW(c.copyInRowsMigratedBeside());
        container->applyDerivedTables();
        EXPECT_EQ(wholeState(c), reference);
    }
    releaser = {};
    EXPECT_TRUE(held) << "the rows' file was not held";
}

// The container closed, or the rows asked for, at any point of the thread's fills: a close leaves no
// scratch file behind, and rows asked for come in with every derived table as the chain's copy ends. A
// slow fill over the rows keeps the thread filling for a while.
TEST_F(MigrationBesideTest, TheThreadsFillsStopOrComeInWheneverTheContainerAsks)
{
    DerivedTableDeclaration slow;
    slow.name = QStringLiteral("_tavrel_derived_slowCount");
    slow.createTable = "CREATE TABLE \"_tavrel_derived_slowCount\" (k INTEGER PRIMARY KEY, n INTEGER NOT NULL)";
    slow.fill = {"INSERT INTO \"_tavrel_derived_slowCount\" (k, n) SELECT 1, (SELECT count(*) FROM \"Event\") + "
                 "(SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
                 "SELECT x FROM c)) - 300000"};
    slow.triggers = {derivedTableTrigger(slow.name.toStdString(), "insert", "AFTER INSERT ON \"Event\"",
                                         "UPDATE \"_tavrel_derived_slowCount\" SET n = n + 1;")};
    const auto slowOptions = [&](bool beside) {
        ContainerOptions o = derivedOptions(beside);
        o.derivedTables.insert(o.derivedTables.begin(), slow);
        return o;
    };
    std::vector<QString> reference;
    {
        auto container = openCopy(QStringLiteral("chain.store"), slowOptions(false));
        container->applyDerivedTables();
        ModelContext c = container->newContext();
        reference = besideDerivedStateOf(c);
        EXPECT_EQ(besideLines(c, "SELECT 'slow ' || n FROM \"_tavrel_derived_slowCount\""),
                  std::vector<QString>{QStringLiteral("slow 298")});
    }
    int i = 0;
    for (const int waitMs : {0, 1, 3, 10, 30, 100}) {
        SCOPED_TRACE(waitMs);
        const QString name = QStringLiteral("beside-%1.store").arg(i++);
        {
            auto container = openCopy(name, slowOptions(true));
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
        EXPECT_EQ(QDir(dir.path()).entryList({name + QStringLiteral("-*")}, QDir::Files), QStringList());
        const QString asked = QStringLiteral("asked-%1.store").arg(i);
        auto container = openCopy(asked, slowOptions(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        ModelContext c = container->newContext();
        c.copyInRowsMigratedBeside();
        container->applyDerivedTables();
        std::vector<QString> state = besideDerivedStateOf(c);
        EXPECT_EQ(state, reference);
        EXPECT_EQ(besideLines(c, "SELECT 'slow ' || n FROM \"_tavrel_derived_slowCount\""),
                  std::vector<QString>{QStringLiteral("slow 298")});
        // The rows' scratch file, its log and the derived tables' file, once the rows are in.
        EXPECT_EQ(QDir(dir.path()).entryList({asked + QStringLiteral("-*")}, QDir::Files), QStringList());
    }
}

// Where the rows cannot come from the store as found, the chain copies them itself: the table is full
// as soon as the copy opens, and ends as the chain's own copy.
TEST_F(MigrationBesideTest, TheChainCopiesTheRowsItselfWhereTheyCannotBeMigratedBeside)
{
    std::vector<QString> reference;
    {
        auto container = openCopy(QStringLiteral("chain.store"), options(false));
        ModelContext c = container->mainContext();
        reference = besideStateOf(c);
    }
    struct Case {
        const char *name;
        std::function<ContainerOptions(MigrationBesideTest &)> options;
        std::function<void(MigrationBesideTest &)> before;
    };
    const std::vector<Case> cases = {
        {"the store is gone", [](MigrationBesideTest &t) { return t.options(true); },
         [](MigrationBesideTest &t) { ASSERT_TRUE(QFile::remove(t.original)); }},
        {"the store has a log", [](MigrationBesideTest &t) { return t.options(true); },
         [](MigrationBesideTest &t) {
             QFile log(t.original + QStringLiteral("-wal"));
             ASSERT_TRUE(log.open(QIODevice::WriteOnly));
             log.write("not yet in the file");
         }},
        {"the store is another one", [](MigrationBesideTest &t) { return t.options(true); },
         [](MigrationBesideTest &t) {
             ASSERT_TRUE(QFile::remove(t.original));
             createStoreAtVersion(t.original, besideV2(), {});
         }},
        {"a table the chain does not change", [](MigrationBesideTest &t) { return t.options(true, QStringLiteral("Nothing")); }, {}},
        {"a store that is not disposable",
         [](MigrationBesideTest &t) {
             ContainerOptions o = t.options(true);
             o.durability = ContainerOptions::Durability::normal;
             return o;
         },
         {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("case%1.store").arg(++n);
        copyStore(original, dir.filePath(name + QStringLiteral(".source")));
        const QString saved = original;
        original = dir.filePath(name + QStringLiteral(".source"));
        if (c.before)
            c.before(*this);
        if (::testing::Test::HasFatalFailure())
            return;
        const ContainerOptions o = c.options(*this);
        original = saved;
        auto container = openCopy(name, o);
        ModelContext context = container->newContext();
        EXPECT_EQ(besideEventCount(context), 298);
        EXPECT_EQ(besideStateOf(context), reference);
        // A thread that gave up leaves no scratch file.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name) + QLatin1String(migratedBesideSuffix)));
    }
}

// The thread meets what the chain's own copy would: a repeated unique value. The copy in fails as the
// chain's copy fails, and keeps failing (applyDerivedTables too) rather than go on without the rows.
TEST_F(MigrationBesideTest, AFailureOfTheThreadFailsEveryCopyInAsTheChainWould)
{
    {
        auto container = ModelContainer::open(StoreLocation::file(original), besideV1());
        ModelContext c = container->mainContext();
        // Two events of one id make one scoped key.
        c.execute({QStringLiteral("Event"), QStringLiteral("UPDATE {@table} SET {id} = ?1 WHERE {@row} = 2"),
                   {Value(besideEventId(0))}});
        c.save();
    }
    EXPECT_EQ(codeOf([&] { (void)openCopy(QStringLiteral("chain.store"), options(false)); }), Code::uniqueViolation);

    auto container = openCopy(QStringLiteral("beside.store"), options(true));
    ModelContext c = container->newContext();
    EXPECT_EQ(codeOf([&] { c.copyInRowsMigratedBeside(); }), Code::uniqueViolation);
    EXPECT_EQ(codeOf([&] { c.copyInRowsMigratedBeside(); }), Code::uniqueViolation);
    EXPECT_EQ(codeOf([&] { container->applyDerivedTables(); }), Code::uniqueViolation);
    EXPECT_EQ(besideEventCount(c), 0);
}

TEST_F(MigrationBesideTest, AContainerClosedBeforeTheCopyInStopsTheThreadAndLeavesNoScratchFile)
{
    const QString copy = dir.filePath(QStringLiteral("beside.store"));
    {
        auto container = openCopy(QStringLiteral("beside.store"), options(true));
    }
    EXPECT_FALSE(QFileInfo::exists(copy + QLatin1String(migratedBesideSuffix)));
    // Those a killed upgrade left go with the copy's files: the rows' file with its log, and the
    // derived tables' file.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        for (const char *scratch : {migratedBesideSuffix, migratedDerivedSuffix}) {
            QFile left(copy + QLatin1String(scratch) + suffix);
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
            left.close();
        }
    removeStoreFiles(copy);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("beside.store-*")}, QDir::Files), QStringList());
}

} // namespace
