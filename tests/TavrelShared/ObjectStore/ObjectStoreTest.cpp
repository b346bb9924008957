#include "ObjectStore/LocalizedTextOrder.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/StoreFiles.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WalCheckpointer.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "TestSchema.h"
#include "ObjectStoreErrorCode.h"
#include "SyncWatchVfs.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

using namespace tavrel::store;
using tavrel::store::testing::librarySchema;
using Code = ObjectStoreError::Code;
using tavrel::store::testing::codeOf;

namespace {

class ObjectStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<const Schema> schema = librarySchema();
    std::shared_ptr<ModelContainer> container = ModelContainer::open(StoreLocation::inMemory(), schema);
    ModelContext context = container->mainContext();

    Record deck(const QString &title, qint64 order = 0)
    {
        Record r = Record::create(schema, u"Deck");
        r.set(u"id", QUuid::createUuid());
        r.set(u"title", title);
        r.set(u"order", order);
        return r;
    }
    Record card(const QString &front)
    {
        Record r = Record::create(schema, u"Card");
        r.set(u"id", QUuid::createUuid());
        r.set(u"front", front);
        return r;
    }
    Record folder(const QString &name)
    {
        Record r = Record::create(schema, u"Folder");
        r.set(u"id", QUuid::createUuid());
        r.set(u"order", 0);
        r.set(u"name", name);
        return r;
    }
    std::vector<QString> titles(const FetchRequest &request)
    {
        std::vector<QString> out;
        for (const auto &r : context.fetch(request))
            out.push_back(*r.get<QString>(u"title"));
        return out;
    }
};

TEST(ObjectStoreSchema, RefusesDescriptionsItCannotStore)
{
    using namespace properties;
    struct Case {
        const char *name;
        std::vector<EntityDescription> entities;
    };
    const Case cases[] = {
        {"duplicate entity", {{"A", {text("x")}}, {"A", {text("y")}}}},
        {"duplicate property", {{"A", {text("x"), int64("x")}}}},
        {"name with a quote", {{"A\"; DROP", {text("x")}}}},
        {"reserved prefix", {{"_meta", {text("x")}}}},
        {"unknown target", {{"A", {toOne("b", "B").inverseOf("a")}}}},
        {"missing inverse", {{"A", {toMany("bs", "B").inverseOf("a")}}, {"B", {text("x")}}}},
        {"disagreeing inverse", {{"A", {toMany("bs", "B").inverseOf("a")}}, {"B", {toOne("a", "A").inverseOf("other")}}}},
        {"many to many", {{"A", {toMany("bs", "B").inverseOf("as")}}, {"B", {toMany("as", "A").inverseOf("bs")}}}},
        {"one to one without rule", {{"A", {toOne("b", "B").inverseOf("a")}}, {"B", {toOne("a", "A").inverseOf("b")}}}},
        {"default of another type", {{"A", {int64("x").defaultsTo("text")}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeOf([&] { (void)Schema::make({1, 0, 0}, c.entities); }), Code::invalidSchema);
    }
}

TEST_F(ObjectStoreTest, StoresEveryTypeAndReadsItBackInAnotherContext)
{
    const QUuid id = QUuid::createUuid();
    const Instant when = Instant(std::chrono::microseconds(1'700'000'000'123'457));
    Record c = card(QStringLiteral("Grüße 🙂 'quoted'"));
    c.set(u"id", id);
    c.set(u"frontData", QByteArray("{\"a\":1}"));
    c.set(u"ease", 2.5);
    c.set(u"flagged", true);
    c.set(u"weekdays", std::vector<std::int64_t>{1, 7, -3, std::numeric_limits<std::int64_t>::max()});
    Record f = folder(QStringLiteral("F"));
    f.set(u"archivedAt", when);
    context.insert(c);
    context.insert(f);
    context.save();

    ModelContext other = container->newContext();
    const auto cards = other.fetch({"Card", Predicate::equals("id", id), {}, {}});
    ASSERT_EQ(cards.size(), 1u);
    const Record &r = cards.front();
    EXPECT_EQ(r.get<QString>(u"front"), QStringLiteral("Grüße 🙂 'quoted'"));
    EXPECT_EQ(r.get<QUuid>(u"id"), id);
    EXPECT_EQ(r.get<QByteArray>(u"frontData"), QByteArray("{\"a\":1}"));
    EXPECT_EQ(r.get<double>(u"ease"), 2.5);
    EXPECT_EQ(r.get<bool>(u"flagged"), true);
    EXPECT_EQ(r.get<std::vector<std::int64_t>>(u"weekdays"), (std::vector<std::int64_t>{1, 7, -3, std::numeric_limits<std::int64_t>::max()}));
    const auto folders = other.fetch({"Folder", {}, {}, {}});
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().get<Instant>(u"archivedAt"), when) << "sub-millisecond precision";
    EXPECT_EQ(dateTimeFromInstant(when).toMSecsSinceEpoch(), 1'700'000'000'123);

    // Empty text and bytes stay present (not absent); absent optionals stay absent.
    Record empty = card(QString());
    empty.set(u"frontData", QByteArray());
    context.insert(empty);
    context.save();
    const auto back = other.fetch({"Card", Predicate::equals("id", *empty.get<QUuid>(u"id")), {}, {}});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front().get<QString>(u"front"), QString());
    EXPECT_EQ(back.front().get<QByteArray>(u"frontData"), QByteArray());
    EXPECT_TRUE(back.front().value(u"ease").isNull());
    EXPECT_EQ(codeOf([&] { (void)back.front().get<QString>(u"id"); }), Code::typeMismatch);
}

TEST_F(ObjectStoreTest, AppliesDeclaredDefaultsPerRow)
{
    Record a = folder(QStringLiteral("a"));
    Record b = folder(QStringLiteral("b"));
    const QString keyA = *a.get<QString>(u"scopedKey");
    EXPECT_EQ(keyA.size(), 36);
    EXPECT_EQ(keyA, keyA.toUpper());
    EXPECT_NE(keyA, *b.get<QString>(u"scopedKey"));
    EXPECT_EQ(a.get<QString>(u"scopeId"), QStringLiteral("anonymous:unmigrated"));
    EXPECT_EQ(deck(QStringLiteral("d")).get<std::int64_t>(u"order"), 0);
}

// A generated identifier default is made by one generator per declaration, shared by the copies of
// the schema's declarations and by every thread that makes records: none repeats, each a version 4
// identifier in its upper-case text.
TEST_F(ObjectStoreTest, GeneratedIdentifierDefaultsNeverRepeatAcrossThreads)
{
    constexpr int threads = 4;
    constexpr int perThread = 1'000;
    std::vector<std::vector<QString>> keys(threads);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < perThread; ++i)
                keys[std::size_t(t)].push_back(*Record::create(schema, u"Folder").get<QString>(u"scopedKey"));
        }));
        workers.back()->start();
    }
    for (auto &worker : workers)
        worker->wait();
    QSet<QString> distinct;
    for (const auto &ofThread : keys) {
        for (const QString &key : ofThread) {
            const QUuid id = QUuid::fromString(key);
            EXPECT_EQ(id.version(), QUuid::Random) << key.toStdString();
            EXPECT_EQ(key, key.toUpper());
            distinct.insert(key);
        }
    }
    EXPECT_EQ(distinct.size(), threads * perThread);
}

