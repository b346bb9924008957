#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "TestSchema.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace tavrel::store::value_row_insert_tests {

using store::testing::librarySchema;

// 600 rows: two full statements and a rest that goes in shorter ones.
constexpr std::size_t manyRows = 600;

class ValueRowInsertsTest : public ::testing::Test {
protected:
    std::shared_ptr<const Schema> schema = librarySchema();
    std::shared_ptr<ModelContainer> container = ModelContainer::open(StoreLocation::inMemory(), schema);
    ModelContext context = container->mainContext();

    // Row i of a scope, with its optional values left out on every third row.
    static void fillFolder(Record &row, const QString &scope, std::size_t i)
    {
        row.set(u"scopedKey", scope + QLatin1Char('|') + QString::number(i));
        row.set(u"scopeId", scope);
        row.set(u"id",
                QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))));
        row.set(u"order", std::int64_t(i));
        row.set(u"name", QStringLiteral("folder %1").arg(i));
        if (i % 3 == 0) {
            row.set(u"parentId", Value());
            row.set(u"archivedAt", Value());
        } else {
            row.set(u"parentId", QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001")));
            row.set(u"archivedAt", Instant(std::chrono::microseconds(1'700'000'000'000'000 + std::int64_t(i))));
        }
    }

    // The scope's rows in row-number order, with each row's number.
    std::vector<RowValues> folders(const QString &scope)
    {
        return context.fetchValues(
            {QStringLiteral("Folder"), Predicate::equals(QStringLiteral("scopeId"), scope), {}, {}},
            {QStringLiteral("order"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("parentId"),
             QStringLiteral("archivedAt")});
    }
};

// Rows inserted several to a statement end as the same rows inserted one by one: the same values,
// absent ones absent, and row numbers rising in the order filled.
TEST_F(ValueRowInsertsTest, RowsEndAsRowsInsertedOneByOne)
{
    Record row = Record::create(schema, u"Folder");
    for (std::size_t i = 0; i < manyRows; ++i) {
        fillFolder(row, QStringLiteral("single"), i);
        context.insertValues(row);
    }
    context.insertValueRows(row, manyRows, [&](std::size_t i) { fillFolder(row, QStringLiteral("many"), i); });
    context.insertValueRows(row, 0, [&](std::size_t) { ADD_FAILURE() << "no row to fill"; });
    context.save();

    const auto single = folders(QStringLiteral("single"));
    const auto many = folders(QStringLiteral("many"));
    ASSERT_EQ(many.size(), manyRows);
    ASSERT_EQ(single.size(), manyRows);
    for (std::size_t i = 0; i < manyRows; ++i) {
        EXPECT_EQ(many[i].values, single[i].values) << i;
        EXPECT_EQ(many[i].values[0], Value(std::int64_t(i))) << i;
        if (i > 0) {
            EXPECT_EQ(many[i].id.row, many[i - 1].id.row + 1) << i;
        }
    }
    EXPECT_GT(many.front().id.row, single.back().id.row);
}

// A row that fails, in the first statement, in a later one or in the rest, or a fill that throws,
// leaves none of the call's rows, also those of statements that ran, and keeps the unit's other
// unsaved rows, a batch shorter than one full statement too; the context then inserts on.
TEST_F(ValueRowInsertsTest, AFailingRowLeavesNoneOfTheRows)
{
    struct Case {
        const char *name;
        std::size_t failingRow;
        bool throwsInFill; // else its key repeats row 0's
        bool unsavedBefore;
        std::size_t rows = manyRows;
    };
    const Case cases[] = {
        {"first statement", 5, false, false},
        {"later statement", 300, false, true},
        {"the rest", 590, false, false},
        {"fill throws", 400, true, true},
        {"a batch shorter than a statement", 150, false, true, 200},
    };
    std::int64_t unsaved = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unsavedBefore) {
            Record before = Record::create(schema, u"Folder");
            fillFolder(before, QStringLiteral("unsaved"), std::size_t(unsaved++));
            context.insertValues(before);
        }
        Record row = Record::create(schema, u"Folder");
        bool threw = false;
        try {
            context.insertValueRows(row, c.rows, [&](std::size_t i) {
                if (i == c.failingRow && c.throwsInFill)
                    throw std::runtime_error("no such row");
                fillFolder(row, QStringLiteral("failing"), i == c.failingRow ? 0 : i);
            });
        } catch (const ObjectStoreError &error) {
            threw = true;
            EXPECT_FALSE(c.throwsInFill);
            EXPECT_EQ(error.code(), ObjectStoreError::Code::uniqueViolation);
        } catch (const std::runtime_error &) {
            threw = true;
            EXPECT_TRUE(c.throwsInFill);
        }
        EXPECT_TRUE(threw);
        EXPECT_TRUE(folders(QStringLiteral("failing")).empty());
        EXPECT_EQ(std::int64_t(folders(QStringLiteral("unsaved")).size()), unsaved);
    }
    Record row = Record::create(schema, u"Folder");
    context.insertValueRows(row, 3, [&](std::size_t i) { fillFolder(row, QStringLiteral("after"), i); });
    context.save();
    EXPECT_EQ(folders(QStringLiteral("after")).size(), 3u);
    EXPECT_EQ(std::int64_t(folders(QStringLiteral("unsaved")).size()), unsaved);
}

} // namespace tavrel::store::value_row_insert_tests
