#include "ObjectStore/TableFillBeside.h"

#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/ScratchRemoval.h"
#include "ObjectStore/StoreFiles.h"
#include "FaultyVfs.h"
#include "TestSchema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace tavrel::store {
namespace {

using testing::librarySchema;

std::shared_ptr<ModelContainer> openStore(const QString &path, ContainerOptions::Durability durability)
{
    ContainerOptions options;
    options.durability = durability;
    options.indexes = {{QStringLiteral("Deck"), QStringLiteral("byTitle"), {QStringLiteral("title"), QStringLiteral("order")}},
                       {QStringLiteral("Card"), QStringLiteral("byFront"), {QStringLiteral("front")}}};
    return ModelContainer::open(StoreLocation::file(path), librarySchema(), nullptr, std::move(options));
}

// A table as SQLite holds it: every row with its row number and version in row order, the table's
// AUTOINCREMENT sequence and its indexes.
std::vector<std::string> tableDump(ModelContext &context, const std::string &table)
{
    std::vector<std::string> lines;
    std::string columns = "quote(\"_pk\") || ' ' || quote(\"_version\")";
    const store::Entity &entity = context.schema()->requireEntity(QString::fromStdString(table));
    for (int c = 0; c < entity.columnCount(); ++c)
        columns += " || ' ' || quote(\"" + entity.properties[std::size_t(entity.propertyOfColumn[std::size_t(c)])].name.toStdString() + "\")";
    for (const auto &row : context.select("SELECT " + columns + " FROM \"" + table + "\" ORDER BY \"_pk\"", {}, {PropertyType::text}))
        lines.push_back(row[0].getIf<QString>()->toStdString());
    for (const auto &row : context.select("SELECT 'sequence ' || seq FROM sqlite_sequence WHERE name = ?1",
                                          {Value(QString::fromStdString(table))}, {PropertyType::text}))
        lines.push_back(row[0].getIf<QString>()->toStdString());
    for (const auto &row : context.select("SELECT 'index ' || name || ' ' || coalesce(sql, '') FROM sqlite_schema "
                                          "WHERE type = 'index' AND tbl_name = ?1 ORDER BY name",
                                          {Value(QString::fromStdString(table))}, {PropertyType::text}))
        lines.push_back(row[0].getIf<QString>()->toStdString());
    return lines;
}

Record deckRow(ModelContext &context, int i)
{
    Record deck = Record::create(context.schema(), u"Deck");
    deck.set(u"id", QUuid::createUuid());
    deck.set(u"title", i % 7 == 0 ? QStringLiteral("عنوان %1 📚").arg(i) : QStringLiteral("deck %1").arg(i));
    deck.set(u"order", std::int64_t(1000 - i));
    return deck;
}

Record cardRow(ModelContext &context, int i)
{
    Record card = Record::create(context.schema(), u"Card");
    card.set(u"id", QUuid::createUuid());
    card.set(u"front", QStringLiteral("front %1").arg(i));
    // Absent and empty optional values of every kind.
    if (i % 3 == 0)
        card.set(u"frontData", QByteArray(i % 2 ? 0 : 700, 'x'));
    if (i % 4 == 0)
        card.set(u"ease", 2.5 + i);
    if (i % 5 == 0)
        card.set(u"flagged", i % 2 == 0);
    if (i % 6 == 0)
        card.set(u"weekdays", std::vector<std::int64_t>{1, 3, std::int64_t(i)});
    return card;
}

// A fill of two decks under one unique id, which its copy refuses.
std::unique_ptr<TableFillBeside> fillWithRepeatedId(ModelContext &context)
{
    auto fill = TableFillBeside::start(context, QStringLiteral("Deck"));
    if (!fill)
        return fill;
    const Record deck = deckRow(context, 1);
    fill->add(deck);
    Record twin = deckRow(context, 2);
    twin.set(u"id", deck.get<QUuid>(u"id").value());
    fill->add(twin);
    return fill;
}

// The row's values without its references, as a store without those rows takes them.
Record valuesWithoutReferences(const Record &row, const ModelContext &into)
{
    Record same = Record::create(into.schema(), row.entity().name);
    for (int c = 0; c < row.entity().columnCount(); ++c) {
        const Property &p = row.entity().properties[std::size_t(row.entity().propertyOfColumn[std::size_t(c)])];
        if (p.type != PropertyType::toOne)
            same.set(p.name, row.value(p.name));
    }
    return same;
}

// Rows inserted and deleted again: the tables are empty, their sequences are not.
void leaveSequences(ModelContext &context)
{
    for (int i = 0; i < 3; ++i) {
        Record deck = deckRow(context, i);
        context.insert(deck);
        Record card = cardRow(context, i);
        context.insert(card);
        context.save();
        context.remove(deck);
        context.remove(card);
        context.save();
    }
}

TEST(TableFillBeside, RowsCopiedInEndAsTheSameRowsInsertedOneByOne)
{
    QTemporaryDir dir;
    const QString filled = dir.filePath(QStringLiteral("filled.store"));
    const QString inserted = dir.filePath(QStringLiteral("inserted.store"));
    auto fillStore = openStore(filled, ContainerOptions::Durability::disposable);
    auto insertStore = openStore(inserted, ContainerOptions::Durability::disposable);
    ModelContext fillContext = fillStore->newContext();
    ModelContext insertContext = insertStore->newContext();
    leaveSequences(fillContext);
    leaveSequences(insertContext);

    // Decks (a unique column, a declared index, no foreign key) and cards (foreign keys: copied row by
    // row): more rows than one hand-over to the thread holds.
    constexpr int rows = 9000;
    for (const char *table : {"Deck", "Card"}) {
        SCOPED_TRACE(table);
        const QString entity = QString::fromLatin1(table);
        auto fill = TableFillBeside::start(fillContext, entity);
        ASSERT_TRUE(fill);
        std::vector<std::int64_t> answered;
        for (int i = 0; i < rows; ++i) {
            const Record row = entity == u"Deck" ? deckRow(fillContext, i) : cardRow(fillContext, i);
            answered.push_back(fill->add(row).row);
            (void)insertContext.insertValues(valuesWithoutReferences(row, insertContext));
        }
        insertContext.save();
        EXPECT_EQ(fill->rowCount(), rows);
        // Rows queued are not in the store before the copy.
        EXPECT_EQ(fillContext.count(entity), 0);
        fill->finishRows(fillContext);
        fill->copyInto(fillContext);
        EXPECT_EQ(tableDump(fillContext, table), tableDump(insertContext, table));
        std::vector<std::int64_t> stored;
        for (const auto &row : fillContext.select("SELECT \"_pk\" FROM \"" + std::string(table) + "\" ORDER BY \"_pk\"", {},
                                                  {PropertyType::int64}))
            stored.push_back(*row[0].getIf<std::int64_t>());
        EXPECT_EQ(answered, stored);
        EXPECT_FALSE(QFile::exists(filled + QStringLiteral("-fill")));
    }
    // The copied rows read as records and take new rows after them.
    Record deck = deckRow(fillContext, 0);
    fillContext.insert(deck);
    fillContext.save();
    EXPECT_EQ(fillContext.count(QStringLiteral("Deck")), rows + 1);
    const auto check = fillContext.select("PRAGMA integrity_check", {}, {PropertyType::text});
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(*check[0][0].getIf<QString>(), QStringLiteral("ok"));
}

// A row as the values of its columns, in the table's column order; its references absent.
std::vector<Value> columnValues(const Record &row)
{
    std::vector<Value> values;
    for (const int property : row.entity().propertyOfColumn)
        values.push_back(row.entity().properties[std::size_t(property)].isRelationship() ? Value() : row.value(property));
    return values;
}

TEST(TableFillBeside, RowsGivenAsValuesEndAsTheSameRowsInsertedOneByOne)
{
    QTemporaryDir dir;
    auto fillStore = openStore(dir.filePath(QStringLiteral("filled.store")), ContainerOptions::Durability::disposable);
    auto insertStore = openStore(dir.filePath(QStringLiteral("inserted.store")), ContainerOptions::Durability::disposable);
    ModelContext fillContext = fillStore->newContext();
    ModelContext insertContext = insertStore->newContext();
    leaveSequences(fillContext);
    leaveSequences(insertContext);

    // Decks: a unique column, a declared index, a reference column left absent; more rows than one
    // hand-over holds.
    auto fill = TableFillBeside::start(fillContext, QStringLiteral("Deck"));
    ASSERT_TRUE(fill);
    std::vector<std::int64_t> answered;
    constexpr int rows = 5000;
    for (int i = 0; i < rows; ++i) {
        const Record row = deckRow(fillContext, i);
        answered.push_back(fill->addValues(columnValues(row)).row);
        Record same = Record::create(insertContext.schema(), u"Deck");
        for (const char16_t *name : {u"id", u"title", u"order"})
            same.set(name, row.value(name));
        (void)insertContext.insertValues(same);
    }
    insertContext.save();
    fill->finishRows(fillContext);
    fill->copyInto(fillContext);
    EXPECT_EQ(tableDump(fillContext, "Deck"), tableDump(insertContext, "Deck"));
    std::vector<std::int64_t> stored;
    for (const auto &row : fillContext.select(R"(SELECT "_pk" FROM "Deck" ORDER BY "_pk")", {}, {PropertyType::int64}))
        stored.push_back(*row[0].getIf<std::int64_t>());
    EXPECT_EQ(answered, stored);
}

TEST(TableFillBeside, RowsGivenAsValuesAreCheckedAsRecordsAre)
{
    QTemporaryDir dir;
    auto container = openStore(dir.filePath(QStringLiteral("copy.store")), ContainerOptions::Durability::disposable);
    ModelContext context = container->newContext();
    auto fill = TableFillBeside::start(context, QStringLiteral("Deck"));
    ASSERT_TRUE(fill);
    const Entity &deck = context.schema()->requireEntity(u"Deck");
    const auto column = [&](QStringView property) { return std::size_t(deck.columnOfProperty[std::size_t(deck.propertyIndex(property))]); };
    const QString unpaired = QStringLiteral("deck ") + QChar(char16_t(0xD800));
    struct Case {
        const char *what;
        std::function<void(std::vector<Value> &)> change;
        ObjectStoreError::Code code;
    };
    const std::vector<Case> cases{
        {"a value short", [](std::vector<Value> &v) { v.pop_back(); }, ObjectStoreError::Code::invalidOperation},
        {"a value too many", [](std::vector<Value> &v) { v.emplace_back(); }, ObjectStoreError::Code::invalidOperation},
        {"a number for text", [&](std::vector<Value> &v) { v[column(u"title")] = Value(std::int64_t(7)); }, ObjectStoreError::Code::typeMismatch},
        {"a required value absent", [&](std::vector<Value> &v) { v[column(u"title")] = Value(); }, ObjectStoreError::Code::missingValue},
        {"an unpaired surrogate", [&](std::vector<Value> &v) { v[column(u"title")] = Value(unpaired); }, ObjectStoreError::Code::invalidText},
        {"a reference", [&](std::vector<Value> &v) { v[column(u"folder")] = Value(std::int64_t(1)); }, ObjectStoreError::Code::typeMismatch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Value> values = columnValues(deckRow(context, 1));
        c.change(values);
        try {
            fill->addValues(std::move(values));
            ADD_FAILURE() << "taken";
        } catch (const ObjectStoreError &error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
        }
    }
    // A refused row is not queued, and takes no row number.
    EXPECT_EQ(fill->rowCount(), 0);
    EXPECT_EQ(fill->addValues(columnValues(deckRow(context, 2))).row, 1);
    fill->finishRows(context);
    EXPECT_THROW(fill->addValues(columnValues(deckRow(context, 3))), ObjectStoreError);
    fill->copyInto(context);
    EXPECT_EQ(context.count(QStringLiteral("Deck")), 1);
}

TEST(TableFillBeside, AFillIsDeclinedOrRefusedWhereItCouldNotEndAsInsertsWould)
{
    QTemporaryDir dir;
    {
        // A store that is kept: its rows must be saved where they are written.
        auto normal = openStore(dir.filePath(QStringLiteral("normal.store")), ContainerOptions::Durability::normal);
        ModelContext context = normal->newContext();
        EXPECT_FALSE(TableFillBeside::start(context, QStringLiteral("Deck")));
    }
    auto container = openStore(dir.filePath(QStringLiteral("copy.store")), ContainerOptions::Durability::disposable);
    ModelContext context = container->newContext();
    EXPECT_THROW((void)TableFillBeside::start(context, QStringLiteral("Nothing")), ObjectStoreError);
    // A table with rows, or one changed in the unit under way.
    Record held = deckRow(context, 1);
    context.insert(held);
    EXPECT_FALSE(TableFillBeside::start(context, QStringLiteral("Card")));
    context.save();
    EXPECT_FALSE(TableFillBeside::start(context, QStringLiteral("Deck")));

    auto fill = TableFillBeside::start(context, QStringLiteral("Card"));
    ASSERT_TRUE(fill);
    const auto code = [](const auto &call) -> std::optional<ObjectStoreError::Code> {
        try {
            call();
        } catch (const ObjectStoreError &error) {
            return error.code();
        }
        return std::nullopt;
    };
    Record missing = Record::create(context.schema(), u"Card");
    missing.set(u"id", QUuid::createUuid());
    EXPECT_EQ(code([&] { fill->add(missing); }), ObjectStoreError::Code::missingValue);
    EXPECT_EQ(code([&] { fill->add(deckRow(context, 2)); }), ObjectStoreError::Code::invalidOperation);
    EXPECT_EQ(code([&] { fill->add(held); }), ObjectStoreError::Code::invalidOperation);
    fill->add(cardRow(context, 3));
    Record other = deckRow(context, 4);
    context.insert(other);
    EXPECT_EQ(code([&] { fill->copyInto(context); }), ObjectStoreError::Code::invalidOperation);
    context.rollback();
    // A refused copy leaves the fill as it was.
    fill->add(cardRow(context, 5));
    fill->finishRows(context);
    EXPECT_EQ(code([&] { fill->add(cardRow(context, 6)); }), ObjectStoreError::Code::invalidOperation);
    fill->copyInto(context);
    EXPECT_EQ(context.count(QStringLiteral("Card")), 2);
}

TEST(TableFillBeside, AFillDroppedOrFailedLeavesTheTableEmptyAndNoFileBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.store"));
    auto container = openStore(path, ContainerOptions::Durability::disposable);
    ModelContext context = container->newContext();
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    {
        auto dropped = TableFillBeside::start(context, QStringLiteral("Deck"));
        ASSERT_TRUE(dropped);
        for (int i = 0; i < 5000; ++i)
            dropped->add(deckRow(context, i));
    }
    EXPECT_EQ(context.count(QStringLiteral("Deck")), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);

    // Two rows under one unique id: the scratch table refuses the second, and the copy reports it.
    auto failing = fillWithRepeatedId(context);
    ASSERT_TRUE(failing);
    EXPECT_THROW(failing->copyInto(context), ObjectStoreError);
    failing.reset();
    EXPECT_EQ(context.count(QStringLiteral("Deck")), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    // A disk that fills under the scratch file: the copy reports SQLite's full disk, which an upgrade
    // takes as the cue to work in place.
    {
        testing::FaultyVfs vfs;
        auto full = TableFillBeside::start(context, QStringLiteral("Deck"));
        ASSERT_TRUE(full);
        vfs.arm(testing::FaultyVfs::Fault::diskFull, 1, QStringLiteral("-fill"));
        try {
            // The thread's failure shows in the first call after it.
            for (int i = 0; i < 20000; ++i)
                full->add(deckRow(context, i));
            full->copyInto(context);
            ADD_FAILURE() << "the copy went through a full disk";
        } catch (const ObjectStoreError &error) {
            EXPECT_EQ(error.sqliteResult() & 0xff, SQLITE_FULL) << error.what();
        }
        EXPECT_GT(vfs.failures(), 0);
    }
    EXPECT_EQ(context.count(QStringLiteral("Deck")), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    // The context goes on as usual.
    Record after = deckRow(context, 3);
    context.insert(after);
    context.save();
    EXPECT_EQ(context.count(QStringLiteral("Deck")), 1);

    // What a killed pass leaves goes with the store's other files.
    const QString other = dir.filePath(QStringLiteral("other.store"));
    for (const QString &name : {other, other + QStringLiteral("-fill"), other + QStringLiteral("-fill-journal")}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    removeStoreFiles(other);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QDir(dir.path()).entryList({QStringLiteral("copy.store*")}, QDir::Files));
}

// A fill left for later is copied in by copyInPending, in the order the fills were left, with the rows
// copyInto gives; until then the table stays empty while the store takes other work. One left and
// never copied in goes with its container; one whose copy fails is dropped. Either way no scratch file
// is left, also where the container frees them beside the work.
TEST(TableFillBeside, AFillLeftForLaterIsCopiedInByTheNamedCallOrGoesWithItsStore)
{
    QTemporaryDir dir;
    constexpr int rows = 5000;
    for (const bool removedBeside : {false, true}) {
        SCOPED_TRACE(removedBeside);
        const QString path = dir.filePath(QStringLiteral("copy%1.store").arg(int(removedBeside)));
        const auto removal = removedBeside ? std::make_shared<ScratchRemoval>() : nullptr;
        {
            ContainerOptions options;
            options.durability = ContainerOptions::Durability::disposable;
            options.indexes = {{QStringLiteral("Deck"), QStringLiteral("byTitle"), {QStringLiteral("title"), QStringLiteral("order")}},
                               {QStringLiteral("Card"), QStringLiteral("byFront"), {QStringLiteral("front")}}};
            options.scratchRemoval = removal;
            auto container = ModelContainer::open(StoreLocation::file(path), librarySchema(), nullptr, std::move(options));
            ModelContext context = container->newContext();
            auto insertStore = openStore(dir.filePath(QStringLiteral("inserted%1.store").arg(int(removedBeside))),
                                         ContainerOptions::Durability::disposable);
            ModelContext insertContext = insertStore->newContext();
            // Nothing left: nothing to do.
            TableFillBeside::copyInPending(context);
            TableFillBeside::copyIntoLater(nullptr, context);

            // One table's fill after another's; while one is left, no other starts (they would share
            // the scratch file).
            for (const char *table : {"Deck", "Card"}) {
                SCOPED_TRACE(table);
                const QString entity = QString::fromLatin1(table);
                auto fill = TableFillBeside::start(context, entity);
                ASSERT_TRUE(fill);
                for (int i = 0; i < rows; ++i) {
                    const Record row = entity == u"Deck" ? deckRow(context, i) : cardRow(context, i);
                    fill->add(row);
                    (void)insertContext.insertValues(valuesWithoutReferences(row, insertContext));
                }
                insertContext.save();
                TableFillBeside::copyIntoLater(std::move(fill), context);
                EXPECT_EQ(context.count(entity), 0);
                EXPECT_FALSE(TableFillBeside::start(context, QStringLiteral("Note")));
                // Other tables take work meanwhile; the copy waits for no unit of work.
                Record folder = Record::create(context.schema(), u"Folder");
                folder.set(u"id", QUuid::createUuid());
                folder.set(u"order", std::int64_t(1));
                folder.set(u"name", QStringLiteral("meanwhile"));
                context.insert(folder);
                EXPECT_THROW(TableFillBeside::copyInPending(context), ObjectStoreError);
                context.save();
                TableFillBeside::copyInPending(context);
                EXPECT_EQ(tableDump(context, table), tableDump(insertContext, table));
                EXPECT_FALSE(QFile::exists(path + QStringLiteral("-fill")));
            }

            // Left and never copied: gone with the container.
            auto left = TableFillBeside::start(context, QStringLiteral("Note"));
            ASSERT_TRUE(left);
            Record note = Record::create(context.schema(), u"Note");
            note.set(u"id", QUuid::createUuid());
            left->add(note);
            TableFillBeside::copyIntoLater(std::move(left), context);
        }
        {
            auto reopened = openStore(path, ContainerOptions::Durability::normal);
            ModelContext context = reopened->newContext();
            EXPECT_EQ(context.count(QStringLiteral("Note")), 0);
            EXPECT_EQ(context.count(QStringLiteral("Card")), rows);
        }
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-fill")));
    }

    // A copy that fails (a repeated unique id) drops its fill: a later call has nothing left to copy.
    const QString failing = dir.filePath(QStringLiteral("failing.store"));
    auto container = openStore(failing, ContainerOptions::Durability::disposable);
    ModelContext context = container->newContext();
    auto fill = fillWithRepeatedId(context);
    ASSERT_TRUE(fill);
    TableFillBeside::copyIntoLater(std::move(fill), context);
    EXPECT_THROW(TableFillBeside::copyInPending(context), ObjectStoreError);
    EXPECT_FALSE(QFile::exists(failing + QStringLiteral("-fill")));
    TableFillBeside::copyInPending(context);
    EXPECT_EQ(context.count(QStringLiteral("Deck")), 0);
}

} // namespace
} // namespace tavrel::store