TEST_F(ObjectStoreTest, FiltersWithTypedPredicates)
{
    std::vector<Record> decks;
    for (int i = 0; i < 6; ++i) {
        decks.push_back(deck(QStringLiteral("d%1").arg(i), i));
        context.insert(decks.back());
    }
    const QUuid id2 = *decks[2].get<QUuid>(u"id");
    Record c = card(QStringLiteral("c"));
    c.set(u"flagged", true);
    context.insert(c);
    Record c2 = card(QStringLiteral("c2"));
    context.insert(c2);

    struct Case {
        const char *name;
        Predicate predicate;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"all", Predicate(), {"d0", "d1", "d2", "d3", "d4", "d5"}},
        {"text equality", Predicate::equals("title", "d3"), {"d3"}},
        {"uuid equality", Predicate::equals("id", id2), {"d2"}},
        {"int equality", Predicate::equals("order", 4), {"d4"}},
        {"inclusive range", Predicate::between("order", 1, 3), {"d1", "d2", "d3"}},
        {"open range", Predicate::atLeast("order", 4), {"d4", "d5"}},
        {"in-list", Predicate::in("title", {"d5", "d0", "nope"}), {"d0", "d5"}},
        {"empty in-list", Predicate::in("title", {}), {}},
        {"and", Predicate::atMost("order", 3) && Predicate::atLeast("order", 3), {"d3"}},
        {"or", Predicate::equals("order", 0) || Predicate::equals("title", "d5"), {"d0", "d5"}},
        {"not", !Predicate::between("order", 1, 4), {"d0", "d5"}},
        {"text that looks like SQL", Predicate::equals("title", "d1' OR '1'='1"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles({"Deck", c.predicate, {}, {}}), c.expected);
        EXPECT_EQ(context.count("Deck", c.predicate), std::int64_t(c.expected.size()));
    }
    EXPECT_EQ(context.count("Card", Predicate::equals("flagged", true)), 1);
    EXPECT_EQ(context.count("Card", Predicate::isNull("flagged")), 1);
    EXPECT_EQ(context.count("Card", Predicate::isNotNull("flagged")), 1);
    EXPECT_EQ(context.count("Card", Predicate::equals("flagged", std::nullopt)), 1);
}

TEST_F(ObjectStoreTest, RefusesMalformedPredicatesWithATypedError)
{
    struct Case {
        const char *name;
        FetchRequest request;
        Code code;
    };
    const Case cases[] = {
        {"unknown entity", {"Nope", {}, {}, {}}, Code::unknownEntity},
        {"unknown property", {"Deck", Predicate::equals("nope", 1), {}, {}}, Code::invalidPredicate},
        {"property name with SQL", {"Deck", Predicate::equals("title\" OR 1=1 --", 1), {}, {}}, Code::invalidPredicate},
        {"value of another type", {"Deck", Predicate::equals("order", "one"), {}, {}}, Code::invalidPredicate},
        {"relationship", {"Deck", Predicate::isNull("folder"), {}, {}}, Code::invalidPredicate},
        {"absent in-list value", {"Deck", Predicate::in("title", {Value()}), {}, {}}, Code::invalidPredicate},
        {"unknown sort key", {"Deck", {}, {{"nope"}}, {}}, Code::invalidPredicate},
        {"negative limit", {"Deck", {}, {}, -1}, Code::invalidPredicate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeOf([&] { (void)context.fetch(c.request); }), c.code);
    }
}

TEST_F(ObjectStoreTest, SortsBySeveralKeysWithLimitAndKeepsInsertionOrderOtherwise)
{
    const std::pair<const char *, int> rows[] = {{"item 10", 1}, {"Item 2", 2}, {"item 1", 1}, {"apple", 2}, {"Banana", 1}};
    for (const auto &[title, order] : rows)
        context.insert(deck(QString::fromUtf8(title), order));

    EXPECT_EQ(titles({"Deck", {}, {}, {}}), (std::vector<QString>{"item 10", "Item 2", "item 1", "apple", "Banana"}));
    EXPECT_EQ(titles({"Deck", {}, {{"title"}}, {}}), (std::vector<QString>{"Banana", "Item 2", "apple", "item 1", "item 10"}));
    EXPECT_EQ(titles({"Deck", {}, {{"title", true, SortKey::Comparison::localizedStandard}}, {}}),
              (std::vector<QString>{"apple", "Banana", "item 1", "Item 2", "item 10"}));
    EXPECT_EQ(titles({"Deck", {}, {{"order", false}, {"title", true, SortKey::Comparison::localizedStandard}}, {}}),
              (std::vector<QString>{"apple", "Item 2", "Banana", "item 1", "item 10"}));
    EXPECT_EQ(titles({"Deck", {}, {{"order"}}, 2}), (std::vector<QString>{"item 10", "item 1"})) << "ties keep insertion order";
    EXPECT_EQ(titles({"Deck", Predicate::equals("order", 2), {{"title", false}}, 1}), (std::vector<QString>{"apple"}));
}

// Reads that take rows in an index's order sort the rest in memory: their order must be the store's.
TEST_F(ObjectStoreTest, TheLocalizedTextOrderInMemoryIsTheStoresLocalizedSort)
{
    const std::vector<QString> texts{QStringLiteral("item 10"), QStringLiteral("Item 2"), QString(),
                                     QStringLiteral("Lab 9"),   QString(QChar(0x0001)), QStringLiteral("\u00C9clair"),
                                     QStringLiteral("eclair2"), QString(300, QLatin1Char('x')), QStringLiteral("apple"),
                                     QStringLiteral("Lab 10")};
    for (const QString &text : texts)
        context.insert(deck(text));
    const std::vector<QString> stored = titles({"Deck", {}, {{"title", true, SortKey::Comparison::localizedStandard}}, {}});

    const LocalizedTextOrder order;
    std::vector<QString> compared = texts;
    std::sort(compared.begin(), compared.end(), [&](const QString &l, const QString &r) { return order.precedes(l, r); });
    EXPECT_EQ(compared, stored);
    std::vector<QString> keyed = texts;
    std::sort(keyed.begin(), keyed.end(),
              [&](const QString &l, const QString &r) { return order.sortKey(l) < order.sortKey(r); });
    EXPECT_EQ(keyed, stored);
    EXPECT_EQ(order.compare(u"Apple", u"apple"), 0) << "case is ignored";
}

