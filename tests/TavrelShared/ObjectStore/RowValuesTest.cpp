/*
 * Exercises the parts of the object store that work on rows without loading them as records: reads
 * of chosen columns, distinct values, sums, updates and removals by identifier, and SQL statements
 * over many rows. The tests make folders or cards in a fixture's in-memory store, change them
 * through one context and look at them through the same or a second one, before and after a save
 * or a rollback. The later tests open a store with derived tables declared here, small tables kept
 * by SQL triggers or filled at the end of a batch, and compare their contents with the folders. A
 * batch is begun, changed and ended in that order within one unit of work, and the tests check
 * what a rollback in its middle leaves behind.
 */
#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStoreErrorCode.h"
#include "SqliteStatementLog.h"
#include "TestSchema.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>

namespace tavrel::store::row_values_tests {

using store::testing::codeOf;
using store::testing::librarySchema;

// Tests that need container options replace container and then context, in that order. Both have
// to be replaced, because folder() inserts through the context member and would otherwise write to
// the first store. The schema stays the same, so records made from it fit the new store too.
class RowValuesTest : public ::testing::Test {
protected:
    // The three members are initialised in the order they are declared: the container is opened
    // with the schema, and the context is taken from the container, so they can't be reordered.
    std::shared_ptr<const Schema> schema = librarySchema();
    std::shared_ptr<ModelContainer> container = ModelContainer::open(StoreLocation::inMemory(), schema);
    ModelContext context = container->mainContext();

    // Inserts a folder without saving it, so a test decides with its own save() whether the row
    // counts as stored or unsaved. The returned record stays tied to the inserted row: setting a
    // property on it later changes what the context sees.
    Record folder(const QString &scope, const QString &name)
    {
        Record r = Record::create(schema, u"Folder");
        r.set(u"scopeId", scope);
        // A new id for each folder lets tests repeat a scope and name without two folders sharing
        // an id.
        r.set(u"id", QUuid::createUuid());
        r.set(u"order", 0);
        r.set(u"name", name);
        context.insert(r);
        return r;
    }

