#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStoreErrorCode.h"
#include "TestSchema.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrel::store::row_values_tests {

using store::testing::codeOf;
using store::testing::librarySchema;

class RowValuesTest : public ::testing::Test {
protected:
    std::shared_ptr<const Schema> schema = librarySchema();
    std::shared_ptr<ModelContainer> container = ModelContainer::open(StoreLocation::inMemory(), schema);
    ModelContext context = container->mainContext();

    Record folder(const QString &scope, const QString &name)
    {
        Record r = Record::create(schema, u"Folder");
        r.set(u"scopeId", scope);
        r.set(u"id", QUuid::createUuid());
        r.set(u"order", 0);
        r.set(u"name", name);
        context.insert(r);
        return r;
    }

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
    folder(QStringLiteral("a"), QStringLiteral("3"));
    folder(QStringLiteral("c"), QStringLiteral("4"));

    std::vector<QString> scopes;
    for (const auto &value : context.distinctValues(QStringLiteral("Folder"), QStringLiteral("scopeId")))
        scopes.push_back(*value.getIf<QString>());
    std::sort(scopes.begin(), scopes.end());
    EXPECT_EQ(scopes, (std::vector<QString>{"a", "b", "c"}));

    EXPECT_EQ(codeOf([&] { (void)context.distinctValues(QStringLiteral("Folder"), QStringLiteral("decks")); }),
              ObjectStoreError::Code::invalidPredicate);
    container->failNextFetch(QStringLiteral("Folder"));
    EXPECT_EQ(codeOf([&] { (void)context.distinctValues(QStringLiteral("Folder"), QStringLiteral("scopeId")); }),
              ObjectStoreError::Code::fetchFailed);
}

TEST_F(RowValuesTest, RowsChangedByIdentifierAreSavedOrRolledBackWithTheUnitOfWork)
{
    Record held = folder(QStringLiteral("a"), QStringLiteral("held"));
    folder(QStringLiteral("a"), QStringLiteral("loose"));
    context.save();

    // A second context changes rows it never loaded as records.
    ModelContext pass = container->newContext();
    for (const auto &row : foldersOf(QStringLiteral("a"), pass))
        pass.update(row, {{QStringLiteral("scopeId"), QStringLiteral("b")}});
    // A record read after the change shows it; after the rollback it shows the saved row again.
    Record readDuring = pass.fetch({QStringLiteral("Folder"), {}, {}, {}}).front();
    EXPECT_EQ(*readDuring.get<QString>(u"scopeId"), "b");
    pass.rollback();
    EXPECT_EQ(*readDuring.get<QString>(u"scopeId"), "a");
    EXPECT_EQ(foldersOf(QStringLiteral("a"), pass).size(), 2u);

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
    const auto rows = foldersOf(QStringLiteral("a"), context);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().values, (std::vector<Value>{QStringLiteral("held"), QStringLiteral("a")}));
    context.update(rows.front(), {{QStringLiteral("name"), QStringLiteral("renamed")}});
    EXPECT_EQ(*held.get<QString>(u"name"), "renamed");
    context.rollback();
    EXPECT_EQ(*held.get<QString>(u"name"), "held");
}

TEST_F(RowValuesTest, RefusesBadValuesAndRowsChangedElsewhere)
{
    folder(QStringLiteral("a"), QStringLiteral("x"));
    context.save();
    ModelContext pass = container->newContext();
    auto row = foldersOf(QStringLiteral("a"), pass).front();

    using Code = ObjectStoreError::Code;
    EXPECT_EQ(codeOf([&] { pass.update(row, {{QStringLiteral("name"), Value()}}); }), Code::missingValue);
    EXPECT_EQ(codeOf([&] { pass.update(row, {{QStringLiteral("order"), QStringLiteral("x")}}); }), Code::typeMismatch);
    EXPECT_EQ(codeOf([&] { pass.update(row, {{QStringLiteral("nope"), 1}}); }), Code::unknownProperty);
    EXPECT_FALSE(pass.hasChanges());

    // Another context saved a change after the row was read: no silent overwrite.
    Record other = context.fetch({QStringLiteral("Folder"), {}, {}, {}}).front();
    other.set(u"name", QStringLiteral("theirs"));
    context.save();
    EXPECT_EQ(codeOf([&] { pass.update(row, {{QStringLiteral("scopeId"), QStringLiteral("b")}}); }), Code::conflict);
    EXPECT_EQ(*context.fetch({QStringLiteral("Folder"), {}, {}, {}}).front().get<QString>(u"scopeId"), "a");
}

TEST_F(RowValuesTest, RemovingByIdentifierAppliesDeleteRulesAndRollsBack)
{
    Record f = folder(QStringLiteral("a"), QStringLiteral("x"));
    Record deck = Record::create(schema, u"Deck");
    deck.set(u"id", QUuid::createUuid());
    deck.set(u"title", QStringLiteral("d"));
    deck.setToOne(u"folder", f);
    context.save();

    ModelContext pass = container->newContext();
    pass.remove(foldersOf(QStringLiteral("a"), pass).front().id);
    EXPECT_EQ(pass.count(QStringLiteral("Deck")), 0);
    pass.rollback();
    EXPECT_EQ(pass.count(QStringLiteral("Deck")), 1);
    pass.remove(foldersOf(QStringLiteral("a"), pass).front().id);
    pass.save();
    EXPECT_EQ(context.count(QStringLiteral("Deck")), 0);
    EXPECT_EQ(context.count(QStringLiteral("Folder")), 0);
}

} // namespace tavrel::store::row_values_tests