TEST_F(ObjectStoreTest, FetchSeesTheContextsOwnUnsavedChanges)
{
    auto getOrCreate = [&](const QString &title) {
        auto found = context.fetch({"Deck", Predicate::equals("title", title), {}, 1});
        if (!found.empty())
            return found.front();
        Record r = deck(title);
        context.insert(r);
        return r;
    };
    Record first = getOrCreate(QStringLiteral("Spanish"));
    Record second = getOrCreate(QStringLiteral("Spanish"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(context.count("Deck"), 1);

    first.set(u"title", QStringLiteral("Spanish verbs"));
    EXPECT_EQ(titles({"Deck", Predicate::equals("title", "Spanish verbs"), {}, {}}).size(), 1u);
    context.remove(first);
    EXPECT_EQ(context.count("Deck"), 0);
    EXPECT_TRUE(second.isDeleted());
}

TEST_F(ObjectStoreTest, AnotherContextSeesOnlySavedState)
{
    ModelContext other = container->newContext();
    Record d = deck(QStringLiteral("shared"));
    context.insert(d);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(other.count("Deck"), 0);
    context.save();
    EXPECT_FALSE(context.hasChanges());
    auto seen = other.fetch({"Deck", {}, {}, {}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front(), d) << "same row, same identity across contexts";
    EXPECT_EQ(std::hash<Record>()(seen.front()), std::hash<Record>()(d));

    seen.front().set(u"title", QStringLiteral("renamed elsewhere"));
    other.save();
    EXPECT_EQ(titles({"Deck", {}, {}, {}}), (std::vector<QString>{"renamed elsewhere"}));
    EXPECT_EQ(d.get<QString>(u"title"), QStringLiteral("renamed elsewhere")) << "a fetch refreshes loaded records";
}

TEST_F(ObjectStoreTest, RollbackRestoresSavedValuesAndDropsUnsavedRows)
{
    Record kept = deck(QStringLiteral("kept"), 1);
    Record doomed = deck(QStringLiteral("doomed"), 2);
    context.insert(kept);
    context.insert(doomed);
    context.save();
    const RecordId keptId = kept.id();

    kept.set(u"title", QStringLiteral("changed"));
    context.remove(doomed);
    Record added = deck(QStringLiteral("added"));
    context.insert(added);
    EXPECT_TRUE(added.isInserted());
    EXPECT_TRUE(context.hasChanges());

    context.rollback();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(kept.get<QString>(u"title"), QStringLiteral("kept"));
    EXPECT_FALSE(doomed.isDeleted());
    EXPECT_EQ(doomed.get<QString>(u"title"), QStringLiteral("doomed"));
    EXPECT_FALSE(added.isInserted());
    EXPECT_EQ(kept.id(), keptId);
    EXPECT_EQ(titles({"Deck", {}, {{"order"}}, {}}), (std::vector<QString>{"kept", "doomed"}));
    // The rolled-back row can be inserted again later.
    context.insert(added);
    context.save();
    EXPECT_EQ(context.count("Deck"), 3);
}

// A unit settling many items drops the one that failed: back to a mark, the changes since it are
// gone from the store and from the records held, those before it stay, and the unit goes on.
TEST_F(ObjectStoreTest, RollingBackToAMarkDiscardsOnlyTheChangesSinceIt)
{
    Record early = deck(QStringLiteral("early"), 1);
    Record touched = deck(QStringLiteral("touched"), 2);
    context.insert(early);
    context.insert(touched);
    context.save();

    // A mark taken before the unit begins takes the whole unit back.
    const ModelContext::UnitMark beforeUnit = context.markUnit();
    early.set(u"title", QStringLiteral("gone"));
    context.rollbackToMark(beforeUnit);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(early.get<QString>(u"title"), QStringLiteral("early"));

    early.set(u"title", QStringLiteral("kept"));
    Record before = deck(QStringLiteral("before"), 3);
    context.insert(before);
    const ModelContext::UnitMark mark = context.markUnit();
    touched.set(u"title", QStringLiteral("changed"));
    context.remove(early);
    Record after = deck(QStringLiteral("after"), 4);
    context.insert(after);
    // Nested: the inner mark ends first, and keeps what it covered for the outer one to judge.
    const ModelContext::UnitMark inner = context.markUnit();
    context.insert(deck(QStringLiteral("inner"), 5));
    context.releaseMark(inner);
    context.rollbackToMark(mark);

    EXPECT_TRUE(context.hasChanges());
    EXPECT_FALSE(early.isDeleted());
    EXPECT_EQ(early.get<QString>(u"title"), QStringLiteral("kept"));
    EXPECT_EQ(touched.get<QString>(u"title"), QStringLiteral("touched"));
    EXPECT_TRUE(before.isInserted());
    EXPECT_FALSE(after.isInserted());
    EXPECT_EQ(titles({"Deck", {}, {{"order"}}, {}}), (std::vector<QString>{"kept", "touched", "before"}));

    // The unit goes on and saves what it kept.
    Record later = deck(QStringLiteral("later"), 6);
    context.insert(later);
    context.save();
    ModelContext other = container->newContext();
    std::vector<QString> saved;
    for (const Record &r : other.fetch({"Deck", {}, {{"order"}}, {}}))
        saved.push_back(r.get<QString>(u"title").value_or(QString()));
    EXPECT_EQ(saved, (std::vector<QString>{"kept", "touched", "before", "later"}));
}

// A unit of many changes keeps a large page cache until it ends, the larger of what it was asked for
// and the default for many changes, whichever comes first; the size before the unit comes back.
TEST_F(ObjectStoreTest, AUnitOfManyChangesKeepsTheCacheItAskedForUntilItEnds)
{
    constexpr int outside = 2048;
    constexpr int manyChanges = 64 * 1024;
    constexpr int asked = 300 * 1024;
    // setPageCacheKiB answers the size it replaces: set to the same size, it reads it.
    const auto cacheKiB = [&] {
        const int size = context.setPageCacheKiB(1);
        context.setPageCacheKiB(size);
        return size;
    };
    const int before = context.setPageCacheKiB(outside);

    context.insert(deck(QStringLiteral("a")));
    context.expectManyChanges();
    EXPECT_EQ(cacheKiB(), manyChanges);
    context.expectManyChanges(asked);
    EXPECT_EQ(cacheKiB(), asked) << "a larger size asked for after the default";
    context.expectManyChanges();
    EXPECT_EQ(cacheKiB(), asked) << "the default never shrinks it";
    context.save();
    EXPECT_EQ(cacheKiB(), outside);

    context.insert(deck(QStringLiteral("b")));
    context.expectManyChanges(1024);
    EXPECT_EQ(cacheKiB(), manyChanges) << "never less than the default for many changes";
    context.rollback();
    EXPECT_EQ(cacheKiB(), outside);
    context.setPageCacheKiB(before);
}

// Temporary storage set around a pass of units stays through them (a unit of many changes, which
// keeps its own in memory, switches nothing back), is not switched inside a unit, and the storage
// before the pass comes back.
TEST_F(ObjectStoreTest, TemporaryStorageSetForAPassStaysThroughItsUnits)
{
    using Storage = ModelContext::TemporaryStorage;
    // A pass runs on a context of its own (the main context keeps its temporary storage in memory).
    ModelContext pass = container->newContext();
    // setTemporaryStorage answers the storage it replaces: set back at once, it reads it.
    const auto storage = [&] {
        const Storage now = pass.setTemporaryStorage(Storage::file);
        pass.setTemporaryStorage(now);
        return now;
    };
    const Storage before = pass.setTemporaryStorage(Storage::memory);
    EXPECT_NE(before, Storage::memory);
    for (int unit = 0; unit < 2; ++unit) {
        pass.expectManyChanges();
        pass.insert(deck(QStringLiteral("saved %1").arg(unit)));
        pass.save();
        EXPECT_EQ(storage(), Storage::memory) << "a unit of many changes switches nothing back";
    }
    pass.insert(deck(QStringLiteral("rolled back")));
    EXPECT_EQ(pass.setTemporaryStorage(Storage::file), Storage::memory);
    pass.rollback();
    EXPECT_EQ(storage(), Storage::memory) << "not switched inside a unit";
    EXPECT_EQ(pass.setTemporaryStorage(before), Storage::memory);
    EXPECT_EQ(storage(), before);
    EXPECT_EQ(pass.count("Deck"), 2);
}

TEST_F(ObjectStoreTest, RefusesDuplicateUniqueValuesWithoutTouchingTheExistingRow)
{
    Record original = deck(QStringLiteral("original"));
    context.insert(original);
    context.save();

    Record duplicate = deck(QStringLiteral("duplicate"));
    duplicate.set(u"id", *original.get<QUuid>(u"id"));
    EXPECT_EQ(codeOf([&] { context.insert(duplicate); }), Code::uniqueViolation);
    EXPECT_FALSE(duplicate.isInserted());

    Record other = deck(QStringLiteral("other"));
    context.insert(other);
    EXPECT_EQ(codeOf([&] { other.set(u"id", *original.get<QUuid>(u"id")); }), Code::uniqueViolation);
    EXPECT_NE(other.get<QUuid>(u"id"), original.get<QUuid>(u"id"));
    context.save();

    ModelContext fresh = container->newContext();
    EXPECT_EQ(fresh.count("Deck"), 2);
    EXPECT_EQ(fresh.count("Deck", Predicate::equals("title", "original")), 1);
    EXPECT_EQ(fresh.count("Deck", Predicate::equals("title", "duplicate")), 0);
}

TEST_F(ObjectStoreTest, AFailedFirstChangeLeavesNoTransactionBehind)
{
    Record original = deck(QStringLiteral("original"));
    context.insert(original);
    context.save();
    Record duplicate = deck(QStringLiteral("duplicate"));
    duplicate.set(u"id", *original.get<QUuid>(u"id"));
    EXPECT_EQ(codeOf([&] { context.insert(duplicate); }), Code::uniqueViolation);
    EXPECT_FALSE(context.hasChanges()) << "no write lock is held for another context";

    // A failure after other changes keeps those changes.
    Record kept = deck(QStringLiteral("kept"));
    context.insert(kept);
    EXPECT_EQ(codeOf([&] { context.insert(duplicate); }), Code::uniqueViolation);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_TRUE(kept.isInserted());
}

TEST_F(ObjectStoreTest, WritingARowThatAnotherContextDeletedFails)
{
    Record d = deck(QStringLiteral("d"));
    context.insert(d);
    context.save();
    ModelContext other = container->newContext();
    other.remove(other.fetch({"Deck", {}, {}, {}}).front());
    other.save();
    EXPECT_EQ(codeOf([&] { d.set(u"title", QStringLiteral("late")); }), Code::invalidOperation);
    EXPECT_TRUE(d.isDeleted());
    EXPECT_FALSE(context.hasChanges());
}

// A write group stores its writes as one change: shown in the record at once, stored by write(),
// undone with the unit, put back when the group closes unwritten or its write fails; a row changed
// elsewhere meanwhile is found out write by write, as single writes find it.
TEST_F(ObjectStoreTest, AWriteGroupStoresItsWritesAsOneChange)
{
    Record d = deck(QStringLiteral("saved"), 1);
    context.insert(d);
    Record other = deck(QStringLiteral("other"), 2);
    context.insert(other);
    context.save();
    const auto stored = [&](const char *property) {
        ModelContext fresh = container->newContext();
        return fresh.fetch({"Deck", Predicate::equals("id", *d.get<QUuid>(u"id")), {}, {}}).front().value(QString::fromLatin1(property));
    };

    {
        RecordWriteGroup writes(d);
        d.set(u"title", QStringLiteral("first"));
        d.set(u"order", std::int64_t(5));
        d.set(u"title", QStringLiteral("grouped"));
        EXPECT_EQ(d.get<QString>(u"title"), QStringLiteral("grouped"));
        writes.write();
    }
    context.save();
    EXPECT_EQ(stored("title"), Value(QStringLiteral("grouped")));
    EXPECT_EQ(stored("order"), Value(std::int64_t(5)));

    {
        RecordWriteGroup writes(d);
        d.set(u"title", QStringLiteral("undone"));
        d.set(u"order", std::int64_t(9));
        writes.write();
    }
    context.rollback();
    EXPECT_EQ(d.get<QString>(u"title"), QStringLiteral("grouped"));
    EXPECT_EQ(d.get<std::int64_t>(u"order"), 5);

    {
        RecordWriteGroup writes(d);
        d.set(u"title", QStringLiteral("never written"));
        EXPECT_EQ(codeOf([&] { d.set(u"title", Value()); }), Code::missingValue);
    }
    EXPECT_EQ(d.get<QString>(u"title"), QStringLiteral("grouped"));
    EXPECT_FALSE(context.hasChanges());

    {
        RecordWriteGroup writes(d);
        d.set(u"title", QStringLiteral("clashing"));
        d.set(u"id", *other.get<QUuid>(u"id"));
        EXPECT_EQ(codeOf([&] { writes.write(); }), Code::uniqueViolation);
    }
    EXPECT_EQ(d.get<QString>(u"title"), QStringLiteral("grouped"));
    EXPECT_NE(d.get<QUuid>(u"id"), other.get<QUuid>(u"id"));
    context.rollback();

    // Another context changes the order: the group's title still goes in; a changed title clashes.
    ModelContext elsewhere = container->newContext();
    Record theirs = elsewhere.fetch({"Deck", Predicate::equals("id", *d.get<QUuid>(u"id")), {}, {}}).front();
    theirs.set(u"order", std::int64_t(7));
    elsewhere.save();
    {
        RecordWriteGroup writes(d);
        d.set(u"title", QStringLiteral("after theirs"));
        writes.write();
    }
    context.save();
    EXPECT_EQ(stored("title"), Value(QStringLiteral("after theirs")));
    EXPECT_EQ(stored("order"), Value(std::int64_t(7)));
    theirs = elsewhere.fetch({"Deck", Predicate::equals("id", *d.get<QUuid>(u"id")), {}, {}}).front();
    theirs.set(u"title", QStringLiteral("theirs"));
    elsewhere.save();
    RecordWriteGroup clashing(d);
    d.set(u"title", QStringLiteral("mine"));
    EXPECT_EQ(codeOf([&] { clashing.write(); }), Code::conflict);
}

TEST_F(ObjectStoreTest, RefusesMissingAndMistypedValues)
{
    Record untitled = Record::create(schema, u"Deck");
    untitled.set(u"id", QUuid::createUuid());
    EXPECT_EQ(codeOf([&] { context.insert(untitled); }), Code::missingValue);
    EXPECT_FALSE(untitled.isInserted());
    EXPECT_EQ(context.count("Deck"), 0);

    Record d = deck(QStringLiteral("d"));
    EXPECT_EQ(codeOf([&] { d.set(u"title", Value()); }), Code::missingValue);
    EXPECT_EQ(codeOf([&] { d.set(u"title", 3); }), Code::typeMismatch);
    EXPECT_EQ(codeOf([&] { d.set(u"nope", 3); }), Code::unknownProperty);
    EXPECT_EQ(codeOf([&] { d.set(u"folder", 3); }), Code::typeMismatch);
    EXPECT_EQ(codeOf([&] { (void)Record::create(schema, u"Nope"); }), Code::unknownEntity);
}

class ObjectStoreGraphTest : public ObjectStoreTest {
protected:
    // A folder with two decks of three cards each, every card with a review state, all saved.
    Record buildLibrary()
    {
        Record f = folder(QStringLiteral("root"));
        for (int d = 0; d < 2; ++d) {
            Record dk = deck(QStringLiteral("deck%1").arg(d), d);
            f.addToMany(u"decks", dk);
            for (int c = 0; c < 3; ++c) {
                Record cd = card(QStringLiteral("card%1.%2").arg(d).arg(c));
                Record rs = Record::create(schema, u"ReviewState");
                rs.set(u"repetitions", c);
                cd.setToOne(u"reviewState", rs);
                dk.addToMany(u"cards", cd);
            }
        }
        context.insert(f); // inserts the whole linked graph
        context.save();
        return f;
    }
};

TEST_F(ObjectStoreGraphTest, InsertingARecordInsertsTheUninsertedRecordsLinkedToIt)
{
    Record f = buildLibrary();
    EXPECT_EQ(context.count("Deck"), 2);
    EXPECT_EQ(context.count("Card"), 6);
    EXPECT_EQ(context.count("ReviewState"), 6);
    const auto decks = f.toMany(u"decks");
    ASSERT_EQ(decks.size(), 2u);
    EXPECT_EQ(decks[0].toOne(u"folder"), f);
    const auto cards = decks[1].toMany(u"cards");
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[2].toOne(u"reviewState").get<std::int64_t>(u"repetitions"), 2);
    EXPECT_EQ(cards[2].toOne(u"reviewState").toOne(u"card"), cards[2]);

    // Linking a saved row with a new one inserts the new one.
    Record extra = deck(QStringLiteral("extra"), 9);
    f.addToMany(u"decks", extra);
    EXPECT_TRUE(extra.isInserted());
    EXPECT_EQ(f.toMany(u"decks").size(), 3u);
    f.removeFromMany(u"decks", extra);
    EXPECT_FALSE(extra.toOne(u"folder").isValid());
    EXPECT_EQ(f.toMany(u"decks").size(), 2u);
}

TEST_F(ObjectStoreGraphTest, InsertingAChildFirstInsertsItsNewParentBeforeIt)
{
    Record f = folder(QStringLiteral("parent"));
    Record d = deck(QStringLiteral("child"));
    Record c = card(QStringLiteral("grandchild"));
    d.setToOne(u"folder", f);
    c.setToOne(u"deck", d);
    EXPECT_EQ(f.toMany(u"decks"), (std::vector<Record>{d})) << "links of new rows read back before insertion";
    context.insert(c);
    EXPECT_TRUE(f.isInserted());
    EXPECT_TRUE(d.isInserted());
    context.save();
    ModelContext other = container->newContext();
    auto cards = other.fetch({"Card", {}, {}, {}});
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].toOne(u"deck").toOne(u"folder").get<QString>(u"name"), QStringLiteral("parent"));
}