    // Takes the context to read through, so that a test can look at the same scope from a second
    // context. Values come back in the order the columns are asked for, name before scopeId, and
    // AChangeThroughAHeldRecordKeepsTheRecordCurrent compares against that order.
    std::vector<RowValues> foldersOf(const QString &scope, ModelContext &in)
    {
        return in.fetchValues({QStringLiteral("Folder"), Predicate::equals(QStringLiteral("scopeId"), scope), {}, {}},
                              {QStringLiteral("name"), QStringLiteral("scopeId")});
    }
};

TEST_F(RowValuesTest, DistinctValuesListEachValueOnceAndSeeUnsavedRows)
{
    folder(QStringLiteral("a"), QStringLiteral("1"));
    folder(QStringLiteral("b"), QStringLiteral("2"));
    context.save();
    // Scope "a" now has one saved and one unsaved row, and "c" has an unsaved one alone. A read
    // that skipped unsaved rows would miss "c", and one that didn't merge them with the saved rows
    // would list "a" twice.
    folder(QStringLiteral("a"), QStringLiteral("3"));
    folder(QStringLiteral("c"), QStringLiteral("4"));

    std::vector<QString> scopes;
    for (const auto &value : context.distinctValues(QStringLiteral("Folder"), QStringLiteral("scopeId")))
        scopes.push_back(*value.getIf<QString>());
    // Sorted here so that the test doesn't depend on the order in which distinct values are
    // returned.
    std::sort(scopes.begin(), scopes.end());
    EXPECT_EQ(scopes, (std::vector<QString>{"a", "b", "c"}));

    EXPECT_EQ(codeOf([&] { (void)context.distinctValues(QStringLiteral("Folder"), QStringLiteral("decks")); }),
              ObjectStoreError::Code::invalidPredicate);
    // Makes the next read of Folder fail, to show that the failure reaches the caller as an error
    // and not as an empty list.
    container->failNextFetch(QStringLiteral("Folder"));
    EXPECT_EQ(codeOf([&] { (void)context.distinctValues(QStringLiteral("Folder"), QStringLiteral("scopeId")); }),
              ObjectStoreError::Code::fetchFailed);
}

TEST_F(RowValuesTest, TotalLengthSumsStoredSizesOfMatchingRowsWithoutTheirValues)
{
    // Without data, frontData is never set, so the row holds a null there and not an empty value.
    // The isNull predicate further down relies on that difference.
    const auto card = [&](const QString &front, std::optional<QByteArray> data) {
        Record r = Record::create(schema, u"Card");
        r.set(u"id", QUuid::createUuid());
        r.set(u"front", front);
        if (data)
            r.set(u"frontData", *data);
        context.insert(r);
    };
    card(QStringLiteral("small"), QByteArray(3, 'a'));
    // Larger than a page: the size still comes from the record, the bytes spill to overflow pages.
    card(QStringLiteral("large"), QByteArray(70'000, 'b'));
    card(QStringLiteral("none"), std::nullopt);
    context.save();
    // Inserted after the save, so the expected sums hold only if unsaved rows are counted: 3 +
    // 70000 + 10 = 70013, and 3 + 10 = 13 without the large card.
    card(QStringLiteral("unsaved"), QByteArray(10, 'c'));

    const QString cards = QStringLiteral("Card");
    EXPECT_EQ(context.totalLength(cards, QStringLiteral("frontData")), 70'013);
    EXPECT_EQ(context.totalLength(cards, QStringLiteral("frontData"),
                                  !Predicate::equals(QStringLiteral("front"), QStringLiteral("large"))),
              13);
    // The one matching row has a null in frontData, which adds nothing, so the sum is 0 and not a
    // null or an error.
    EXPECT_EQ(context.totalLength(cards, QStringLiteral("frontData"),
                                  Predicate::equals(QStringLiteral("front"), QStringLiteral("none"))),
              0);
    // Only the card named "none" has no frontData, and its front has 4 characters.
    EXPECT_EQ(context.totalLength(cards, QStringLiteral("front"), Predicate::isNull(QStringLiteral("frontData"))), 4)
        << "text counts its characters";
    // An empty list is a valid predicate that matches no row, so the sum is 0.
    EXPECT_EQ(context.totalLength(cards, QStringLiteral("frontData"), Predicate::in(QStringLiteral("front"), {})), 0);

    // Two different refusals: "ease" and "deck" are known to Card but have no length to sum, which
    // is an invalid operation, while "missing" is no property at all.
    EXPECT_EQ(codeOf([&] { (void)context.totalLength(cards, QStringLiteral("ease")); }),
              ObjectStoreError::Code::invalidOperation);
    EXPECT_EQ(codeOf([&] { (void)context.totalLength(cards, QStringLiteral("deck")); }),
              ObjectStoreError::Code::invalidOperation);
    EXPECT_EQ(codeOf([&] { (void)context.totalLength(cards, QStringLiteral("missing")); }),
              ObjectStoreError::Code::unknownProperty);
    container->failNextFetch(cards);
    EXPECT_EQ(codeOf([&] { (void)context.totalLength(cards, QStringLiteral("frontData")); }),
              ObjectStoreError::Code::fetchFailed);
    // The forced failure is used up by one read: the same call now succeeds with the full sum.
    EXPECT_EQ(context.totalLength(cards, QStringLiteral("frontData")), 70'013);
}

TEST_F(RowValuesTest, TotalSumsAnIntegerOverMatchingRowsAndRefusesOtherAttributes)
{
    // folder() has already inserted the row with order 0; setting order afterwards goes through
    // the returned record and changes that pending row.
    const auto placed = [&](const QString &name, std::int64_t order) {
        Record r = folder(QStringLiteral("a"), name);
        r.set(u"order", order);
    };
    placed(QStringLiteral("first"), 5);
    placed(QStringLiteral("second"), -2);
    context.save();
    // Unsaved, so it must be found among pending changes: 5 - 2 + 40 = 43 over all folders, and 5
    // - 2 = 3 once this one is filtered out by name.
    placed(QStringLiteral("unsaved"), 40);

    const QString folders = QStringLiteral("Folder");
    EXPECT_EQ(context.total(folders, QStringLiteral("order")), 43);
    EXPECT_EQ(context.total(folders, QStringLiteral("order"),
                            !Predicate::equals(QStringLiteral("name"), QStringLiteral("unsaved"))),
              3);
    EXPECT_EQ(context.total(folders, QStringLiteral("order"), Predicate::in(QStringLiteral("name"), {})), 0)
        << "no matching row sums to 0";

    const QString cards = QStringLiteral("Card");
    // Names Card does have, each refused because its values aren't integers to add up. The error
    // is invalidOperation for each, which sets them apart from the unknown name tried below.
    for (const char *other : {"ease", "front", "frontData", "flagged", "weekdays", "deck"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(codeOf([&] { (void)context.total(cards, QString::fromLatin1(other)); }),
                  ObjectStoreError::Code::invalidOperation);
    }
    EXPECT_EQ(codeOf([&] { (void)context.total(folders, QStringLiteral("missing")); }),
              ObjectStoreError::Code::unknownProperty);
    container->failNextFetch(folders);
    EXPECT_EQ(codeOf([&] { (void)context.total(folders, QStringLiteral("order")); }),
              ObjectStoreError::Code::fetchFailed);
}

TEST_F(RowValuesTest, RowsChangedByIdentifierAreSavedOrRolledBackWithTheUnitOfWork)
{
    // Held in the main context throughout, to show at the end that a save made in another context
    // reaches a record loaded earlier.
    Record held = folder(QStringLiteral("a"), QStringLiteral("held"));
    folder(QStringLiteral("a"), QStringLiteral("loose"));
    context.save();

    // A second context changes rows it never loaded as records.
    ModelContext pass = container->newContext();
    // Changes both folders by their row values alone. The update is pending in this context until
    // it is saved or rolled back.
    for (const auto &row : foldersOf(QStringLiteral("a"), pass))
        pass.update(row, {{QStringLiteral("scopeId"), QStringLiteral("b")}});
    // A record read after the change shows it; after the rollback it shows the saved row again.
    Record readDuring = pass.fetch({QStringLiteral("Folder"), {}, {}, {}}).front();
    EXPECT_EQ(*readDuring.get<QString>(u"scopeId"), "b");
    pass.rollback();
    EXPECT_EQ(*readDuring.get<QString>(u"scopeId"), "a");
    // Both rows are back in scope "a" after the rollback, so the same change can be made again,
    // this time to be saved.
    EXPECT_EQ(foldersOf(QStringLiteral("a"), pass).size(), 2u);

    // The rows are read afresh instead of reusing those from before the rollback, so each update
    // starts from the row as it is now.
    for (const auto &row : foldersOf(QStringLiteral("a"), pass))
        pass.update(row, {{QStringLiteral("scopeId"), QStringLiteral("b")}});
    pass.save();
    EXPECT_EQ(*held.get<QString>(u"scopeId"), "b");
    EXPECT_EQ(foldersOf(QStringLiteral("b"), context).size(), 2u);
}

TEST_F(RowValuesTest, AChangeThroughAHeldRecordKeepsTheRecordCurrent)
{
    Record held = folder(QStringLiteral("a"), QStringLiteral("held"));
    context.save();
    // Read through the context that also holds the record, so the update below reaches a row that
    // is already loaded there.
    const auto rows = foldersOf(QStringLiteral("a"), context);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().values, (std::vector<Value>{QStringLiteral("held"), QStringLiteral("a")}));
    context.update(rows.front(), {{QStringLiteral("name"), QStringLiteral("renamed")}});
    // The record shows the new name without being fetched again, though the change was made
    // through the row's identifier; the rollback below must likewise return it to the saved name.
    EXPECT_EQ(*held.get<QString>(u"name"), "renamed");
    context.rollback();
    EXPECT_EQ(*held.get<QString>(u"name"), "held");
}

TEST_F(RowValuesTest, RefusesBadValuesAndRowsChangedElsewhere)
{
    folder(QStringLiteral("a"), QStringLiteral("x"));
    context.save();
    ModelContext pass = container->newContext();
    // Kept for the whole test. It still describes the folder as first read when the other context
    // saves its change, which is what the conflict further down depends on.
    auto row = foldersOf(QStringLiteral("a"), pass).front();

    using Code = ObjectStoreError::Code;
    // Each bad value has its own error: a null for a required name, text for the integer order,
    // and a property that doesn't exist.
    EXPECT_EQ(codeOf([&] { pass.update(row, {{QStringLiteral("name"), Value()}}); }), Code::missingValue);
    EXPECT_EQ(codeOf([&] { pass.update(row, {{QStringLiteral("order"), QStringLiteral("x")}}); }), Code::typeMismatch);
    EXPECT_EQ(codeOf([&] { pass.update(row, {{QStringLiteral("nope"), 1}}); }), Code::unknownProperty);
    // A refused update leaves nothing pending, so the context doesn't need a rollback before it is
    // used again.
    EXPECT_FALSE(pass.hasChanges());

    // Another context saved a change after the row was read: no silent overwrite.
    Record other = context.fetch({QStringLiteral("Folder"), {}, {}, {}}).front();
    other.set(u"name", QStringLiteral("theirs"));
    context.save();
    // The update sets scopeId while the other context changed name, and it is still a conflict:
    // the row as a whole counts, not the property.
    EXPECT_EQ(codeOf([&] { pass.update(row, {{QStringLiteral("scopeId"), QStringLiteral("b")}}); }), Code::conflict);
    // The refused change has not reached the store, so the folder keeps its scope.
    EXPECT_EQ(*context.fetch({QStringLiteral("Folder"), {}, {}, {}}).front().get<QString>(u"scopeId"), "a");
}

TEST_F(RowValuesTest, RemovingByIdentifierAppliesDeleteRulesAndRollsBack)
{
    Record f = folder(QStringLiteral("a"), QStringLiteral("x"));
    Record deck = Record::create(schema, u"Deck");
    deck.set(u"id", QUuid::createUuid());
    deck.set(u"title", QStringLiteral("d"));
    // The link that makes the delete rule matter: removing the folder has to take this deck with
    // it.
    deck.setToOne(u"folder", f);
    context.save();

    ModelContext pass = container->newContext();
    pass.remove(foldersOf(QStringLiteral("a"), pass).front().id);
    // The deck is gone from this context before any save, although it was never loaded here as a
    // record. The rollback has to bring it back along with the folder.
    EXPECT_EQ(pass.count(QStringLiteral("Deck")), 0);
    pass.rollback();
    EXPECT_EQ(pass.count(QStringLiteral("Deck")), 1);
    pass.remove(foldersOf(QStringLiteral("a"), pass).front().id);
    pass.save();
    // The main context inserted both rows and still has records for them; it must count none of
    // them once the other context has saved.
    EXPECT_EQ(context.count(QStringLiteral("Deck")), 0);
    EXPECT_EQ(context.count(QStringLiteral("Folder")), 0);
}

// A per-scope count of folders, kept by triggers, as the application's derived tables are.
DerivedTableDeclaration folderCountTable()
{
    const std::string table = "\"_tavrel_derived_folderCount\"";
    // Builds an upsert: the first folder of a scope inserts a row with n = 1, and a later one
    // meets the primary key and raises n by 1.
    const auto added = [&](const char *row) {
        return "INSERT INTO " + table + " (scopeId, n) VALUES (" + row + ".\"scopeId\", 1) ON CONFLICT (scopeId) DO UPDATE SET n = n + 1;";
    };
    // Lowers the count without deleting the row, so a scope that has lost its last folder stays in
    // the table with n = 0. folderCounts() leaves such rows out.
    const auto removed = [&](const char *row) {
        return "UPDATE " + table + " SET n = n - 1 WHERE scopeId = " + std::string(row) + ".\"scopeId\";";
    };
    // The three triggers cover each way a count can change. A move takes the folder from its old
    // scope and adds it to the new one, and "UPDATE OF" keeps it from firing for statements that
    // don't set scopeId, such as a rename. The statement after the triggers fills the table from
    // folders that already exist.
    return {QStringLiteral("_tavrel_derived_folderCount"),
            "CREATE TABLE " + table + " (scopeId TEXT PRIMARY KEY, n INTEGER NOT NULL)",
            {derivedTableTrigger("_tavrel_derived_folderCount", "insert", "AFTER INSERT ON \"Folder\"", added("NEW")),
             derivedTableTrigger("_tavrel_derived_folderCount", "delete", "AFTER DELETE ON \"Folder\"", removed("OLD")),
             derivedTableTrigger("_tavrel_derived_folderCount", "move", "AFTER UPDATE OF \"scopeId\" ON \"Folder\"",
                                 removed("OLD") + " " + added("NEW"))},
            {"INSERT INTO " + table + " (scopeId, n) SELECT \"scopeId\", count(*) FROM \"Folder\" GROUP BY 1"},
            {},
            {},
            {},
            std::nullopt,
            std::nullopt,
            {},
            std::nullopt};
}

// Reads the counts through the given context, so pending changes made by triggers are seen too.
// Ordered by scope, so tests can compare whole lists and use back() for the last scope; scopes at
// 0 are left out.
std::vector<std::pair<QString, std::int64_t>> folderCounts(ModelContext &context)
{
    std::vector<std::pair<QString, std::int64_t>> counts;
    for (const auto &row : context.select("SELECT scopeId, n FROM \"_tavrel_derived_folderCount\" WHERE n > 0 ORDER BY 1",
                                          {}, {PropertyType::text, PropertyType::int64}))
        counts.emplace_back(*row[0].getIf<QString>(), *row[1].getIf<std::int64_t>());
    return counts;
}

// One statement changes many rows in the unit of work: held records show it, the derived tables'
// triggers follow it, a rollback undoes it, and a statement that would do more than change rows of
// its own table is refused before it runs.
TEST_F(RowValuesTest, AStatementChangesManyRowsInTheUnitOfWork)
{
    ContainerOptions options;
    options.derivedTables = {folderCountTable()};
    container = ModelContainer::open(StoreLocation::inMemory(), schema, nullptr, options);
    context = container->mainContext();
    Record held = folder(QStringLiteral("a"), QStringLiteral("held"));
    folder(QStringLiteral("a"), QStringLiteral("loose"));
    folder(QStringLiteral("b"), QStringLiteral("stays"));
    Record deck = Record::create(schema, u"Deck");
    deck.set(u"id", QUuid::createUuid());
    deck.set(u"title", QStringLiteral("d"));
    // The deck belongs to "held" and not to "loose", so the statement that looks folders up
    // through their decks must match exactly one row.
    deck.setToOne(u"folder", held);
    context.save();
    // Adds up the versions of a scope's folders. Each row read carries its version even though it
    // wasn't asked for as a column, and the sum shows how many times rows were changed.
    const auto versionsIn = [&](ModelContext &in, const QString &scope) {
        std::int64_t sum = 0;
        for (const auto &row : foldersOf(scope, in))
            sum += row.version;
        return sum;
    };
    const std::int64_t versions = versionsIn(context, QStringLiteral("a"));

    // Names in braces stand for the entity's table and columns, and those starting with @ for the
    // store's own ones. The statement raises the version itself, so the changed rows can be told
    // from those read before. With these parameters it moves the rows of scope "a" to "c".
    const EntityStatement move{QStringLiteral("Folder"),
                               QStringLiteral("UPDATE {@table} SET {scopeId} = ?2, {@version} = {@version} + 1 WHERE {scopeId} = ?1"),
                               {QStringLiteral("a"), QStringLiteral("c")}};
    EXPECT_EQ(context.execute(move), 2);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(*held.get<QString>(u"scopeId"), "c");
    // The move trigger ran twice: "a" went from 2 to 0 and is left out, and "c" was inserted with
    // 1 and then raised to 2.
    EXPECT_EQ(folderCounts(context), (std::vector<std::pair<QString, std::int64_t>>{{"b", 1}, {"c", 2}}));
    context.rollback();
    EXPECT_EQ(*held.get<QString>(u"scopeId"), "a");
    // What the triggers wrote belongs to the same unit of work as the rows, so the counts go back
    // with them.
    EXPECT_EQ(folderCounts(context), (std::vector<std::pair<QString, std::int64_t>>{{"a", 2}, {"b", 1}}));

    // A statement that matches nothing leaves nothing to save.
    EXPECT_EQ(context.execute({move.entity, move.sql, {QStringLiteral("none"), QStringLiteral("c")}}), 0);
    EXPECT_FALSE(context.hasChanges());

    // Other tables may be read: the folders holding a deck titled "d".
    EXPECT_EQ(context.execute({QStringLiteral("Folder"),
                               QStringLiteral("UPDATE {@table} SET {name} = 'with a deck', {@version} = {@version} + 1 "
                                              "WHERE {@row} IN (SELECT \"folder\" FROM \"Deck\" WHERE \"title\" = ?1)"),
                               {QStringLiteral("d")}}),
              1);
    // The rollback undid the first move, so both folders are in "a" again and the same statement
    // matches them once more.
    EXPECT_EQ(context.execute(move), 2);
    context.save();
    EXPECT_EQ(*held.get<QString>(u"name"), "with a deck");
    ModelContext other = container->newContext();
    EXPECT_EQ(foldersOf(QStringLiteral("c"), other).size(), 2u);
    // The rename raised the version of one folder and the move that of two: 1 + 2 = 3 above the
    // sum taken at the start.
    EXPECT_EQ(versionsIn(other, QStringLiteral("c")), versions + 3);

    using Code = ObjectStoreError::Code;
    struct Refused {
        const char *sql;
        std::vector<Value> parameters;
        Code code;
    };
    // The first five are each something other than a single UPDATE of the entity's own table: a
    // delete, an insert, another table, a read, and a second statement behind a valid one. The
    // sixth uses ?1 but is given no parameter. The last is a proper update that fails on its
    // values, since three folders can't share one scopedKey.
    const std::vector<Refused> refused = {
        {"DELETE FROM {@table}", {}, Code::invalidOperation},
        {"INSERT INTO {@table} ({scopeId}, {id}, {order}, {name}) VALUES ('x', x'00', 0, 'x')", {}, Code::invalidOperation},
        {"UPDATE \"Deck\" SET \"title\" = 'x'", {}, Code::invalidOperation},
        {"SELECT {name} FROM {@table}", {}, Code::invalidOperation},
        {"UPDATE {@table} SET {name} = 'x'; DELETE FROM {@table}", {}, Code::invalidOperation},
        {"UPDATE {@table} SET {name} = ?1", {}, Code::invalidOperation},
        {"UPDATE {@table} SET {nothing} = 'x'", {}, Code::unknownProperty},
        {"UPDATE {@table} SET {scopedKey} = 'same'", {}, Code::uniqueViolation},
    };
    for (const Refused &c : refused) {
        EXPECT_EQ(codeOf([&] { (void)context.execute({QStringLiteral("Folder"), QString::fromUtf8(c.sql), c.parameters}); }),
                  c.code)
            << c.sql;
        // Holds for the unique violation too: the statement leaves no changed rows pending when it
        // fails partway, so the next case starts from a context without changes.
        EXPECT_FALSE(context.hasChanges()) << c.sql;
    }
    EXPECT_EQ(context.count(QStringLiteral("Folder")), 3);
    EXPECT_EQ(folderCounts(context), (std::vector<std::pair<QString, std::int64_t>>{{"b", 1}, {"c", 2}}));
}

// The folder count above, leaving the rows of a batch to one statement at its end.
DerivedTableDeclaration batchedFolderCountTable()
{
    // Starts from the plain table and replaces its triggers, keeping the name, the columns and the
    // fill used when the table is made.
    DerivedTableDeclaration table = folderCountTable();
    const std::string name = "_tavrel_derived_folderCount";
    const std::string counts = "\"" + name + "\"";
    const auto added = [&](const char *row) {
        return "INSERT INTO " + counts + " (scopeId, n) VALUES (" + row + ".\"scopeId\", 1) ON CONFLICT (scopeId) DO UPDATE SET n = n + 1;";
    };
    const auto removed = [&](const char *row) {
        return "UPDATE " + counts + " SET n = n - 1 WHERE scopeId = " + std::string(row) + ".\"scopeId\";";
    };
    // The same three triggers with a condition added, so that they stay quiet for rows inserted
    // since the batch began. The move may test NEW alone, because changing scopeId leaves the
    // row's _pk as it was.
    table.triggers = {
        derivedTableTrigger(name, "insert", derivedBatchWhen("AFTER INSERT ON \"Folder\"", "Folder", "NEW"), added("NEW")),
        derivedTableTrigger(name, "delete", derivedBatchWhen("AFTER DELETE ON \"Folder\"", "Folder", "OLD"), removed("OLD")),
        derivedTableTrigger(name, "move", derivedBatchWhen("AFTER UPDATE OF \"scopeId\" ON \"Folder\"", "Folder", "NEW"),
                            removed("OLD") + " " + added("NEW"))};
    table.batchTables = {QStringLiteral("Folder")};
    // Counts the rows above the batch's mark per scope and adds each count to what is stored: a
    // scope at 0 with one new folder ends at 0 + 1 = 1. "WHERE true" is needed by SQLite's parser,
    // which could otherwise read the ON of ON CONFLICT as a join condition.
    table.batchFill = {"INSERT INTO " + counts + " (scopeId, n) SELECT s, c FROM (SELECT \"scopeId\" AS s, count(*) AS c "
                       "FROM \"Folder\" WHERE \"_pk\" > " + derivedBatchMark("Folder")
                       + " GROUP BY 1) WHERE true ON CONFLICT (scopeId) DO UPDATE SET n = n + excluded.n"};
    return table;
}

// A batch's rows are counted once, as they are when it ends (those it changed or removed again
// included), while rows stored before it keep their triggers; its marks are never saved, and a
// rollback drops them with the batch.
TEST_F(RowValuesTest, ABatchsRowsAreDerivedOnceWhenItEnds)
{
    ContainerOptions options;
    options.derivedTables = {batchedFolderCountTable()};
    container = ModelContainer::open(StoreLocation::inMemory(), schema, nullptr, options);
    context = container->mainContext();
    // Saved before the batch begins, so its row is below the mark and its triggers keep working
    // during the batch.
    Record stored = folder(QStringLiteral("a"), QStringLiteral("stored"));
    context.save();
    // Counts the marks in the store's own table. One is expected while a batch is open, as the
    // declaration names one batch table.
    const auto marks = [&] {
        return context.select("SELECT count(*) FROM \"_tavrel_meta\" WHERE key LIKE 'derivedBatch:%'", {},
                              {PropertyType::int64})[0][0];
    };

    beginDerivedBatch(context);
    EXPECT_EQ(marks(), Value(std::int64_t(1)));
    folder(QStringLiteral("a"), QStringLiteral("new"));
    Record moved = folder(QStringLiteral("b"), QStringLiteral("moved"));
    Record gone = folder(QStringLiteral("b"), QStringLiteral("gone"));
    // The three new folders aren't counted yet; the 1 comes from the stored folder.
    EXPECT_EQ(folderCounts(context), (std::vector<std::pair<QString, std::int64_t>>{{"a", 1}}));
    moved.set(u"scopeId", QStringLiteral("c"));
    context.remove(gone);
    stored.set(u"scopeId", QStringLiteral("d")); // a stored row: its trigger runs at once
    // The stored folder's move lowered "a" to 0, which hides it, and added "d". The change to
    // "moved" and the removal of "gone" left no trace: had the triggers run for them, "b" would
    // have been lowered for rows that were never added to it.
    EXPECT_EQ(folderCounts(context), (std::vector<std::pair<QString, std::int64_t>>{{"d", 1}}));
    endDerivedBatch(context);
    EXPECT_EQ(marks(), Value(std::int64_t(0)));
    // The fill sees the rows as they are now: "new" raises "a" from 0 to 1, "moved" counts under
    // "c" where it ended up, "gone" no longer exists, and "d" keeps the 1 its trigger gave it.
    const std::vector<std::pair<QString, std::int64_t>> expected{{"a", 1}, {"c", 1}, {"d", 1}};
    EXPECT_EQ(folderCounts(context), expected);
    context.save();
    ModelContext other = container->newContext();
    EXPECT_EQ(folderCounts(other), expected);

    // Rolled back, the batch leaves no mark: the next insert counts at once.
    beginDerivedBatch(context);
    folder(QStringLiteral("e"), QStringLiteral("rolled back"));
    context.rollback();
    EXPECT_EQ(marks(), Value(std::int64_t(0)));
    folder(QStringLiteral("e"), QStringLiteral("counted"));
    // Scopes are sorted, so "e" is last. A count of 1 shows both that the trigger ran at once and
    // that the rolled-back folder isn't included.
    EXPECT_EQ(folderCounts(context).back(), (std::pair<QString, std::int64_t>{"e", 1}));
}

// A folder's label, "derived:" and its name, for a batch that may have worked some out ahead.
void preparedLabelOfName(sqlite3_context *call, int, sqlite3_value **arguments)
{
    const QByteArray label = "derived:" + QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(arguments[0])),
                                                     sqlite3_value_bytes(arguments[0]));
    // SQLITE_TRANSIENT makes SQLite copy the text before the call returns, which is needed because
    // label is destroyed at the end of this function.
    sqlite3_result_text(call, label.constData(), int(label.size()), SQLITE_TRANSIENT);
}

// A derived table whose values come from a C++ function, so that a value prepared ahead ("ahead:")
// can be told from one worked out by the fill ("derived:"). Inserts outside a batch get their
// label from the trigger; inside one, they wait for the batch's fill.
DerivedTableDeclaration preparedLabelTable()
{
    const std::string name = "_tavrel_derived_folderLabel";
    const std::string labels = "\"" + name + "\"";
    DerivedTableDeclaration table;
    table.name = QString::fromStdString(name);
    table.createTable = "CREATE TABLE " + labels + " (folderPk INTEGER PRIMARY KEY, label TEXT NOT NULL)";
    table.triggers = {derivedTableTrigger(name, "insert", derivedBatchWhen("AFTER INSERT ON \"Folder\"", "Folder", "NEW"),
                                          "INSERT INTO " + labels + " VALUES (NEW.\"_pk\", test_folder_label(NEW.\"name\"));")};
    table.fill = {"INSERT INTO " + labels + " SELECT \"_pk\", test_folder_label(\"name\") FROM \"Folder\""};
    // Makes the function callable from SQL with one argument. The trigger, the fill and the batch
    // fill all call it by this name, so a change here has to be made in each of them.
    table.functions = {{"test_folder_label", 1, &preparedLabelOfName}};
    table.batchTables = {QStringLiteral("Folder")};
    // For each row of the batch, takes the value prepared under "label" for that _pk if it was
    // prepared from the present name, and otherwise evaluates the function. The second argument
    // must give the same row number, and the third the same inputs in the same form, as the
    // prepared values do.
    table.batchFill = {"INSERT INTO " + labels + " SELECT \"_pk\", "
                       + derivedPrepared("label", "\"_pk\"", {"\"name\""}, "test_folder_label(\"name\")")
                       + " FROM \"Folder\" WHERE \"_pk\" > " + derivedBatchMark("Folder")};
    return table;
}

// Values worked out ahead stand in for a batch's fill only while the row's inputs are those they
// were prepared from; they go with the batch, whether it ends or is rolled back.
TEST_F(RowValuesTest, ABatchUsesPreparedValuesOnlyForRowsAsTheyWerePrepared)
{
    ContainerOptions options;
    options.derivedTables = {preparedLabelTable()};
    container = ModelContainer::open(StoreLocation::inMemory(), schema, nullptr, options);
    context = container->mainContext();
    const auto labels = [&] {
        std::vector<QString> out;
        for (const auto &row : context.select("SELECT label FROM \"_tavrel_derived_folderLabel\" ORDER BY folderPk", {},
                                              {PropertyType::text}))
            out.push_back(*row[0].getIf<QString>());
        return out;
    };
    // Takes the input text apart from the record, so a test can claim a value was prepared from a
    // name the row doesn't have. The row number is available as soon as the folder is inserted,
    // before any save.
    const auto preparedFor = [](const Record &row, const char *from, const char *value) {
        return PreparedDerivedValue{row.id().row, derivedInputsDigest({QByteArrayView(from)}), QByteArray(value)};
    };

    beginDerivedBatch(context);
    const Record kept = folder(QStringLiteral("a"), QStringLiteral("x"));
    Record renamed = folder(QStringLiteral("a"), QStringLiteral("y"));
    const Record otherInputs = folder(QStringLiteral("a"), QStringLiteral("z"));
    const Record unprepared = folder(QStringLiteral("a"), QStringLiteral("u"));
    prepareDerivedValues(context, "label",
                         {preparedFor(kept, "x", "ahead:x"), preparedFor(renamed, "y", "ahead:y"),
                          preparedFor(otherInputs, "not z", "ahead:z")});
    // The value for this row was prepared from "y". Renaming it now makes the digest stale, so the
    // fill has to derive the label from "y2".
    renamed.set(u"name", QStringLiteral("y2"));
    endDerivedBatch(context);
    // In row order: x matches its prepared value, y2 was renamed after preparation, z was prepared
    // from "not z", and u had nothing prepared. The last three are derived.
    EXPECT_EQ(labels(), (std::vector<QString>{"ahead:x", "derived:y2", "derived:z", "derived:u"}));
    context.save();

    // A rolled-back batch takes its prepared values along: a row that later gets the same row
    // number and inputs is derived.
    beginDerivedBatch(context);
    const Record dropped = folder(QStringLiteral("a"), QStringLiteral("w"));
    prepareDerivedValues(context, "label", {preparedFor(dropped, "w", "ahead:w")});
    const std::int64_t droppedRow = dropped.id().row;
    context.rollback();
    beginDerivedBatch(context);
    const Record again = folder(QStringLiteral("a"), QStringLiteral("w"));
    // An assertion and not an expectation, because the rest proves nothing unless the row number
    // is reused: with another number the old prepared value couldn't match in any case.
    ASSERT_EQ(again.id().row, droppedRow);
    endDerivedBatch(context);
    EXPECT_EQ(labels().back(), "derived:w");
}

// An opener that defers the derived tables makes them when it asks: changes made before fire no
// trigger, and the tables are filled from the rows as they are then.
// The statements of a unit of work enlarge the page cache once, and the connection gets its own back
// once, when the unit of work is saved or rolled back.
TEST_F(RowValuesTest, StatementsHoldTheLargerPageCacheUntilTheirUnitOfWorkEnds)
{
    tavrel::testing::SqliteStatementLog log;
    container = ModelContainer::open(StoreLocation::inMemory(), schema);
    context = container->mainContext();
    folder(QStringLiteral("a"), QStringLiteral("1"));
    folder(QStringLiteral("a"), QStringLiteral("2"));
    context.save();
    const QString rename =
        QStringLiteral("UPDATE {@table} SET {name} = ?1, {@version} = {@version} + 1 WHERE {scopeId} = 'a'");
    // Runs the same round twice, once for each way a unit of work can end. The second round also
    // shows that the cache is enlarged anew after the first one gave it back.
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "rolled back");
        log.clear();
        for (const char *name : {"x", "y", "z"})
            EXPECT_EQ(context.execute({QStringLiteral("Folder"), rename, {QString::fromLatin1(name)}}), 2);
        EXPECT_EQ(log.count("PRAGMA cache_size"), 2u); // read, then made larger
        if (saved)
            context.save();
        else
            context.rollback();
        EXPECT_EQ(log.count("PRAGMA cache_size"), 3u);
    }
}

TEST_F(RowValuesTest, DeferredDerivedTablesAreFilledWhenApplied)
{
    // A file is needed because the store is opened a second time later on. Being declared first,
    // the directory is destroyed last, after the containers and contexts that use the file in it.
    QTemporaryDir folderOfStore;
    const QString file = folderOfStore.filePath(QStringLiteral("deferred.store"));
    ContainerOptions options;
    options.derivedTables = {folderCountTable()};
    options.deferDerivedTables = true;
    auto deferred = ModelContainer::open(StoreLocation::file(file), schema, nullptr, options);
    ModelContext writer = deferred->mainContext();
    // Counts tables and triggers alike, as sqlite_master lists both. The underscores are escaped
    // because LIKE would take them for any character; the index SQLite makes for the primary key
    // has a name starting with "sqlite_" and isn't counted.
    const auto tables = [&] {
        return writer.select("SELECT count(*) FROM sqlite_master WHERE name LIKE '\\_tavrel\\_derived\\_%' ESCAPE '\\'",
                             {}, {PropertyType::int64})
            .front()
            .front();
    };
    EXPECT_EQ(tables(), Value(std::int64_t(0)));
    for (const char *scope : {"a", "a", "b"}) {
        Record r = Record::create(schema, u"Folder");
        r.set(u"scopeId", QString::fromLatin1(scope));
        r.set(u"id", QUuid::createUuid());
        r.set(u"order", 0);
        r.set(u"name", QStringLiteral("f"));
        writer.insert(r);
    }
    // Refused while the three inserts are pending; the tables can be made only after the unit of
    // work is saved.
    EXPECT_EQ(codeOf([&] { deferred->applyDerivedTables(); }), ObjectStoreError::Code::invalidOperation);
    writer.save();
    deferred->applyDerivedTables();
    EXPECT_EQ(tables(), Value(std::int64_t(4))); // the table and its three triggers
    // The folders were saved before any trigger existed, so these counts can only come from the
    // fill.
    EXPECT_EQ(folderCounts(writer), (std::vector<std::pair<QString, std::int64_t>>{{"a", 2}, {"b", 1}}));
    (void)writer.execute({QStringLiteral("Folder"), QStringLiteral("UPDATE {@table} SET {scopeId} = 'b'"), {}});
    writer.save();
    // The triggers are at work after applying: the two folders from "a" raise "b" from 1 to 3, and
    // the folder already in "b" is taken off and added again.
    EXPECT_EQ(folderCounts(writer), (std::vector<std::pair<QString, std::int64_t>>{{"b", 3}}));
    deferred.reset();

    // Current tables keep their triggers from the open on, applied or not.
    auto reopened = ModelContainer::open(StoreLocation::file(file), schema, nullptr, options);
    ModelContext again = reopened->mainContext();
    Record r = Record::create(schema, u"Folder");
    r.set(u"scopeId", QStringLiteral("d"));
    r.set(u"id", QUuid::createUuid());
    r.set(u"order", 0);
    r.set(u"name", QStringLiteral("f"));
    again.insert(r);
    again.save();
    // The reopened store was never asked to apply its tables, yet "d" is counted, so the trigger
    // made earlier was in place for this insert.
    EXPECT_EQ(folderCounts(again), (std::vector<std::pair<QString, std::int64_t>>{{"b", 3}, {"d", 1}}));
}

// A fill's first row of each key, for reads of every kind of value: NULL keys skipped, an integral real
// one key with the integer it equals, a text and a blob of the same bytes keys of their own; the kept
// rows come back in the order read with their values' types, and a read of no rows keeps none.
TEST_F(RowValuesTest, AFillKeepsTheFirstRowOfEachKeyWithItsValuesAsRead)
{
    // Declares a table filled from the kept rows of one read. The column n numbers the rows as
    // they are inserted, which records their order. The columns k and v have no declared type on
    // purpose: with a type such as TEXT, SQLite would convert the integer 2 to '2' and the test
    // couldn't see the original type.
    const auto keptTable = [](const char *name, const std::string &read) {
        const std::string table = std::string("\"_tavrel_derived_") + name + "\"";
        const std::string kept = std::string("tavrel_test_kept_") + name;
        DerivedTableDeclaration declaration;
        declaration.name = QStringLiteral("_tavrel_derived_") + QLatin1String(name);
        declaration.createTable = "CREATE TABLE " + table + " (n INTEGER PRIMARY KEY, k, v)";
        declaration.firstOfEach = DerivedTableDeclaration::FirstOfEach{kept, read, 1};
        declaration.fill = {"INSERT INTO " + table + " (k, v) " + derivedFirstOfEachRows(kept, 2)};
        return declaration;
    };
    ContainerOptions options;
    options.derivedTables = {
        keptTable("firstSeen", "SELECT column1, column2 FROM (VALUES (2, 'a'), (NULL, 'no key'), (2.0, 'equals 2'),"
                               " ('2', 'text'), (x'32', 'blob'), (2.5, NULL), ('2', 'text again'), (2.5, 1.25),"
                               " (-7, x'00ff'), (x'32', 'blob again'))"),
        keptTable("noneSeen", "SELECT 1, 2 WHERE 0"),
    };
    container = ModelContainer::open(StoreLocation::inMemory(), schema, nullptr, options);
    context = container->mainContext();
    const auto rows = [&](const char *table) {
        std::vector<QString> found;
        // Puts type and value of both columns in one text. quote() gives the word NULL for a null,
        // so such a row still yields text, where joining the null itself would make the whole
        // result null.
        for (const auto &row : context.select(std::string("SELECT typeof(k) || ' ' || quote(k) || ' ' || typeof(v) || ' ' || "
                                                          "quote(v) FROM \"_tavrel_derived_") + table + "\" ORDER BY n",
                                              {}, {PropertyType::text}))
            found.push_back(*row[0].getIf<QString>());
        return found;
    };
    // Ten rows are read and five kept. The NULL key is skipped, 2.0 counts as the 2 before it, and
    // the later '2', 2.5 and x'32' repeat keys already seen. Text '2' and blob x'32' hold the same
    // byte but stay apart. The first 2.5 is kept with its null, even though a later row has a
    // value for it.
    EXPECT_EQ(rows("firstSeen"), (std::vector<QString>{"integer 2 text 'a'", "text '2' text 'text'", "blob X'32' text 'blob'",
                                                       "real 2.5 null NULL", "integer -7 blob X'00FF'"}));
    EXPECT_TRUE(rows("noneSeen").empty());
    // The rows were there for the fill alone.
    EXPECT_EQ(codeOf([&] { (void)context.select("SELECT * FROM tavrel_test_kept_firstSeen", {}, {PropertyType::text}); }),
              ObjectStoreError::Code::fetchFailed);
}

} // namespace tavrel::store::row_values_tests
