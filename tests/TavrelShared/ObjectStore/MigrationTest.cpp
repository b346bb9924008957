/*
 * Writes small stores at older schema versions, opens them at a newer one through a migration
 * plan, and checks both the rows that come out and the bytes left behind when the open fails. Four
 * shared schemas or steps (v1, v2, v2_1 and stampKeys) describe how a deck evolves, and the tests
 * combine them into chains. A test usually creates a closed file, reads its bytes and the folder
 * listing, opens it with a plan, and compares again. Later tests cover row values written during
 * the copy, journal-less copies, refusals, probing, copying a live store and a write-ahead log
 * left by a killed writer. A fixture folder keeps the tests apart, but cases looped inside one
 * test reuse the same path, so they must delete the previous file first.
 */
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

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace tavrel::store;
using namespace tavrel::store::properties;
using Code = ObjectStoreError::Code;
using tavrel::store::testing::codeOf;

namespace {

QByteArray bytesOf(const QString &path)
{
    // A file that cannot be opened gives an empty array, just as an empty file does. The probe
    // test's "missing" case relies on this: before and after are both empty unless the probe
    // creates a file with content.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString &dir)
{
    // Sorted by name, so that two listings of one folder compare equal whatever order the file
    // system returns. Comparing listings shows a leftover journal, log or scratch file that a look
    // at the store alone would miss.
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// An SQLite database of some other program.
void makePlainSqlite(const QString &path)
{
    sqlite3 *db = nullptr;
    // The ASSERT macros return from the enclosing function, which is why this helper returns void.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

std::vector<Record> all(ModelContext &c, const QString &entity)
{
    // With no predicate every row of the entity comes back. Callers index the result and expect
    // insertion order, for example "alpha" at 0 and "beta" at 1.
    return c.fetch({entity, {}, {}, {}});
}

// Sets only the id and the title, which is enough in all three versions: the subtitle is optional,
// and the scoped key and scope id have defaults. A required deck property without a default would
// break the callers.
Record insertDeck(ModelContext &c, const QString &title)
{
    Record r = Record::create(c.schema(), u"Deck");
    r.set(u"id", QUuid::createUuid());
    r.set(u"title", title);
    // Inserts without saving. Callers may go on changing the returned record, as the subtitle in
    // fillV1 is, and decide themselves whether to save or, in the copy test, to roll back.
    c.insert(r);
    return r;
}

// Version 1: decks with a unique id and a subtitle, and an entity that later goes away.
std::shared_ptr<const Schema> v1()
{
    // Built on the first call and shared afterwards, so that a plan, its stages and the open all
    // name the same schema object.
    static const auto s = Schema::make({1, 0, 0}, {
        {"Deck", {uuid("id").unique(), text("title"), text("subtitle").optional()}},
        {"Legacy", {text("name")}},
    });
    return s;
}

// Version 2: scope columns added (a constant and a per-row generated default), the subtitle
// dropped, the id no longer unique, folders added with a relationship to decks.
std::shared_ptr<const Schema> v2()
{
    // Legacy is declared exactly as in version 1. The row values test needs that: it is the table
    // whose layout stays and which is therefore updated in place, while Deck has to be copied.
    static const auto s = Schema::make({2, 0, 0}, {
        {"Deck", {
            text("scopedKey").generatedBy(generators::freshUuidText()),
            text("scopeId").defaultsTo("anonymous:unmigrated"),
            uuid("id"),
            text("title"),
            toOne("folder", "Folder").inverseOf("decks"),
        }},
        {"Legacy", {text("name")}},
        {"Folder", {text("name"), toMany("decks", "Deck").inverseOf("folder").onDelete(DeleteRule::cascade)}},
    });
    return s;
}

// Version 2.1: the scoped key becomes unique and the legacy entity is dropped.
std::shared_ptr<const Schema> v2_1()
{
    // Deck differs from version 2 only in the unique scoped key, so both steps of 1 -> 2 -> 2.1
    // change its table. Rows that version 2 accepts with equal keys fail here.
    static const auto s = Schema::make({2, 1, 0}, {
        {"Deck", {
            text("scopedKey").unique().generatedBy(generators::freshUuidText()),
            text("scopeId").defaultsTo("anonymous:unmigrated"),
            uuid("id"),
            text("title"),
            toOne("folder", "Folder").inverseOf("decks"),
        }},
        {"Folder", {text("name"), toMany("decks", "Deck").inverseOf("folder").onDelete(DeleteRule::cascade)}},
    });
    return s;
}

// The custom step of 1 -> 2: key every deck by its id, as writers do.
void stampKeys(ModelContext &context)
{
    // Reads the scope id that the layout change has just filled in, so it can only run once the
    // rows have the version 2 shape. A deck with the id 00000000-0000-4000-8000-000000000001 gets
    // the key "anonymous:unmigrated|00000000-0000-4000-8000-000000000001".
    for (auto &deck : all(context, QStringLiteral("Deck")))
        deck.set(u"scopedKey", *deck.get<QString>(u"scopeId") + QLatin1Char('|')
                                   + deck.get<QUuid>(u"id")->toString(QUuid::WithoutBraces).toLower());
    context.save();
}

// Gives each test an empty folder of its own, deleted with the fixture. The path is only a name
// until a test creates a store there.
class MigrationTest : public ::testing::Test {
protected:
    // Must stay declared before the path, whose initializer asks it for the folder; members are
    // initialized in declaration order.
    QTemporaryDir dir;
    QString path = dir.filePath("library.store");
};

// Runs each chain from a file at its first version to its last. One stage joins each pair of
// neighbours, and only the first pair may carry a custom step; the later ones change the layout
// alone.
TEST_F(MigrationTest, ChainsCoverEveryStageKind)
{
    struct Case {
        const char *name;
        std::vector<std::shared_ptr<const Schema>> chain; // the file is written with the first
        std::function<void(ModelContext &)> didMigrateFromFirst;
        std::function<void(ModelContext &)> check;
    };
    const auto fillV1 = [](ModelContext &c) {
        for (const char *title : {"alpha", "beta"}) {
            Record r = insertDeck(c, QString::fromUtf8(title));
            // Set after the insert, on a record the context already holds. Version 2 drops the
            // property, so these values show that a filled column can go without disturbing the
            // rest of the row.
            r.set(u"subtitle", QStringLiteral("sub"));
        }
        Record legacy = Record::create(c.schema(), u"Legacy");
        legacy.set(u"name", QStringLiteral("old"));
        c.insert(legacy);
    };
    const Case cases[] = {
        {"lightweight 1 -> 2: add entity, add/drop properties, drop unique, add relationship", {v1(), v2()}, {},
         [](ModelContext &c) {
             const auto decks = all(c, QStringLiteral("Deck"));
             ASSERT_EQ(decks.size(), 2u);
             EXPECT_EQ(decks[0].get<QString>(u"title"), QStringLiteral("alpha")) << "rows keep their order and values";
             std::set<QString> keys;
             for (const auto &d : decks) {
                 EXPECT_EQ(d.get<QString>(u"scopeId"), QStringLiteral("anonymous:unmigrated"));
                 // A UUID as text without braces has 32 hex digits and 4 hyphens, 36 characters.
                 EXPECT_EQ(d.get<QString>(u"scopedKey")->size(), 36);
                 // The set drops repeats: one generated value used for the whole table would leave
                 // a single key for the two decks.
                 keys.insert(*d.get<QString>(u"scopedKey"));
                 EXPECT_FALSE(d.toOne(u"folder").isValid());
             }
             EXPECT_EQ(keys.size(), 2u) << "a generator runs once per row";
             EXPECT_EQ(c.count(QStringLiteral("Legacy")), 1);
             // The id is no longer unique; the new relationship works.
             Record twin = insertDeck(c, QStringLiteral("twin"));
             // Gives the new deck the id of "alpha". Version 1 would refuse that; the save below
             // passes only if the old unique constraint is really gone.
             twin.set(u"id", *decks[0].get<QUuid>(u"id"));
             Record folder = Record::create(c.schema(), u"Folder");
             folder.set(u"name", QStringLiteral("f"));
             folder.addToMany(u"decks", twin);
             c.save();
             // Three decks exist before this. The cascade takes the twin with its folder and
             // leaves the two migrated ones, and the count sees that without another save.
             c.remove(folder);
             EXPECT_EQ(c.count(QStringLiteral("Deck")), 2) << "the new relationship's delete rule applies";
         }},
        {"custom 1 -> 2: the step sees the destination shape", {v1(), v2()}, stampKeys,
         [](ModelContext &c) {
             // Compared without lowering the case, because QUuid already writes its hex digits in
             // lower case.
             for (const auto &d : all(c, QStringLiteral("Deck")))
                 EXPECT_EQ(*d.get<QString>(u"scopedKey"),
                           QStringLiteral("anonymous:unmigrated|") + d.get<QUuid>(u"id")->toString(QUuid::WithoutBraces));
         }},
        {"three versions 1 -> 2 -> 2.1: add unique, drop entity", {v1(), v2(), v2_1()}, stampKeys,
         [](ModelContext &c) {
             EXPECT_EQ(c.count(QStringLiteral("Deck")), 2);
             // The entity is absent from the schema the container was opened with, so naming it is
             // an error rather than a count of 0.
             EXPECT_EQ(codeOf([&] { (void)c.count(QStringLiteral("Legacy")); }), Code::unknownEntity);
             Record dup = insertDeck(c, QStringLiteral("dup"));
             // The violation has to come from setting the value: nothing in the lambda saves. The
             // fetch runs first, and its element 0 is the oldest deck, not the new one.
             EXPECT_EQ(codeOf([&] { dup.set(u"scopedKey", *all(c, QStringLiteral("Deck"))[0].get<QString>(u"scopedKey")); }),
                       Code::uniqueViolation);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path. A file left by the previous case would already be at a later
        // version than the chain's first.
        QFile::remove(path);
        createStoreAtVersion(path, c.chain.front(), fillV1);
        std::vector<MigrationStage> stages;
        // Written as i + 1 < size so that the unsigned subtraction is never needed. Three versions
        // give i = 0 and 1, that is 1 -> 2 and 2 -> 2.1.
        for (std::size_t i = 0; i + 1 < c.chain.size(); ++i)
            stages.push_back({c.chain[i], c.chain[i + 1], i == 0 ? c.didMigrateFromFirst : nullptr});
        const MigrationPlan plan(c.chain, stages);
        {
            // The inner block closes the context and the container before the file is probed, so
            // the version read below is what the migration left on disk.
            auto container = ModelContainer::open(StoreLocation::file(path), c.chain.back(), &plan);
            ModelContext context = container->mainContext();
            c.check(context);
        }
        const auto probe = probeStore(path, {QStringLiteral("Deck")});
        ASSERT_TRUE(probe.metadata);
        EXPECT_EQ(probe.metadata->version, c.chain.back()->version());
    }
}

// Each stage records its name when it runs. A file at version 1 needs both, one at version 2 only
// the second, and a file already at 2.1 or newly created none.
TEST_F(MigrationTest, RunsEveryStageInOrderOnceAndNoneForACurrentOrNewFile)
{
    std::vector<QString> ran;
    const MigrationPlan plan({v1(), v2(), v2_1()},
                             {{v1(), v2(), [&](ModelContext &) { ran.push_back(QStringLiteral("1->2")); }},
                              {v2(), v2_1(), [&](ModelContext &) { ran.push_back(QStringLiteral("2->2.1")); }}});
    // The containers below are discarded at once, so each open starts from a file no earlier
    // container still holds.
    createStoreAtVersion(path, v1(), [](ModelContext &c) { insertDeck(c, QStringLiteral("a")); });
    (void)ModelContainer::open(StoreLocation::file(path), v2_1(), &plan);
    EXPECT_EQ(ran, (std::vector<QString>{"1->2", "2->2.1"}));

    ran.clear();
    (void)ModelContainer::open(StoreLocation::file(path), v2_1(), &plan);
    (void)ModelContainer::open(StoreLocation::file(dir.filePath("new.store")), v2_1(), &plan);
    EXPECT_TRUE(ran.empty());
    // A new file is made directly in the newest layout: it carries version 2.1.0 although no stage
    // ran for it.
    EXPECT_EQ(probeStore(dir.filePath("new.store"), {}).metadata->version, (SchemaVersion{2, 1, 0}));

    const QString mid = dir.filePath("mid.store");
    // An empty fill function leaves a store with tables but no rows; the stage must run all the
    // same, since the version decides and not the content.
    createStoreAtVersion(mid, v2(), {});
    (void)ModelContainer::open(StoreLocation::file(mid), v2_1(), &plan);
    EXPECT_EQ(ran, (std::vector<QString>{"2->2.1"}));
}

// The cases fail at or after the second step, when the first has already finished and saved.
// Identical bytes therefore mean that the chain commits as a whole and not stage by stage.
TEST_F(MigrationTest, AFailedChainLeavesTheFileByteIdentical)
{
    struct Case {
        const char *name;
        std::function<void(ModelContext &)> firstStep;
        std::function<void(ModelContext &)> secondStep;
        bool duplicateIds; // makes the unique scoped key of 2.1 impossible
    };
    const Case cases[] = {
        {"the custom step throws after saving", [](ModelContext &c) { stampKeys(c); }, [](ModelContext &c) {
             // The save inside the step must not reach the file by itself: the exception that
             // follows has to undo this deck and the first step's keys together.
             insertDeck(c, QStringLiteral("half"));
             c.save();
             throw std::runtime_error("step failed");
         }, false},
        {"a fetch inside the step fails", stampKeys, [](ModelContext &c) {
             (void)c.fetch({QStringLiteral("Deck"), Predicate::equals("nope", 1), {}, {}});
         }, false},
        {"adding a unique attribute meets duplicates", [](ModelContext &c) {
             // Version 2 accepts 50 decks with one key, so this step succeeds. The failure comes
             // when version 2.1 makes the key unique, without any custom code running.
             for (auto &d : all(c, QStringLiteral("Deck")))
                 d.set(u"scopedKey", QStringLiteral("same"));
             c.save();
         }, nullptr, true},
    };
    // A disposable copy is migrated without a rollback journal, and fails so all the same: nothing is
    // written before the commit.
    for (const auto durability : {ContainerOptions::Durability::normal, ContainerOptions::Durability::disposable}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(durability == ContainerOptions::Durability::normal ? "normal" : "disposable");
            const QString written = dir.filePath(QStringLiteral("written.store"));
            // Neither copyStore nor QFile::rename replaces an existing file, so the store of the
            // previous pass has to go first.
            QFile::remove(path);
            createStoreAtVersion(written, v1(), [](ModelContext &ctx) {
                for (int i = 0; i < 50; ++i)
                    insertDeck(ctx, QStringLiteral("deck %1").arg(i));
            });
            // A disposable one as an upgrade makes it: a copy, in rollback-journal mode.
            if (durability == ContainerOptions::Durability::disposable) {
                copyStore(written, path);
                // Removed so that both branches leave one store in the folder and the next pass
                // can write this name again.
                QFile::remove(written);
            } else {
                QFile::rename(written, path);
            }
            // Read after the store was written and closed, since an open writer could still change
            // the bytes or the listing.
            const QByteArray before = bytesOf(path);
            const QStringList filesBefore = filesIn(dir.path());
            const MigrationPlan plan({v1(), v2(), v2_1()}, {{v1(), v2(), c.firstStep}, {v2(), v2_1(), c.secondStep}});
            ContainerOptions options;
            options.durability = durability;
            // Accepts any exception because the cases fail for different reasons; the tests
            // further down check the error codes.
            EXPECT_ANY_THROW((void)ModelContainer::open(StoreLocation::file(path), v2_1(), &plan, options));
            EXPECT_EQ(bytesOf(path), before);
            EXPECT_EQ(filesIn(dir.path()), filesBefore);
            // The original version still opens as it was.
            auto container = ModelContainer::open(StoreLocation::file(path), v1());
            // Opening at version 1 without a plan works only if the stored version went back too.
            // A count of 50 also shows that the extra deck of the first case is gone.
            EXPECT_EQ(container->mainContext().count(QStringLiteral("Deck")), 50);
        }
    }
}

// A step's row values are written as the step copies the rows: the deck table, changed by both steps
// of 1 -> 2 -> 2.1, is written once, with the values the rows would get from an update after the
// first step's copy; a table whose layout stays gets them by an update.
TEST_F(MigrationTest, RowValuesAreWrittenAsTheStepCopiesTheRows)
{
    // The key a deck should have, computed here in C++ from its id, to compare with the one the
    // SQL expression wrote.
    const auto stampedKey = [](const Record &deck) {
        return QStringLiteral("anonymous:unmigrated|") + deck.get<QUuid>(u"id")->toString(QUuid::WithoutBraces);
    };
    struct Case {
        const char *name;
        std::vector<EntityRowValues> values;
        std::function<void(ModelContext &)> check;
    };
    // In the expressions {name} stands for a property of the row and {@version} for its version
    // number, while ?1 and ?2 take the values of the list that follows. With "|" as ?1 the first
    // case yields "anonymous:unmigrated|" and the id.
    const Case cases[] = {
        {"the key stamped from the copied scope and id, the version moved on",
         {{QStringLiteral("Deck"),
           {{QStringLiteral("scopedKey"), QStringLiteral("{scopeId} || ?1 || tavrel_uuid_text({id})")},
            {QStringLiteral("@version"), QStringLiteral("{@version} + ?2")}},
           {QStringLiteral("|"), std::int64_t(1)}}},
         [&](ModelContext &c) {
             const auto decks = all(c, QStringLiteral("Deck"));
             ASSERT_EQ(decks.size(), 2u);
             for (const auto &d : decks)
                 EXPECT_EQ(*d.get<QString>(u"scopedKey"), stampedKey(d));
             // A deck inserted once has version 1, and the expression adds ?2 = 1. A result of 2
             // also shows that the expression ran once, although two steps change this table.
             for (const auto &row : c.select("SELECT \"_version\" FROM \"Deck\"", {}, {PropertyType::int64}))
                 EXPECT_EQ(row.at(0), Value(std::int64_t(2)));
             EXPECT_EQ(decks[0].get<QString>(u"title"), QStringLiteral("alpha"));
         }},
        {"every value reads the row before any is written, a generated default once per row",
         {{QStringLiteral("Deck"),
           {{QStringLiteral("title"), QStringLiteral("{scopedKey} || '/' || {scopedKey}")},
            {QStringLiteral("scopeId"), QStringLiteral("{title} || ' o''clock'")}},
           {}}},
         [](ModelContext &c) {
             for (const auto &d : all(c, QStringLiteral("Deck"))) {
                 const QString key = *d.get<QString>(u"scopedKey");
                 EXPECT_EQ(key.size(), 36);
                 // Both mentions of the generated key must give the same text: 36 characters, a
                 // slash and the same 36 again, 73 in all. A generator run for each mention would
                 // give two different halves.
                 EXPECT_EQ(*d.get<QString>(u"title"), key + QLatin1Char('/') + key);
                 // The doubled quote in the SQL literal is one quote in the value, so "alpha"
                 // becomes "alpha o'clock".
                 EXPECT_TRUE(d.get<QString>(u"scopeId")->endsWith(QStringLiteral(" o'clock")));
                 // The title is replaced by the key in the same step. Finding the key here would
                 // mean that the scope id was computed from the new title instead of the old one.
                 EXPECT_FALSE(d.get<QString>(u"scopeId")->contains(key));
             }
         }},
        {"a table whose layout stays is updated in place",
         {{QStringLiteral("Legacy"), {{QStringLiteral("name"), QStringLiteral("{name} || ?1")}}, {QStringLiteral("!")}}},
         [](ModelContext &c) {
             const auto decks = all(c, QStringLiteral("Deck"));
             ASSERT_EQ(decks.size(), 2u);
             // The decks have no row values in this case, so their keys come from the version 2
             // generator and must differ per row.
             EXPECT_NE(decks[0].get<QString>(u"scopedKey"), decks[1].get<QString>(u"scopedKey"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        createStoreAtVersion(path, v1(), [](ModelContext &ctx) {
            for (const char *title : {"alpha", "beta"})
                insertDeck(ctx, QString::fromUtf8(title));
            Record legacy = Record::create(ctx.schema(), u"Legacy");
            legacy.set(u"name", QStringLiteral("old"));
            ctx.insert(legacy);
        });
        StageRowValues step;
        step.from = v1();
        step.entities = c.values;
        // The 1 -> 2 stage reads the legacy rows only: they are written before it, the decks carried on.
        step.stageEntities = {QStringLiteral("Legacy")};
        std::optional<QString> legacyName;
        const MigrationPlan carrying({v1(), v2(), v2_1()},
                                     {{v1(), v2(), [&](ModelContext &ctx) {
                                          // Recorded from inside the stage, because the finished
                                          // store no longer has the Legacy entity: version 2.1
                                          // drops it.
                                          legacyName = all(ctx, QStringLiteral("Legacy")).at(0).get<QString>(u"name");
                                      }}},
                                     {step});
        auto container = ModelContainer::open(StoreLocation::file(path), v2_1(), &carrying);
        ModelContext context = container->mainContext();
        c.check(context);
        // In the third case the stage must already see "old" || "!" = "old!", which shows that the
        // row values were written before it ran. The other cases do not touch this table.
        EXPECT_EQ(legacyName, c.values.front().entity == u"Legacy" ? QStringLiteral("old!") : QStringLiteral("old"));
    }
}

// Row values that repeat a value the next layout keeps unique fail the chain as a copy would, naming
// the value, and leave the file as it was; so does a fault armed for the entity they write.
TEST_F(MigrationTest, RowValuesThatRepeatAUniqueValueOrMeetAFaultLeaveTheFileAsItWas)
{
    // The first pass lets the repeated value stop the chain; the second arms a fetch fault for the
    // same entity, which must be met before the repeat is.
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault);
        QFile::remove(path);
        createStoreAtVersion(path, v1(), [](ModelContext &ctx) {
            for (int i = 0; i < 5; ++i)
                insertDeck(ctx, QStringLiteral("deck %1").arg(i));
        });
        const QByteArray before = bytesOf(path);
        StageRowValues step;
        step.from = v1();
        // The expression is just the bound value, so all five decks get the key "same". That fits
        // version 2 and breaks the unique key of version 2.1.
        step.entities = {{QStringLiteral("Deck"), {{QStringLiteral("scopedKey"), QStringLiteral("?1")}}, {QStringLiteral("same")}}};
        const MigrationPlan plan({v1(), v2(), v2_1()}, {}, {step});
        ContainerOptions options;
        if (fault)
            options.migrationFaults.failNextFetch = {QStringLiteral("Deck")};
        try {
            (void)ModelContainer::open(StoreLocation::file(path), v2_1(), &plan, options);
            ADD_FAILURE() << "the open succeeded";
        } catch (const RepeatedUniqueValueError &e) {
            // Only the pass without the fault may end here: with it, the open has to stop with
            // fetchFailed in the next handler.
            EXPECT_FALSE(fault);
            EXPECT_EQ(e.property(), QStringLiteral("scopedKey"));
            EXPECT_EQ(e.value(), QStringLiteral("same"));
        } catch (const ObjectStoreError &e) {
            EXPECT_TRUE(fault) << e.what();
            EXPECT_EQ(e.code(), Code::fetchFailed);
        }
        EXPECT_EQ(bytesOf(path), before);
    }
    // Row values belong to the step that leaves their version. Version 2 is the last of this plan,
    // so no step could write them and the plan itself is refused.
    EXPECT_EQ(codeOf([&] { const MigrationPlan plan({v1(), v2()}, {}, {StageRowValues{v2(), {}, {}}}); }), Code::invalidSchema);
}

// A disposable copy, migrated without a rollback journal, ends as the same copy migrated with one:
// definitions (the constraints' indexes among them), rows, retired row numbers; and sound.
TEST_F(MigrationTest, ADisposableCopyEndsAsACopyMigratedWithAJournal)
{
    // Two unique properties on one table, so that SQLite makes two automatic indexes. The id has
    // lost its constraint in version 2 and gets it back here.
    static const auto twoKeys = Schema::make({2, 1, 0}, {
        {"Deck", {
            text("scopedKey").unique(),
            text("scopeId").defaultsTo("anonymous:unmigrated"),
            uuid("id").unique(),
            text("title"),
            toOne("folder", "Folder").inverseOf("decks"),
        }},
        {"Folder", {text("name"), toMany("decks", "Deck").inverseOf("folder").onDelete(DeleteRule::cascade)}},
    });
    createStoreAtVersion(path, v1(), [](ModelContext &ctx) {
        for (int i = 0; i < 40; ++i)
            insertDeck(ctx, QStringLiteral("deck %1").arg(i));
    });
    {
        // A deleted row's number stays retired.
        auto container = ModelContainer::open(StoreLocation::file(path), v1());
        ModelContext c = container->mainContext();
        // Leaves 39 of 40 decks. The sequence still remembers the highest row number ever given,
        // so a migration that restarted from the highest remaining row would show up in the
        // sqlite_sequence lines below.
        c.remove(all(c, QStringLiteral("Deck")).back());
        c.save();
    }
    StageRowValues step;
    step.from = v1();
    // Derives the key from the id. The version 2 default is a fresh UUID for each row, which would
    // make the two migrated copies differ however they were made.
    step.entities = {{QStringLiteral("Deck"), {{QStringLiteral("scopedKey"), QStringLiteral("{scopeId} || '|' || tavrel_uuid_text({id})")}}, {}}};
    const MigrationPlan plan({v1(), v2(), twoKeys}, {}, {step});
    const auto lines = [](ModelContext &c, const std::string &sql) {
        std::vector<QString> out;
        // Reads one text column per row and spells out a NULL, so that a missing value appears in
        // the comparison instead of being lost.
        for (const auto &row : c.select(sql, {}, {PropertyType::text}))
            out.push_back(row[0].getIf<QString>() ? *row[0].getIf<QString>() : QStringLiteral("(null)"));
        return out;
    };
    const auto migrated = [&](const QString &name, ContainerOptions::Durability durability) {
        const QString copy = dir.filePath(name);
        // Both runs copy the same source. The deck ids are random, so two separately written
        // stores could never compare equal.
        copyStore(path, copy);
        ContainerOptions options;
        options.durability = durability;
        auto container = ModelContainer::open(StoreLocation::file(copy), twoKeys, &plan, options);
        ModelContext c = container->mainContext();
        // Automatic indexes have no SQL text. Without the coalesce, joining a NULL would turn the
        // whole line into NULL and hide the index's name.
        std::vector<QString> state = lines(c, "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '-') "
                                              "FROM sqlite_schema ORDER BY name");
        for (const QString &line : lines(c, "SELECT \"_pk\" || ' ' || \"_version\" || ' ' || \"scopedKey\" || ' ' || "
                                            "\"scopeId\" || ' ' || hex(\"id\") || ' ' || \"title\" FROM \"Deck\" ORDER BY 1"))
            state.push_back(line);
        for (const QString &line : lines(c, "SELECT name || ' ' || seq FROM sqlite_sequence ORDER BY 1"))
            state.push_back(line);
        // SQLite answers a single row "ok" for a sound file and a list of problems otherwise, so
        // comparing the whole result also catches additional rows.
        EXPECT_EQ(lines(c, "PRAGMA integrity_check"), std::vector<QString>{QStringLiteral("ok")}) << name.toStdString();
        return state;
    };
    const std::vector<QString> withJournal = migrated(QStringLiteral("journal.store"), ContainerOptions::Durability::normal);
    EXPECT_EQ(migrated(QStringLiteral("disposable.store"), ContainerOptions::Durability::disposable), withJournal);
    EXPECT_EQ(std::count_if(withJournal.begin(), withJournal.end(),
                            [](const QString &line) { return line.startsWith(QStringLiteral("index sqlite_autoindex_Deck_")); }),
              2);
}

// Each case asks for a version or plan that does not fit its file. The open must say why with its
// own code, and leave neither changed bytes nor a new file beside the store.
TEST_F(MigrationTest, RefusesNewerUnknownAndForeignFilesWithoutTouchingThem)
{
    createStoreAtVersion(path, v2_1(), [](ModelContext &c) { insertDeck(c, QStringLiteral("a")); });
    // Ends at 2.0.0, so the 2.1.0 file at the main path is newer than anything this plan can
    // reach.
    const MigrationPlan upToV2({v1(), v2()}, {{v1(), v2(), nullptr}});
    const MigrationPlan withoutV1({v2(), v2_1()}, {});

    const QString foreign = dir.filePath("foreign.sqlite");
    {
        // The version alone would pass for version 2; the store has to be refused because its
        // shape does not match that version's schema.
        auto other = Schema::make({2, 0, 0}, {{"Deck", {text("title")}}}); // same version, other shape
        createStoreAtVersion(foreign, other, {});
    }
    const QString garbage = dir.filePath("garbage.store");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database, just some text that is long enough to look like a header");
    }
    const QString older = dir.filePath("older.store");
    createStoreAtVersion(older, v1(), {});
    const QString plainSqlite = dir.filePath("plain.sqlite");
    makePlainSqlite(plainSqlite);

    struct Case {
        const char *name;
        QString file;
        std::shared_ptr<const Schema> schema;
        const MigrationPlan *plan;
        Code code;
    };
    const Case cases[] = {
        {"newer file", path, v2(), &upToV2, Code::newerVersion},
        {"older file without a plan", older, v2(), nullptr, Code::unknownVersion},
        {"version the plan does not list", older, v2_1(), &withoutV1, Code::unknownVersion},
        {"known version, other shape", foreign, v2(), &upToV2, Code::unrecognisedStore},
        {"not SQLite", garbage, v2(), &upToV2, Code::unrecognisedStore},
        {"SQLite without metadata", plainSqlite, v2(), &upToV2, Code::unrecognisedStore},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = bytesOf(c.file);
        const QStringList filesBefore = filesIn(dir.path());
        EXPECT_EQ(codeOf([&] { (void)ModelContainer::open(StoreLocation::file(c.file), c.schema, c.plan); }), c.code);
        EXPECT_EQ(bytesOf(c.file), before);
        EXPECT_EQ(filesIn(dir.path()), filesBefore);
    }
}

// A probe only reports what a path holds. It must not create a missing file or change an existing
// one, which the byte comparison checks in each case.
TEST_F(MigrationTest, ProbeAnswersNoFileUnreadableOursOrForeign)
{
    createStoreAtVersion(path, v2(), {});
    const QString garbage = dir.filePath("garbage");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // As long as a common database page but without the header every SQLite file begins with.
        f.write(QByteArray(4096, 'x'));
    }
    const QString plainSqlite = dir.filePath("plain.sqlite");
    makePlainSqlite(plainSqlite);
    struct Case {
        const char *name;
        QString file;
        QStringList required;
        StoreProbe::Kind kind;
    };
    // The last two cases probe the same file and differ only in the entities asked for: version 2
    // has a Folder but no PersistedFolder, so the second answer is foreign.
    const Case cases[] = {
        {"missing", dir.filePath("none.store"), {}, StoreProbe::Kind::noFile},
        {"not SQLite", garbage, {}, StoreProbe::Kind::unreadable},
        {"SQLite without metadata", plainSqlite, {}, StoreProbe::Kind::unreadable},
        {"ours", path, {QStringLiteral("Deck"), QStringLiteral("Folder")}, StoreProbe::Kind::ours},
        {"foreign", path, {QStringLiteral("Deck"), QStringLiteral("PersistedFolder")}, StoreProbe::Kind::foreign},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = bytesOf(c.file);
        const auto probe = probeStore(c.file, c.required);
        EXPECT_EQ(probe.kind, c.kind);
        EXPECT_EQ(bytesOf(c.file), before);
    }
    const auto ours = probeStore(path, {});
    ASSERT_TRUE(ours.metadata);
    EXPECT_EQ(ours.metadata->version, (SchemaVersion{2, 0, 0}));
    // In the order in which version 2 declares them, not sorted: Folder comes last.
    EXPECT_EQ(ours.metadata->entities, (QStringList{"Deck", "Legacy", "Folder"}));
    EXPECT_EQ(ours.metadata->fingerprint, v2()->fingerprint());
}

// The source container stays open during the copy. SQLite normally folds the log into the main
// file when the last connection closes, and then there would be no log left to test.
TEST_F(MigrationTest, CopiesALiveWalStoreWithEveryCommittedRow)
{
    auto container = ModelContainer::open(StoreLocation::file(path), v2());
    ModelContext context = container->mainContext();
    for (int i = 0; i < 200; ++i)
        insertDeck(context, QStringLiteral("deck %1").arg(i));
    context.save();
    // Pending in the context only. The copy must hold the 200 saved decks and not this one, as the
    // two counts below check.
    insertDeck(context, QStringLiteral("unsaved"));
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0) << "the rows still sit in the WAL";

    const QString copy = dir.filePath("copy.store");
    copyStore(path, copy);
    // Drops the pending deck once the copy is made, so it never reaches the source store either.
    context.rollback();
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-wal")));
    // A rollback-journal file: header bytes 18 and 19 are 1 (WAL would be 2).
    const QByteArray header = bytesOf(copy).left(20);
    EXPECT_EQ(header[18], 1);
    EXPECT_EQ(header[19], 1);

    auto copied = ModelContainer::open(StoreLocation::file(copy), v2());
    ModelContext c = copied->mainContext();
    EXPECT_EQ(c.count(QStringLiteral("Deck")), 200);
    EXPECT_EQ(c.count(QStringLiteral("Deck"), Predicate::equals("title", "unsaved")), 0);

    EXPECT_EQ(codeOf([&] { copyStore(path, copy); }), Code::copyFailed) << "never replaces a file";
    // A missing source gives the same code as an existing target.
    EXPECT_EQ(codeOf([&] { copyStore(dir.filePath("missing"), dir.filePath("other")); }), Code::copyFailed);
}

// Callers should need to handle one error type only: whatever a step throws arrives as an
// ObjectStoreError whose detail names both versions of the stage.
TEST_F(MigrationTest, AStageThatThrowsAnythingFailsWithMigrationFailedNamingTheStage)
{
    struct Case {
        const char *name;
        std::function<void(ModelContext &)> step;
    };
    const Case cases[] = {
        {"a standard exception", [](ModelContext &) { throw std::runtime_error("step broke"); }},
        {"an int", [](ModelContext &) { throw 42; }},
        {"after saving some work", [](ModelContext &c) {
             stampKeys(c);
             throw std::logic_error("late");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        createStoreAtVersion(path, v1(), [](ModelContext &ctx) { insertDeck(ctx, QStringLiteral("a")); });
        const QByteArray before = bytesOf(path);
        const MigrationPlan plan({v1(), v2()}, {{v1(), v2(), c.step}});
        try {
            (void)ModelContainer::open(StoreLocation::file(path), v2(), &plan);
            ADD_FAILURE() << "no error";
        } catch (const ObjectStoreError &e) {
            EXPECT_EQ(e.code(), Code::migrationFailed);
            EXPECT_TRUE(e.detail().contains(QStringLiteral("1.0.0")) && e.detail().contains(QStringLiteral("2.0.0"))) << e.what();
        } catch (...) {
            // Reached if the step's exception comes out unwrapped; it turns that into a test
            // failure with its own message.
            ADD_FAILURE() << "the stage's own exception escaped";
        }
        EXPECT_EQ(bytesOf(path), before);
    }
}

// A store as a killed writer leaves it: committed saves still in the -wal, with or without
// the -shm beside it.
class WalLeftBehindTest : public MigrationTest {
protected:
    // Separate from the fixture's other folder, where the live store is written, so that listing
    // this one gives the store and its companions and nothing else.
    QTemporaryDir crashed;
    QString store = crashed.filePath("library.store");

    void leaveWal(bool withShm)
    {
        // The files are copied while this container is still open, because closing it would
        // normally fold the log into the store and delete both companions.
        const QString live = dir.filePath("live.store");
        auto container = ModelContainer::open(StoreLocation::file(live), v1());
        ModelContext context = container->mainContext();
        for (int i = 0; i < 40; ++i)
            insertDeck(context, QStringLiteral("deck %1").arg(i));
        context.save();
        ASSERT_GT(QFileInfo(live + QStringLiteral("-wal")).size(), 0);
        for (const char *suffix : {"", "-wal", "-shm"}) {
            if (!withShm && QByteArray(suffix) == "-shm")
                continue;
            // QFile::copy does not overwrite, so the target folder must have been emptied before
            // this is called again.
            ASSERT_TRUE(QFile::copy(live + QLatin1String(suffix), store + QLatin1String(suffix)));
        }
    }
    std::map<QString, QByteArray> companions() const
    {
        std::map<QString, QByteArray> out;
        // For the -shm only its presence counts. It is SQLite's shared index of the log, whose
        // bytes may change when the store is merely read, so its content is left blank.
        for (const auto &name : filesIn(crashed.path()))
            out[name] = name.endsWith(QLatin1String("-shm")) ? QByteArray() : bytesOf(crashed.filePath(name));
        return out;
    }
};

TEST_F(WalLeftBehindTest, FailingProbingAndRefusingLeaveTheFileAndItsCompanionsAsFound)
{
    for (bool withShm : {true, false}) {
        SCOPED_TRACE(withShm ? "with -shm" : "without -shm");
        // Empties the folder of the previous pass, including the store that the working migration
        // at the end has upgraded.
        for (const auto &name : filesIn(crashed.path()))
            QFile::remove(crashed.filePath(name));
        // Without this the second pass would add its decks to the first pass's live store, and the
        // final count would be 80 instead of 40.
        QFile::remove(dir.filePath("live.store"));
        leaveWal(withShm);
        const auto found = companions();

        const MigrationPlan failing({v1(), v2()}, {{v1(), v2(), [](ModelContext &c) {
                                                        stampKeys(c);
                                                        throw std::runtime_error("no");
                                                    }}});
        // The step saves its keys before it throws, so the chain fails with work already done
        // inside it; none of that may reach the store or its log.
        EXPECT_EQ(codeOf([&] { (void)ModelContainer::open(StoreLocation::file(store), v2(), &failing); }), Code::migrationFailed);
        EXPECT_EQ(companions(), found) << "a failed chain";

        const auto probe = probeStore(store, {QStringLiteral("Deck")});
        EXPECT_EQ(probe.kind, StoreProbe::Kind::ours);
        EXPECT_EQ(companions(), found) << "a probe";

        EXPECT_EQ(codeOf([&] { (void)ModelContainer::open(StoreLocation::file(store), v2()); }), Code::unknownVersion);
        // A schema older than the file: the store is at 1.0.0 and 0.9.0 is asked for, so the store
        // counts as the newer one.
        const auto newer = Schema::make({0, 9, 0}, {{"Deck", {uuid("id").unique(), text("title"), text("subtitle").optional()}}});
        EXPECT_EQ(codeOf([&] { (void)ModelContainer::open(StoreLocation::file(store), newer); }), Code::newerVersion);
        EXPECT_EQ(companions(), found) << "a refusal";

        // The committed rows are all there, and a migration that works keeps them.
        const MigrationPlan working({v1(), v2()}, {{v1(), v2(), nullptr}});
        // Has to come last, since it is the one open in this loop that is meant to change the
        // store.
        auto container = ModelContainer::open(StoreLocation::file(store), v2(), &working);
        // The 40 decks were saved to the log, so the full count shows that the migration read it
        // along with the main file.
        EXPECT_EQ(container->mainContext().count(QStringLiteral("Deck")), 40);
    }
}

TEST(MigrationPlanShape, RefusesStagesThatDoNotJoinNeighbours)
{
    // Versions must rise along the chain; 2.0.0 before 1.0.0 is refused even without any stage.
    EXPECT_EQ(codeOf([] { MigrationPlan({v2(), v1()}, {}); }), Code::invalidSchema);
    // Both ends of this stage are in the plan, but 2.0.0 lies between them, and a stage may not
    // skip a version.
    EXPECT_EQ(codeOf([] { MigrationPlan({v1(), v2(), v2_1()}, {{v1(), v2_1(), nullptr}}); }), Code::invalidSchema);
}

} // namespace