TEST_F(ObjectStoreGraphTest, AGraphInsertThatFailsInsertsNothing)
{
    Record existing = deck(QStringLiteral("existing"));
    context.insert(existing);
    context.save();

    Record f = folder(QStringLiteral("f"));
    Record fine = deck(QStringLiteral("fine"));
    Record clash = deck(QStringLiteral("clash"));
    clash.set(u"id", *existing.get<QUuid>(u"id"));
    f.addToMany(u"decks", fine);
    f.addToMany(u"decks", clash);
    EXPECT_EQ(codeOf([&] { context.insert(f); }), Code::uniqueViolation);
    EXPECT_FALSE(f.isInserted());
    EXPECT_FALSE(fine.isInserted());
    EXPECT_EQ(context.count("Folder"), 0);
    EXPECT_EQ(context.count("Deck"), 1);
    // Fix the clash: the pending links are still there.
    clash.set(u"id", QUuid::createUuid());
    context.insert(f);
    context.save();
    EXPECT_EQ(f.toMany(u"decks").size(), 2u);
}

// A batch that rolls its whole unit back on any failure skips the savepoint of each change: a failed
// change leaves its earlier statements to that rollback, which removes them with the rest of the
// unit; the next unit takes savepoints again.
TEST_F(ObjectStoreGraphTest, AChangeOfAWholeUnitBatchIsUndoneWithTheUnit)
{
    Record existing = deck(QStringLiteral("existing"));
    context.insert(existing);
    context.save();
    const auto failingGraph = [&] {
        Record f = folder(QStringLiteral("f"));
        Record clash = deck(QStringLiteral("clash"));
        clash.set(u"id", *existing.get<QUuid>(u"id"));
        f.addToMany(u"decks", deck(QStringLiteral("fine")));
        f.addToMany(u"decks", clash);
        return f;
    };

    context.insert(deck(QStringLiteral("earlier in the unit")));
    expectWholeUnitRollback(context);
    Record f = failingGraph();
    EXPECT_EQ(codeOf([&] { context.insert(f); }), Code::uniqueViolation);
    EXPECT_EQ(context.count("Folder"), 1) << "left for the unit's rollback";
    context.rollback();
    EXPECT_FALSE(f.isInserted());
    EXPECT_EQ(context.count("Folder"), 0);
    EXPECT_EQ(context.count("Deck"), 1);

    context.insert(deck(QStringLiteral("next unit")));
    EXPECT_EQ(codeOf([&] { context.insert(failingGraph()); }), Code::uniqueViolation);
    EXPECT_EQ(context.count("Folder"), 0);
    EXPECT_EQ(context.count("Deck"), 2);
}

TEST_F(ObjectStoreGraphTest, DeletingAFolderCascadesThroughDecksCardsAndReviewStates)
{
    Record f = buildLibrary();
    Record child = folder(QStringLiteral("child"));
    child.set(u"parentId", *f.get<QUuid>(u"id"));
    context.insert(child);
    context.save();
    const Record aCard = f.toMany(u"decks")[0].toMany(u"cards")[0];

    context.remove(f);
    EXPECT_EQ(context.count("Deck"), 0);
    EXPECT_EQ(context.count("Card"), 0);
    EXPECT_EQ(context.count("ReviewState"), 0);
    EXPECT_EQ(context.count("Folder"), 1) << "sub-folders live in parentId only";
    EXPECT_TRUE(aCard.isDeleted());
    context.save();
    EXPECT_EQ(container->newContext().count("Card"), 0);
}

TEST_F(ObjectStoreGraphTest, DeleteRulesTowardsTheDeclaringSideOnlyUnlink)
{
    Record f = buildLibrary();
    Record d0 = f.toMany(u"decks")[0];
    Record c0 = d0.toMany(u"cards")[0];
    Record note = Record::create(schema, u"Note");
    note.set(u"id", QUuid::createUuid());
    context.insert(note);
    note.addToMany(u"cards", c0);
    context.save();

    context.remove(d0); // its cards and their review states go; the folder stays
    EXPECT_EQ(context.count("Folder"), 1);
    EXPECT_EQ(f.toMany(u"decks").size(), 1u);
    EXPECT_EQ(context.count("Card"), 3);
    EXPECT_EQ(context.count("ReviewState"), 3);
    EXPECT_EQ(note.toMany(u"cards").size(), 0u);

    Record d1 = f.toMany(u"decks")[0];
    Record c1 = d1.toMany(u"cards")[0];
    note.addToMany(u"cards", c1);
    context.remove(c1.toOne(u"reviewState")); // the card stays without a review state
    EXPECT_FALSE(c1.toOne(u"reviewState").isValid());
    EXPECT_FALSE(c1.isDeleted());

    context.remove(c1); // leaves the deck and the note
    EXPECT_EQ(d1.toMany(u"cards").size(), 2u);
    EXPECT_FALSE(note.isDeleted());

    Record c2 = d1.toMany(u"cards")[0];
    note.addToMany(u"cards", c2);
    context.remove(note); // nullify: the card stays, unlinked
    EXPECT_FALSE(c2.isDeleted());
    EXPECT_FALSE(c2.toOne(u"note").isValid());
    context.save();
    EXPECT_EQ(container->newContext().count("Card"), 2);
}

TEST_F(ObjectStoreGraphTest, AOneToOneEndHoldsOneRecord)
{
    Record c = card(QStringLiteral("c"));
    context.insert(c);
    Record first = Record::create(schema, u"ReviewState");
    first.set(u"repetitions", 1);
    Record second = Record::create(schema, u"ReviewState");
    second.set(u"repetitions", 2);
    c.setToOne(u"reviewState", first);
    c.setToOne(u"reviewState", second);
    EXPECT_EQ(c.toOne(u"reviewState"), second);
    EXPECT_FALSE(first.toOne(u"card").isValid());
    c.setToOne(u"reviewState", Record());
    EXPECT_FALSE(c.toOne(u"reviewState").isValid());
    EXPECT_FALSE(second.toOne(u"card").isValid());
}

TEST_F(ObjectStoreTest, IdentityIsTheRowNotTheValues)
{
    Record a = deck(QStringLiteral("same"));
    Record b = deck(QStringLiteral("same"));
    b.set(u"id", QUuid::createUuid());
    EXPECT_NE(a, b);
    context.insert(a);
    context.insert(b);
    const RecordId idA = a.id();
    EXPECT_NE(idA.row, 0);
    context.save();
    EXPECT_EQ(a.id(), idA) << "stable across save";
    EXPECT_NE(a, b);
    auto fetched = context.fetch({"Deck", {}, {}, {}});
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[0], a);
    EXPECT_EQ(context.record(idA), a);

    std::unordered_set<Record> set{a, b, fetched[0], fetched[1]};
    EXPECT_EQ(set.size(), 2u);

    // A deleted row's number is never handed to a new row.
    context.remove(b);
    context.save();
    Record c = deck(QStringLiteral("new"));
    context.insert(c);
    EXPECT_NE(c.id(), b.id());
    EXPECT_FALSE(context.record(b.id()).isValid());
}

// A row that comes back in another fetch is answered by the record the context holds, with
// what the store holds now; the copies read meanwhile leave the context's map of rows alone.
TEST_F(ObjectStoreTest, EveryFetchOfAHeldRowAnswersTheOneRecordOfThatRow)
{
    for (const char *title : {"c", "a", "b"})
        context.insert(deck(QString::fromLatin1(title)));
    context.save();
    const FetchRequest byTitle{"Deck", {}, {{"title"}}, {}};
    auto held = context.fetch(byTitle);
    ASSERT_EQ(held.size(), 3u);
    {
        ModelContext other = container->newContext();
        other.fetch(byTitle)[1].set(u"title", QStringLiteral("b2"));
        other.save();
    }
    {
        auto again = context.fetch(byTitle);
        ASSERT_EQ(again.size(), 3u);
        EXPECT_EQ(again[1], held[1]);
    }
    EXPECT_EQ(held[1].get<QString>(u"title"), QStringLiteral("b2"));

    // Writes through any handle of the row are writes to one record: none conflicts with another.
    Record viaId = context.record(held[1].id());
    viaId.set(u"title", QStringLiteral("first"));
    EXPECT_NO_THROW(held[1].set(u"title", QStringLiteral("second")));
    EXPECT_EQ(viaId.get<QString>(u"title"), QStringLiteral("second"));
    context.save();
    EXPECT_EQ(titles(byTitle), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("second")}));
}

TEST_F(ObjectStoreTest, InjectedFaultsFailOnceWithTypedErrors)
{
    context.insert(deck(QStringLiteral("d")));
    container->failNextFetch(QStringLiteral("Deck"));
    EXPECT_EQ(context.count("Card"), 0) << "other entities are unaffected";
    EXPECT_EQ(codeOf([&] { (void)context.fetch({"Deck", {}, {}, {}}); }), Code::fetchFailed);
    EXPECT_EQ(context.fetch({"Deck", {}, {}, {}}).size(), 1u);

    container->failNextSave();
    EXPECT_EQ(codeOf([&] { context.save(); }), Code::saveFailed);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(container->newContext().count("Deck"), 0) << "nothing was committed";
    context.rollback();
    EXPECT_EQ(context.count("Deck"), 0);
}

TEST(ObjectStoreContexts, ADirtyContextBlocksAnotherWriterWhichFailsWithBusy)
{
    ContainerOptions options;
    options.busyTimeoutMilliseconds = 50;
    QTemporaryDir dir;
    auto schema = librarySchema();
    auto container = ModelContainer::open(StoreLocation::file(dir.filePath("busy.store")), schema, nullptr, options);
    ModelContext a = container->mainContext();
    ModelContext b = container->newContext();
    auto make = [&] {
        Record r = Record::create(schema, u"Deck");
        r.set(u"id", QUuid::createUuid());
        r.set(u"title", QStringLiteral("t"));
        return r;
    };
    a.insert(make());
    EXPECT_EQ(codeOf([&] { b.insert(make()); }), Code::busy);
    EXPECT_EQ(b.count("Deck"), 0) << "readers are not blocked";
    a.save();
    b.insert(make());
    b.save();
    EXPECT_EQ(a.count("Deck"), 2);
}

TEST(ObjectStoreContexts, EveryWaitForAnotherConnectionsLockIsCountedAndAWaitStillOutlastsAShortHolder)
{
    ContainerOptions options;
    options.busyTimeoutMilliseconds = 10000;
    QTemporaryDir dir;
    auto schema = librarySchema();
    auto container = ModelContainer::open(StoreLocation::file(dir.filePath("waits.store")), schema, nullptr, options);
    ModelContext a = container->mainContext();
    auto make = [&] {
        Record r = Record::create(schema, u"Deck");
        r.set(u"id", QUuid::createUuid());
        r.set(u"title", QStringLiteral("t"));
        return r;
    };
    a.insert(make());
    a.save();
    (void)container->newReadOnlyContext().count("Deck");
    EXPECT_EQ(container->busyWaits(), 0u) << "saves and reads that meet no held lock wait for nothing";

    // Another thread's writer waits while this one holds the lock a moment, then writes: the waits
    // are SQLite's, counted once per wait however often they retry.
    a.insert(make());
    std::atomic<bool> written{false};
    std::optional<Code> failure;
    QThread *writer = QThread::create([&] {
        ModelContext b = container->newContext();
        try {
            b.insert(make());
            b.save();
            written = true;
        } catch (const ObjectStoreError &error) {
            failure = error.code();
        }
    });
    writer->start();
    while (container->busyWaits() == 0 && !writer->isFinished())
        QThread::msleep(1);
    QThread::msleep(30);
    a.save();
    writer->wait();
    delete writer;
    EXPECT_TRUE(written) << (failure ? int(*failure) : -1);
    EXPECT_EQ(container->busyWaits(), 1u);
    EXPECT_EQ(a.count("Deck"), 3);

    // One thread, two connections: the second waits for a lock its own thread holds. Tests make such
    // a wait fail at once instead of lasting the whole timeout.
    container->failBusyWaitsAtOnce(true);
    ModelContext c = container->newContext();
    a.insert(make());
    EXPECT_EQ(codeOf([&] { c.insert(make()); }), Code::busy);
    EXPECT_EQ(container->busyWaits(), 2u);
    a.save();
    c.insert(make());
    c.save();
    EXPECT_EQ(container->busyWaits(), 2u);
}

// A pass of many short units of work that lets waiting writers go between two (as an import's saves
// do) lets another thread's write that found the lock held commit before its next unit but one,
// however soon after each save the pass begins again: the row numbers tell how many of the pass's
// units went before the write.
TEST(ObjectStoreContexts, AWriterWaitingForAPassOfShortUnitsGoesBetweenTwoOfThem)
{
    ContainerOptions options;
    options.busyTimeoutMilliseconds = 10000;
    QTemporaryDir dir;
    auto schema = librarySchema();
    auto container = ModelContainer::open(StoreLocation::file(dir.filePath("turns.store")), schema, nullptr, options);
    const auto make = [&](const QString &title) {
        Record r = Record::create(schema, u"Deck");
        r.set(u"id", QUuid::createUuid());
        r.set(u"title", title);
        return r;
    };
    constexpr int units = 400;
    std::atomic<int> unitsDone{0};
    std::atomic<int> writerStartedAfter{-1};
    QThread *writer = QThread::create([&] {
        while (unitsDone < 20)
            QThread::yieldCurrentThread();
        ModelContext b = container->newContext();
        writerStartedAfter = unitsDone.load();
        b.insert(make(QStringLiteral("writer")));
        b.save();
    });
    writer->start();
    ModelContext a = container->mainContext();
    for (int unit = 0; unit < units; ++unit) {
        // Each unit holds the lock for a while, and the next begins at once.
        for (int row = 0; row < 20; ++row)
            a.insert(make(QStringLiteral("pass %1").arg(unit)));
        a.save();
        ++unitsDone;
        a.letWaitingWritersGo(std::chrono::seconds(5));
    }
    writer->wait();
    delete writer;
    const auto rows = a.select(R"(SELECT count(*) FROM "Deck" WHERE "_pk" < (SELECT "_pk" FROM "Deck" WHERE "title" = 'writer'))",
                               {}, {PropertyType::int64});
    const std::int64_t passRowsBefore = *rows.at(0).at(0).getIf<std::int64_t>();
    ASSERT_GE(writerStartedAfter, 20);
    EXPECT_LE(passRowsBefore / 20, writerStartedAfter + 2);
    EXPECT_EQ(a.count("Deck"), units * 20 + 1);
}

TEST(ObjectStoreFiles, AFileStoreKeepsItsRowsAcrossOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.store");
    auto schema = librarySchema();
    {
        auto container = ModelContainer::open(StoreLocation::file(path), schema);
        ModelContext c = container->mainContext();
        Record r = Record::create(schema, u"Deck");
        r.set(u"id", QUuid::createUuid());
        r.set(u"title", QStringLiteral("persisted"));
        c.insert(r);
        c.save();
        Record unsaved = Record::create(schema, u"Deck");
        unsaved.set(u"id", QUuid::createUuid());
        unsaved.set(u"title", QStringLiteral("unsaved"));
        c.insert(unsaved);
    }
    auto container = ModelContainer::open(StoreLocation::file(path), schema);
    const auto rows = container->mainContext().fetch({"Deck", {}, {}, {}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().get<QString>(u"title"), QStringLiteral("persisted"));
}

// A context reuses the memory of the records it let go for the rows it reads next: nothing of
// a released record may show through, and records may be let go before or after the context.
TEST_F(ObjectStoreTest, RowsReadAgainAfterTheirRecordsWereReleasedShowTheStoredState)
{
    for (int i = 0; i < 20; ++i)
        context.insert(deck(QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')), i));
    context.save();
    ModelContext reader = container->newContext();
    const FetchRequest all{"Deck", {}, {{"title"}}, {}};
    {
        auto first = reader.fetch(all);
        ASSERT_EQ(first.size(), 20u);
        first[3].set(u"title", QStringLiteral("unsaved"));
        reader.rollback();
    }
    {
        ModelContext writer = container->newContext();
        auto rows = writer.fetch({"Deck", Predicate::atMost("order", 4), {}, {}});
        for (auto &r : rows)
            writer.remove(r);
        writer.save();
    }
    auto again = reader.fetch(all);
    ASSERT_EQ(again.size(), 15u);
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].get<QString>(u"title"), QStringLiteral("d%1").arg(i + 5, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(again[i].get<std::int64_t>(u"order"), std::int64_t(i + 5));
        EXPECT_FALSE(again[i].isDeleted());
    }
    again[0].set(u"title", QStringLiteral("changed"));
    reader.save();
    EXPECT_EQ(titles({"Deck", Predicate::equals("order", 5), {}, {}}), std::vector<QString>{QStringLiteral("changed")});

    // Records that outlive their context, released afterwards.
    std::vector<Record> kept;
    {
        ModelContext shortLived = container->newContext();
        kept = shortLived.fetch(all);
        kept.resize(3);
    }
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].get<QString>(u"title"), QStringLiteral("d06"));
    kept.clear();
}

TEST(ObjectStoreFiles, RecordsOutliveTheirContextAndThenRefuseWrites)
{
    auto schema = librarySchema();
    Record kept;
    {
        auto container = ModelContainer::open(StoreLocation::inMemory(), schema);
        ModelContext c = container->newContext();
        kept = Record::create(schema, u"Deck");
        kept.set(u"id", QUuid::createUuid());
        kept.set(u"title", QStringLiteral("t"));
        c.insert(kept);
        c.save();
    }
    EXPECT_EQ(kept.get<QString>(u"title"), QStringLiteral("t"));
    EXPECT_EQ(codeOf([&] { kept.set(u"title", QStringLiteral("u")); }), Code::contextClosed);
}

} // namespace

// The checkpoint sequence number in a write-ahead log's header, which rises each time the log starts
// over from its beginning.
static quint32 walCheckpointSequence(const QString &storePath)
{
    QFile wal(storePath + QStringLiteral("-wal"));
    if (!wal.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = wal.read(16);
    if (header.size() < 16)
        return 0;
    return qFromBigEndian<quint32>(header.constData() + 12);
}

namespace {

// One card numbered by `commits` in a save of its own, `bytes` of data and more of log (a page and
// more by default).
void commitPageOfLog(ModelContext &context, const std::shared_ptr<const Schema> &schema, int &commits,
                     qsizetype bytes = 4096)
{
    Record c = Record::create(schema, u"Card");
    c.set(u"id", QUuid::createUuid());
    c.set(u"front", QString::number(commits++));
    c.set(u"frontData", QByteArray(bytes, 'x'));
    context.insert(c);
    context.save();
}

} // namespace

// A file store checkpoints its write-ahead log on a thread of its own, so commits never wait for it:
// once the thread has copied the log back and commits pause, it starts the log over itself (a commit
// starting it would flush the new header to disk first), and everything committed reads back after a
// reopen.
TEST(ObjectStoreFile, CheckpointsTheLogOnItsOwnThreadAndStartsItOverOnceCommitsPause)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Checkpointed.store"));
    const auto schema = librarySchema();
    int commits = 0;
    {
        auto container = ModelContainer::open(StoreLocation::file(path), schema);
        ModelContext context = container->mainContext();
        const auto commit = [&] { commitPageOfLog(context, schema, commits); };
        // Past the log's mark the thread is woken; commits go on meanwhile, untouched.
        while (container->backgroundCheckpoints() == 0 && commits < 20'000)
            commit();
        ASSERT_GT(container->backgroundCheckpoints(), 0u);
        const quint32 before = walCheckpointSequence(path);
        // Once the thread has served the last commit's request and rests, the log is copied whole;
        // a pause of the commits later it starts over.
        ASSERT_TRUE(container->waitForBackgroundCheckpoints(std::chrono::seconds(30)));
        QDeadlineTimer deadline(std::chrono::seconds(30));
        while (container->backgroundLogRestarts() == 0 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(container->backgroundLogRestarts(), 1u);
        EXPECT_GT(walCheckpointSequence(path), before);
        commit();
    }
    auto reopened = ModelContainer::open(StoreLocation::file(path), schema);
    EXPECT_EQ(reopened->mainContext().fetch({"Card", {}, {}, {}}).size(), std::size_t(commits));
}

// No commit flushes the disk once the store is open, however often the log is copied back and starts
// over between runs of commits: the thread holds the log so that no commit can start it over, and
// starts it over itself. Run after run, each past the thread's mark, then a pause; every row reads back.
TEST(ObjectStoreFile, NoCommitFlushesTheDiskWhenTheLogStartsOver)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Unflushed.store"));
    const auto schema = librarySchema();
    tavrel::testing::SyncWatchVfs vfs(std::this_thread::get_id(), std::chrono::milliseconds(0));
    int commits = 0;
    {
        auto container = ModelContainer::open(StoreLocation::file(path), schema);
        ModelContext context = container->mainContext();
        const auto commit = [&] { commitPageOfLog(context, schema, commits); };
        commit(); // the new log's first header is flushed by whoever writes it first: here, at open
        const int flushedAtOpen = vfs.syncsOnWatchedThread();
        for (int run = 0; run < 3; ++run) {
            const std::uint64_t checkpoints = container->backgroundCheckpoints();
            // Commits until the thread copied some of this run, then a few more as it copies.
            while (container->backgroundCheckpoints() == checkpoints && commits < 40'000)
                commit();
            for (int more = 0; more < 50; ++more)
                commit();
            // A pause the thread waits out: the log copied whole starts over meanwhile.
            ASSERT_TRUE(container->waitForBackgroundCheckpoints(std::chrono::seconds(30)));
        }
        commit();
        EXPECT_EQ(vfs.syncsOnWatchedThread(), flushedAtOpen) << "commits flushed the disk";
        EXPECT_GT(vfs.syncsOnOtherThreads(), 0) << "the thread's checkpoints flush";
        EXPECT_GE(container->backgroundLogRestarts(), 2u);
    }
    auto reopened = ModelContainer::open(StoreLocation::file(path), schema);
    EXPECT_EQ(reopened->mainContext().fetch({"Card", {}, {}, {}}).size(), std::size_t(commits));
}

// A run of commits that never pauses (an import's short saves) grows the log far past its usual
// length, since nothing may start it over meanwhile; once it starts over, its file is cut back rather
// than kept at its largest for as long as the store is open.
TEST(ObjectStoreFile, TheLogsFileIsCutBackWhenItStartsOverAfterALongRunOfCommits)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("LongRun.store"));
    const auto schema = librarySchema();
    const qint64 limit = 64 * 1024 * 1024;
    int commits = 0;
    {
        auto container = ModelContainer::open(StoreLocation::file(path), schema);
        ModelContext context = container->mainContext();
        while (QFileInfo(path + QStringLiteral("-wal")).size() < limit + limit / 2 && commits < 4'000)
            commitPageOfLog(context, schema, commits, 64 * 1024);
        ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), limit) << "the run never grew the log";
        ASSERT_TRUE(container->waitForBackgroundCheckpoints(std::chrono::seconds(30)));
        EXPECT_GE(container->backgroundLogRestarts(), 1u);
        EXPECT_LE(QFileInfo(path + QStringLiteral("-wal")).size(), limit);
    }
    auto reopened = ModelContainer::open(StoreLocation::file(path), schema);
    EXPECT_EQ(reopened->mainContext().fetch({"Card", {}, {}, {}}).size(), std::size_t(commits));
}

// The last commits of a run may come after the thread's last copy, too few to wake it again: the log
// still starts over once they pause, rather than keep its length until the next run.
TEST(ObjectStoreFile, TheLogStartsOverAfterARunWhoseLastCommitsCameAfterTheLastCopy)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("LateCommits.store"));
    const auto schema = librarySchema();
    int commits = 0;
    {
        auto container = ModelContainer::open(StoreLocation::file(path), schema);
        ModelContext context = container->mainContext();
        while (container->backgroundCheckpoints() == 0 && commits < 4'000)
            commitPageOfLog(context, schema, commits, 64 * 1024);
        ASSERT_GT(container->backgroundCheckpoints(), 0u) << "the run never woke the thread";
        // The thread's pass is over once its count stays put: it now waits for a pause.
        for (std::uint64_t seen = 0; seen != container->backgroundCheckpoints();) {
            seen = container->backgroundCheckpoints();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        commitPageOfLog(context, schema, commits); // a page or two, far below what wakes the thread
        ASSERT_TRUE(container->waitForBackgroundCheckpoints(std::chrono::seconds(30)));
        EXPECT_GE(container->backgroundLogRestarts(), 1u);
    }
    auto reopened = ModelContainer::open(StoreLocation::file(path), schema);
    EXPECT_EQ(reopened->mainContext().fetch({"Card", {}, {}, {}}).size(), std::size_t(commits));
}

// A pass of short units that lets waiting writers go between them (an import's) also lets the log
// start over once it is long: without that, no pause of the commits ever comes for the thread, and
// the log grew by the whole pass (4 GB for a 100,000-card import). The length is in bytes whatever
// the store's page size (an upgraded store's pages are 16 KiB).
TEST(ObjectStoreFile, APassOfShortUnitsKeepsTheLogNearItsRestartLength)
{
    for (const int pageBytes : {4096, 16384}) {
        SCOPED_TRACE(pageBytes);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("ShortUnits.store"));
        const auto schema = librarySchema();
        if (pageBytes != 4096) {
            const QString made = folder.filePath(QStringLiteral("Made.store"));
            (void)ModelContainer::open(StoreLocation::file(made), schema);
            copyStore(made, path, pageBytes);
        }
        const qint64 restartBytes = detail::WalCheckpointer::restartLogBytes;
        int commits = 0;
        qint64 largestLog = 0;
        {
            auto container = ModelContainer::open(StoreLocation::file(path), schema);
            ModelContext context = container->mainContext();
            const qsizetype unit = 256 * 1024;
            for (qint64 written = 0; written < restartBytes * 5 / 2; written += unit) {
                commitPageOfLog(context, schema, commits, unit);
                context.letWaitingWritersGo(std::chrono::milliseconds(0));
                largestLog = std::max(largestLog, QFileInfo(path + QStringLiteral("-wal")).size());
            }
            EXPECT_GE(container->backgroundLogRestarts(), 1u);
        }
        EXPECT_LT(largestLog, restartBytes * 3 / 2);
        auto reopened = ModelContainer::open(StoreLocation::file(path), schema);
        EXPECT_EQ(reopened->mainContext().fetch({"Card", {}, {}, {}}).size(), std::size_t(commits));
    }
}

// One commit that takes the log past the mark where a commit would copy it back itself (an import's)
// leaves the copy to the thread, which has not had its turn: the commit returns with its log uncopied,
// the thread copies it, and the next commit starts the log over.
TEST(ObjectStoreFile, LeavesTheCopyOfOneLongCommitsLogToTheThread)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("LongCommit.store"));
    const auto schema = librarySchema();
    auto container = ModelContainer::open(StoreLocation::file(path), schema);
    ModelContext context = container->mainContext();
    const QByteArray blob(64 * 1024, 'x');
    // Some 17,600 pages of 4 KiB in one save, far past the mark that wakes the thread.
    for (int i = 0; i < 1'100; ++i) {
        Record c = Record::create(schema, u"Card");
        c.set(u"id", QUuid::createUuid());
        c.set(u"front", QString::number(i));
        c.set(u"frontData", blob);
        context.insert(c);
    }
    const quint32 before = walCheckpointSequence(path);
    context.save();
    ASSERT_TRUE(container->waitForBackgroundCheckpoints(std::chrono::seconds(60)));
    EXPECT_GT(container->backgroundCheckpoints(), 0u);
    Record last = Record::create(schema, u"Card");
    last.set(u"id", QUuid::createUuid());
    last.set(u"front", QStringLiteral("last"));
    context.insert(last);
    context.save();
    EXPECT_GT(walCheckpointSequence(path), before);
    EXPECT_EQ(context.fetch({"Card", {}, {}, {}}).size(), std::size_t(1'101));
}

// The bytes of a write-ahead log's frames that SQLite reads back: its header and the frames that
// carry the header's salts, up to the first that does not.
static qint64 walFrameBytes(const QString &storePath)
{
    QFile wal(storePath + QStringLiteral("-wal"));
    if (!wal.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray log = wal.readAll();
    if (log.size() < 32)
        return 0;
    const qint64 frame = 24 + qint64(qFromBigEndian<quint32>(log.constData() + 8));
    qint64 end = 32;
    while (end + frame <= log.size() && log.mid(end + 8, 8) == log.mid(16, 8))
        end += frame;
    return end;
}

// During a run of commits the thread keeps the log's file allocated well past the log's end (a
// commit then never waits for the file system to make room), and the files as a power cut leaves
// them then, copied as they are, open with every commit: zeros past the end are no frames.
TEST(ObjectStoreFile, TheLogsFileRunsAheadOfTheLogAndACopyOfTheFilesMeanwhileOpensWithEveryCommit)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Ahead.store"));
    const auto schema = librarySchema();
    int commits = 0;
    auto container = ModelContainer::open(StoreLocation::file(path), schema);
    ModelContext context = container->mainContext();
    // Commits past two wakes of the thread, then more, slower, until the file runs ahead: never
    // pausing so long that the thread starts the log over.
    // A pause now and then lets the thread run on a machine whose cores are all busy.
    while (container->backgroundCheckpoints() < 2 && commits < 20'000) {
        commitPageOfLog(context, schema, commits);
        if (commits % 250 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(container->backgroundCheckpoints(), 2u);
    const qint64 ahead = 8 * 1024 * 1024;
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (QFileInfo(path + QStringLiteral("-wal")).size() < walFrameBytes(path) + ahead && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        commitPageOfLog(context, schema, commits);
    }
    EXPECT_GE(QFileInfo(path + QStringLiteral("-wal")).size(), walFrameBytes(path) + ahead)
        << "the log's file ends with its log";
    ASSERT_EQ(container->backgroundLogRestarts(), 0u) << "the log started over meanwhile: the case shows nothing";

    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QStringLiteral("Ahead.store"));
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    auto reopened = ModelContainer::open(StoreLocation::file(copy), schema);
    EXPECT_EQ(reopened->mainContext().count(QStringLiteral("Card")), std::int64_t(commits));
}

// A unit that changes a row and then moves a whole scope in one statement (new scope, new unique
// key: the statement collects its rows first, and its savepoint's journal holds every page of the
// table and its indexes, some megabytes) commits on every context. On the main context, the
// window's, that journal stays in memory; on another it may go to a temporary file, as the size of
// this one makes it (so the count on the main context is not empty by chance).
TEST(ObjectStoreFile, AUnitMovingAWholeScopeInOneStatementCommitsAndKeepsTheMainContextsJournalInMemory)
{
    constexpr int rows = 6'000;
    struct Case {
        const char *name;
        bool mainContext;
    };
    for (const Case &c : {Case{"main context", true}, Case{"another context", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const auto schema = librarySchema();
        tavrel::testing::SyncWatchVfs vfs(std::this_thread::get_id(), std::chrono::milliseconds(0));
        auto container = ModelContainer::open(StoreLocation::file(folder.filePath(QStringLiteral("Scope.store"))), schema);
        ModelContext context = c.mainContext ? container->mainContext() : container->newContext();
        for (int i = 0; i < rows; ++i) {
            Record f = Record::create(schema, u"Folder");
            f.set(u"scopeId", QStringLiteral("a"));
            f.set(u"id", QUuid::createUuid());
            f.set(u"order", std::int64_t(i));
            f.set(u"name", QStringLiteral("Folder %1 with a name of some length").arg(i));
            context.insert(f);
        }
        context.save();
        const int filesBefore = vfs.savepointJournalFiles();

        Record extra = Record::create(schema, u"Folder");
        extra.set(u"scopeId", QStringLiteral("a"));
        extra.set(u"id", QUuid::createUuid());
        extra.set(u"order", std::int64_t(rows));
        extra.set(u"name", QStringLiteral("extra"));
        context.insert(extra);
        const EntityStatement move{
            QStringLiteral("Folder"),
            QStringLiteral("UPDATE {@table} SET {scopeId} = ?2, {scopedKey} = ?2 || '|' || {id}, {@version} = {@version} + 1 "
                           "WHERE {scopeId} = ?1"),
            {QStringLiteral("a"), QStringLiteral("b")}};
        EXPECT_EQ(context.execute(move), rows + 1);
        context.save();

        EXPECT_EQ(context.count(QStringLiteral("Folder"), Predicate::equals(QStringLiteral("scopeId"), QStringLiteral("b"))),
                  std::int64_t(rows + 1));
        if (c.mainContext)
            EXPECT_EQ(vfs.savepointJournalFiles(), filesBefore) << "the main context's journal went to a file";
        else
            EXPECT_GT(vfs.savepointJournalFiles(), filesBefore) << "the journal never outgrew memory: the case shows nothing";
    }
}
