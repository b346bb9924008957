// Units of work under failing writes, other contexts' saves, conflicting saves, links that
// fail half-way, two-valued predicates, and values that would not be stored exactly.
#include "FaultyVfs.h"
#include "ObjectStore/Migration.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/StoreFiles.h"
#include "TestSchema.h"
#include "ObjectStoreErrorCode.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace tavrel::store;
using tavrel::store::testing::FaultyVfs;
using tavrel::store::testing::librarySchema;
using Code = ObjectStoreError::Code;
using tavrel::store::testing::codeOf;

namespace {

// Runs f and hands back a copy of the ObjectStoreError it threw, or nullopt when it returned
// normally. Any other exception passes through and fails the test. It serves the tests that need
// more of the error than its code: the SQLite result, the detail text, or just whether anything
// was thrown.
template <class F>
std::optional<ObjectStoreError> errorOf(F &&f)
{
    try {
        f();
    } catch (const ObjectStoreError &e) {
        return e;
    }
    return std::nullopt;
}

// The record belongs to no context yet. It reaches a store only when a context inserts it or when
// it is linked to a record that is already in one. The fresh UUID keeps decks with equal titles
// apart.
Record makeDeck(const std::shared_ptr<const Schema> &schema, const QString &title)
{
    Record r = Record::create(schema, u"Deck");
    r.set(u"id", QUuid::createUuid());
    r.set(u"title", title);
    return r;
}

// The deck link is left unset, and a card can be saved that way, as the copy tests do. Tests that
// want the card in a deck link it afterwards.
Record makeCard(const std::shared_ptr<const Schema> &schema, const QString &front)
{
    Record r = Record::create(schema, u"Card");
    r.set(u"id", QUuid::createUuid());
    r.set(u"front", front);
    return r;
}

// ---------------------------------------------------------------------------------------------
// A write that fails while a unit of work is being made or saved.

enum class Then { rollback, save };

// One run of the fault test. nth counts from 1 and is passed to arm() only after the store has
// been opened, so it refers to a write of the unit of work and not of the setup.
struct IoCase {
    FaultyVfs::Fault fault;
    int nth;
    Then then;
};

// Names the case in a failure message: {ioError, 2, save} reads "I/O error at write 2, then save".
std::string describe(const IoCase &c)
{
    return std::string(c.fault == FaultyVfs::Fault::ioError ? "I/O error" : "disk full") + " at write " + std::to_string(c.nth)
           + ", then " + (c.then == Then::rollback ? "rollback" : "save");
}

// Opens stores on request instead of in the fixture's own members, because each case needs a new
// file and a FaultyVfs that exists before the connection is made.
class IoFaultTest : public ::testing::Test {
protected:
    std::shared_ptr<const Schema> schema = librarySchema();
    // Large enough that SQLite spills its page cache into the file while the unit is made.
    static constexpr int cardsPerUnit = 48;
    // The 48 fronts come to 48 × 48 KiB, or 2.25 MiB at one byte a character, a little over the
    // 2000 KiB that SQLite gives its page cache by default. With a smaller text or fewer cards the
    // pages may all stay in memory until the save, and the counting run's check for early writes
    // then fails.
    const QString bigFront = QString(48 * 1024, QLatin1Char('x'));

    // A store with one saved deck, opened through the faulty VFS.
    struct Store {
        // Members are destroyed in reverse order, so the record and the context go before the
        // container they came from.
        std::shared_ptr<ModelContainer> container;
        ModelContext context;
        Record kept;
    };
    // The deck is saved here, before the caller arms a fault, so every case starts from the same
    // committed state: one deck titled "kept" and no cards.
    Store openStore(const QString &path)
    {
        auto container = ModelContainer::open(StoreLocation::file(path), schema);
        ModelContext c = container->mainContext();
        Record kept = makeDeck(schema, QStringLiteral("kept"));
        c.insert(kept);
        c.save();
        return {container, c, kept};
    }

    // The unit of work: rename a saved deck, then insert large cards. Answers the first error.
    std::optional<ObjectStoreError> makeUnit(Record &kept, std::vector<Record> &inserted)
    {
        // The rename comes first, so that a unit which is only partly undone shows up in a row
        // that was already committed as well as in missing or surplus cards.
        if (auto e = errorOf([&] { kept.set(u"title", QStringLiteral("changed")); }))
            return e;
        for (int i = 0; i < cardsPerUnit; ++i) {
            Record r = makeCard(schema, bigFront + QString::number(i));
            // There is no insert() call: linking the card to a deck that is in the store brings it
            // into the unit. A card whose link fails is not pushed, so inserted lists exactly
            // those that went in before the error.
            if (auto e = errorOf([&] { r.setToOne(u"deck", kept); }))
                return e;
            inserted.push_back(r);
        }
        return std::nullopt;
    }
};

// A first run measures the unit, then each case repeats it on a new store: make the unit under an
// armed fault, end it by rollback or save, disarm, and compare a new context with the records
// still held. Two outcomes are allowed, the rename together with the cards or neither of them.
TEST_F(IoFaultTest, AUnitOfWorkIsAllOrNothingWhicheverWriteFailsAndTheContextTellsTheTruth)
{
    // A run without faults counts the unit's writes: the faults then land on the first, the
    // second, one while the page cache spills, and the last one (the commit).
    int unitWrites = 0;
    int writesBeforeSave = 0;
    {
        QTemporaryDir dir;
        FaultyVfs vfs;
        auto [container, c, kept] = openStore(dir.filePath("count.store"));
        // An nth that is never reached makes the VFS count writes without failing one.
        vfs.arm(FaultyVfs::Fault::ioError, std::numeric_limits<int>::max());
        std::vector<Record> inserted;
        ASSERT_FALSE(makeUnit(kept, inserted));
        // Taken before the save, this is the number of writes made by cache spills alone. The
        // second reading adds the writes of the commit, so any nth above the first number can be
        // hit only by saving.
        writesBeforeSave = vfs.writes();
        c.save();
        unitWrites = vfs.writes();
        ASSERT_GT(writesBeforeSave, 2) << "the cache spills while the unit is made";
        ASSERT_GT(unitWrites, writesBeforeSave);
    }

    // If the counting run gave 10 writes before the save and 14 in all, the faults land on writes
    // 1, 2, 5 and 14. The first three are paired with both endings and write 14 with save only,
    // which makes seven cases for each kind of fault.
    std::vector<IoCase> cases;
    for (auto fault : {FaultyVfs::Fault::ioError, FaultyVfs::Fault::diskFull})
        for (int nth : {1, 2, writesBeforeSave / 2, unitWrites})
            for (auto then : {Then::rollback, Then::save})
                if (nth <= writesBeforeSave || then == Then::save) // the commit's writes need a save
                    cases.push_back({fault, nth, then});

    for (const auto &k : cases) {
        SCOPED_TRACE(describe(k));
        QTemporaryDir dir;
        // Declared before the store so that it is destroyed after it: the connection's files go
        // through this VFS until the container is released.
        FaultyVfs vfs;
        auto [container, c, kept] = openStore(dir.filePath("faults.store"));
        vfs.arm(k.fault, k.nth);
        std::vector<Record> inserted;
        const auto failure = makeUnit(kept, inserted);
        bool ended = false;
        if (failure) {
            // Making the unit can fail in two ways, and the branches below depend on which.
            // transactionEnded means the whole unit is already gone; saveFailed means just the
            // change that hit the fault was undone and the unit is still open.
            EXPECT_TRUE(failure->code() == Code::transactionEnded || failure->code() == Code::saveFailed) << failure->what();
            // SQLite's extended result codes keep the primary code in the low byte.
            // SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, which is SQLITE_IOERR.
            const int primary = failure->sqliteResult() & 0xff;
            EXPECT_TRUE(primary == SQLITE_IOERR || primary == SQLITE_FULL) << failure->what();
            ended = failure->code() == Code::transactionEnded;
            if (ended) {
                // These checks come before any rollback() or save(): the context must already have
                // dropped the unit by itself, with the held deck showing its stored title again.
                EXPECT_FALSE(c.hasChanges());
                EXPECT_EQ(kept.get<QString>(u"title"), QStringLiteral("kept"));
                for (const auto &r : inserted)
                    EXPECT_FALSE(r.isInserted());
                // The rest of the unit is refused, never committed on its own.
                EXPECT_EQ(codeOf([&] { c.insert(makeDeck(schema, QStringLiteral("later"))); }), Code::transactionEnded);
                // A new context sees committed rows only, so a count of 1 shows that neither the
                // ended unit nor the refused deck got into the file.
                EXPECT_EQ(container->newContext().count("Deck"), 1);
            } else {
                EXPECT_TRUE(c.hasChanges()) << "only the failed change was undone";
            }
        }

        bool committed = false;
        if (k.then == Then::rollback) {
            EXPECT_FALSE(errorOf([&] { c.rollback(); })) << "rollback works whatever happened";
        } else {
            const auto saveFailure = errorOf([&] { c.save(); });
            // A save that throws nothing is not enough by itself. The unit must not have ended
            // earlier, and nothing may be left pending, before the store is expected to hold the
            // new state.
            committed = !saveFailure && !ended && c.hasChanges() == false;
            if (saveFailure) {
                EXPECT_TRUE(saveFailure->code() == Code::transactionEnded || saveFailure->code() == Code::saveFailed) << saveFailure->what();
                if (saveFailure->code() == Code::saveFailed) {
                    EXPECT_TRUE(c.hasChanges()) << "a failed save keeps the changes";
                    // After saveFailed the unit is still open and has to be undone by hand. After
                    // transactionEnded there is nothing left to undo: the save that reported it
                    // also cleared the way for new work, which the insert at the end of the loop
                    // confirms.
                    c.rollback();
                }
            } else {
                EXPECT_FALSE(ended) << "a save after an ended unit of work says so";
            }
        }
        // Disarmed before the outcome is checked, so that the fault cannot strike the writes of
        // the "after" deck further down.
        vfs.disarm();
        // Guards against a case that passes because its fault never fired, for example when the
        // unit makes fewer writes than the counting run did.
        EXPECT_GT(vfs.failures(), 0) << "the fault was hit";
        EXPECT_FALSE(c.hasChanges());

        // All or nothing, and the records tell the same as the store.
        ModelContext fresh = container->newContext();
        // Empty braces for the predicate and the sort keys ask for every deck in no particular
        // order. The size is asserted because front() on an empty result would be undefined.
        const auto decks = fresh.fetch({"Deck", {}, {}, {}});
        ASSERT_EQ(decks.size(), 1u);
        const qint64 cards = fresh.count("Card");
        if (committed) {
            // Compared with inserted.size() and not with cardsPerUnit: a unit that lost a single
            // change to saveFailed can still be saved, and then holds just the cards that went in
            // before the error.
            EXPECT_EQ(cards, qint64(inserted.size()));
            EXPECT_EQ(decks.front().get<QString>(u"title"), QStringLiteral("changed"));
        } else {
            EXPECT_EQ(cards, 0);
            EXPECT_EQ(decks.front().get<QString>(u"title"), QStringLiteral("kept"));
            EXPECT_EQ(kept.get<QString>(u"title"), QStringLiteral("kept"));
            for (const auto &r : inserted)
                EXPECT_FALSE(r.isInserted());
        }

        // The context goes on with a new unit of work.
        c.insert(makeDeck(schema, QStringLiteral("after")));
        c.save();
        // The kept deck plus "after" makes 2 whether or not the unit was committed, since the unit
        // renames a deck and adds none. The count also shows that fresh, opened before this save,
        // reads it.
        EXPECT_EQ(fresh.count("Deck"), 2);
    }
}

// A copy that runs out of room leaves nothing behind, whether it copies the pages of a store whose
// -wal holds commits or the bytes of a store that is one file (64 KiB a write: the faults land in
// its first three pieces), or writes either anew in pages of another size. Each copy holds every
// row, in rollback-journal mode, in the pages asked for; the source keeps its own.
TEST(ObjectStoreCopyFaults, ACopyThatRunsOutOfSpaceLeavesNothingBehind)
{
    struct Case {
        const char *name;
        bool sourceClosed; // its -wal folded into the file and removed
        std::vector<int> faultAt;
        std::optional<int> pageBytes;
    };
    // The first and third cases leave the container open, so the rows are still in the -wal when
    // the copy is made. The other two close it first and copy a single file. An empty pageBytes
    // keeps the source's page size.
    const Case cases[] = {
        {"the pages of a store and its -wal", false, {1, 2, 20}, std::nullopt},
        {"the bytes of a store on its own", true, {1, 2, 3}, std::nullopt},
        {"a store and its -wal, anew in pages of 16 KiB", false, {1, 2, 20}, 16384},
        {"a store on its own, anew in pages of 64 KiB", true, {1, 2, 3}, 65536},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        QTemporaryDir dir;
        auto schema = librarySchema();
        const QString source = dir.filePath("source.store");
        auto container = ModelContainer::open(StoreLocation::file(source), schema);
        {
            // The inner block lets go of the context before the container is reset below, so that
            // the container is the store's last owner and its release folds the -wal into the
            // file.
            ModelContext c = container->mainContext();
            // The 200 fronts of just over 2000 characters come to at least 400,000 bytes, well
            // above the 196,608 of three 64 KiB pieces. Far fewer rows would leave no third piece
            // for a fault to hit.
            for (int i = 0; i < 200; ++i)
                c.insert(makeCard(schema, QString(2000, QLatin1Char('c')) + QString::number(i)));
            c.save();
        }
        if (t.sourceClosed) {
            container.reset();
            ASSERT_GT(QFile(source).size(), 3 * 64 * 1024) << "three pieces";
        }
        // QFile::size() is 0 for a file that does not exist, so one comparison covers both states:
        // a -wal with content while the container is open, none once it is closed.
        ASSERT_EQ(QFile(source + QStringLiteral("-wal")).size() > 0, !t.sourceClosed);

        const QString copy = dir.filePath("copy.store");
        for (const int nth : t.faultAt) {
            SCOPED_TRACE(nth);
            FaultyVfs vfs;
            vfs.arm(FaultyVfs::Fault::diskFull, nth, QStringLiteral("copy.store"));
            EXPECT_EQ(codeOf([&] { copyStore(source, copy, t.pageBytes); }), Code::copyFailed);
            vfs.disarm();
            EXPECT_GT(vfs.failures(), 0);
            // The pattern also catches names that merely begin with the copy's, such as a -journal
            // or -wal beside it, so a half-made companion file fails the check too.
            EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("copy.store*")}, QDir::Files), QStringList());
        }
        // Made under the same path as the failed attempts, so it also shows that none of them
        // stands in the way of a retry.
        copyStore(source, copy, t.pageBytes);
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("copy.store*")}, QDir::Files), QStringList{QStringLiteral("copy.store")});
        // Reads the SQLite file header directly. Bytes 16 and 17 hold the page size, high byte
        // first: 0x40 0x00 is 16384. 65536 does not fit in two bytes and is stored as 1. Bytes 18
        // and 19 are the write and read versions, 1 for a rollback journal and 2 for WAL. The
        // casts keep a byte of 0x80 or more from turning negative where char is signed. A file too
        // short to have a header gives 0.
        const auto pageBytesIn = [](const QString &path) {
            QFile file(path);
            const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(20) : QByteArray();
            const int stored = header.size() == 20 ? (std::uint8_t(header[16]) << 8) | std::uint8_t(header[17]) : 0;
            return std::pair(stored == 1 ? 65536 : stored, header.mid(18, 2));
        };
        // The header is read before the copy is opened as a store, because opening it may switch
        // it to WAL and change the two mode bytes.
        const auto [copyPages, copyModes] = pageBytesIn(copy);
        EXPECT_EQ(copyModes, QByteArray("\x01\x01", 2)) << "rollback-journal mode";
        EXPECT_EQ(copyPages, t.pageBytes.value_or(4096));
        EXPECT_EQ(pageBytesIn(source).first, 4096);
        auto copied = ModelContainer::open(StoreLocation::file(copy), schema);
        EXPECT_EQ(copied->mainContext().count("Card"), 200);
        // The row count alone would miss a row that was copied twice in place of another. Each
        // front ends in its own number, so 200 distinct texts mean that every row arrived, and the
        // last one is also compared in full.
        QSet<QString> fronts;
        for (const Record &card : copied->mainContext().fetch({"Card", {}, {}, {}}))
            fronts.insert(card.get<QString>(u"front").value_or(QString()));
        EXPECT_EQ(fronts.size(), 200);
        EXPECT_TRUE(fronts.contains(QString(2000, QLatin1Char('c')) + QStringLiteral("199")));
        if (container) {
            EXPECT_EQ(container->mainContext().count("Card"), 200);
        }
    }
}

// A page size SQLite cannot use is refused before anything is written.
TEST(ObjectStoreCopyFaults, APageSizeThatIsNoPowerOfTwoInRangeIsRefused)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.store");
    (void)ModelContainer::open(StoreLocation::file(source), librarySchema());
    // SQLite takes powers of two from 512 to 65536. 256 is below the range, 131072 is above it,
    // 3000 is inside but no power of two, and 0 must not pass for "keep the source's size".
    for (const int bytes : {0, 256, 3000, 131072}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(codeOf([&] { copyStore(source, dir.filePath("copy.store"), bytes); }), Code::copyFailed);
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("copy.store*")}, QDir::Files), QStringList());
    }
}

// A copy failed at any one of its writes, by an I/O error or a disk that fills there, says so with
// its reason, leaves nothing of itself behind and can be made again; the source keeps its rows.
TEST(ObjectStoreCopyFaults, ACopyFailedAtAnyWriteSaysSoLeavesNothingAndCanBeRetried)
{
    for (const bool sourceClosed : {false, true}) {
        SCOPED_TRACE(sourceClosed ? "a store on its own" : "a store and its -wal");
        QTemporaryDir dir;
        auto schema = librarySchema();
        const QString source = dir.filePath("source.store");
        auto container = ModelContainer::open(StoreLocation::file(source), schema);
        {
            ModelContext c = container->mainContext();
            for (int i = 0; i < 120; ++i)
                c.insert(makeCard(schema, QString(1500, QLatin1Char('c')) + QString::number(i)));
            c.save();
        }
        if (sourceClosed)
            container.reset();
        const QString copy = dir.filePath("copy.store");
        // A complete copy under a fault that never fires gives the number of writes, which bounds
        // the loop below. That copy is removed again so that the first failing attempt starts
        // without one.
        int writes = 0;
        {
            FaultyVfs vfs;
            vfs.arm(FaultyVfs::Fault::ioError, std::numeric_limits<int>::max(), QStringLiteral("copy.store"));
            copyStore(source, copy);
            writes = vfs.writes();
        }
        ASSERT_GT(writes, 2);
        removeStoreFiles(copy);
        for (const auto fault : {FaultyVfs::Fault::ioError, FaultyVfs::Fault::diskFull}) {
            // Every write gets its turn to fail, so the test makes two copies for each write that
            // the counting run saw, one per kind of fault.
            for (int nth = 1; nth <= writes; ++nth) {
                SCOPED_TRACE(::testing::Message() << (fault == FaultyVfs::Fault::ioError ? "I/O error" : "full disk")
                                                << " at write " << nth << " of " << writes);
                std::optional<ObjectStoreError> error;
                int failures = 0;
                {
                    // The VFS lives just as long as the copy. What the checks need, the error and
                    // the number of failures, is carried out of the block, and the next round gets
                    // a VFS that counts from zero.
                    FaultyVfs vfs;
                    vfs.arm(fault, nth, QStringLiteral("copy.store"));
                    error = errorOf([&] { copyStore(source, copy); });
                    failures = vfs.failures();
                }
                if (failures == 0) {
                    removeStoreFiles(copy); // a write that needed no new space: the copy is whole
                    continue;
                }
                // An ASSERT and not an EXPECT, since the next lines read through the optional.
                ASSERT_TRUE(error.has_value()) << "a copy that did not complete reported success";
                EXPECT_EQ(error->code(), Code::copyFailed);
                EXPECT_FALSE(error->detail().isEmpty()) << "its reason";
                EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("copy.store*")}, QDir::Files), QStringList());
            }
        }
        copyStore(source, copy);
        auto copied = ModelContainer::open(StoreLocation::file(copy), schema);
        EXPECT_EQ(copied->mainContext().count("Card"), 120);
    }
}

// Once its last owner is gone, whatever SQLite kept beside a store is gone too: after a container
// (and its other contexts) is released, a probe, a copy, and every refused open, in folders whose
// names SQLite's file names and URIs treat apart.
TEST(StoreCompanions, NothingStaysBesideAStoreOnceItsLastOwnerIsGone)
{
    // In a URI filename "?" starts the query and "#" the fragment. A path put into a URI without
    // escaping would be cut off there and name a different file, which would then turn up in the
    // listing or be missing from it.
    const char *folders[] = {"plain", "with space", "hash#mark", "question?mark", "all # of ? them"};
    // The tests compare the complete listing with these names, so any additional file fails them,
    // whatever its suffix.
    const QStringList storeOnly{QStringLiteral("s.store")};
    const QStringList storeAndCopy{QStringLiteral("copy.store"), QStringLiteral("s.store")};
    for (const char *folder : folders) {
        SCOPED_TRACE(folder);
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromUtf8(folder)));
        const QDir dir(root.filePath(QString::fromUtf8(folder)));
        const QString store = dir.filePath("s.store");
        const QString copy = dir.filePath("copy.store");
        const auto files = [&] { return dir.entryList(QDir::Files, QDir::Name); };
        auto schema = librarySchema();
        {
            auto container = ModelContainer::open(StoreLocation::file(store), schema);
            ModelContext c = container->mainContext();
            c.insert(makeDeck(schema, QStringLiteral("d")));
            c.save();
            ModelContext other = container->newContext();
            EXPECT_EQ(other.count("Deck"), 1);
            ModelContext reader = container->newReadOnlyContext();
            EXPECT_EQ(reader.count("Deck"), 1);
        }
        EXPECT_EQ(files(), storeOnly) << "a released container";
        {
            // A read-only context pinned past its container is the store's last owner.
            auto container = ModelContainer::open(StoreLocation::file(store), schema);
            ModelContext reader = container->newReadOnlyContext();
            EXPECT_EQ(reader.count("Deck"), 1);
            container.reset();
            EXPECT_EQ(reader.count("Deck"), 1);
        }
        EXPECT_EQ(files(), storeOnly) << "a read-only context released last";

        EXPECT_EQ(probeStore(store, {QStringLiteral("Deck")}).kind, StoreProbe::Kind::ours);
        EXPECT_EQ(files(), storeOnly) << "a probe";
        copyStore(store, copy);
        EXPECT_EQ(files(), storeAndCopy) << "a copy";
        removeStoreFiles(copy);

        {
            // Looked at and copied while a container holds it open, and released afterwards.
            auto container = ModelContainer::open(StoreLocation::file(store), schema);
            // Both calls work on the same unit of work: the deck inserted through one
            // mainContext() is saved through the next.
            container->mainContext().insert(makeDeck(schema, QStringLiteral("e")));
            container->mainContext().save();
            EXPECT_EQ(probeStore(store, {QStringLiteral("Deck")}).kind, StoreProbe::Kind::ours);
            copyStore(store, copy);
        }
        EXPECT_EQ(files(), storeAndCopy) << "a copy of an open store";
        auto copied = ModelContainer::open(StoreLocation::file(copy), schema);
        // Deck "d" from the first block and deck "e", which was committed while the container was
        // still open when the copy was made. A copy that took the main file without its -wal could
        // miss "e".
        EXPECT_EQ(copied->mainContext().count("Deck"), 2);
        copied.reset();
        removeStoreFiles(copy);

        // Read while nothing has the store open, so the main file is complete by itself and can be
        // compared byte for byte after the refused opens.
        const QByteArray before = [&] {
            QFile f(store);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const auto older = librarySchema({0, 9, 0}); // the store is newer than it
        EXPECT_EQ(codeOf([&] { (void)ModelContainer::open(StoreLocation::file(store), older); }), Code::newerVersion);
        EXPECT_EQ(files(), storeOnly) << "a newer store refused";
        // This Deck has an id but no title, and the schema has no other entity, so the file cannot
        // be taken for a store of this schema.
        const auto otherShape = Schema::make({1, 0, 0}, {{"Deck", {properties::uuid("id").unique()}}});
        EXPECT_EQ(codeOf([&] { (void)ModelContainer::open(StoreLocation::file(store), otherShape); }),
                  Code::unrecognisedStore);
        EXPECT_EQ(files(), storeOnly) << "a store of another shape refused";
        QFile f(store);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "refusals write nothing";

        // A store whose rows repeat an id the next version keeps unique: its upgrade is refused.
        using namespace properties;
        // The two versions differ just in whether id is unique. The first lets two decks share one
        // id, and the second cannot accept such rows.
        const auto repeating = Schema::make({1, 0, 0}, {{"Deck", {uuid("id"), text("title")}}});
        const auto unique = Schema::make({2, 0, 0}, {{"Deck", {uuid("id").unique(), text("title")}}});
        const QString old = dir.filePath("old.store");
        {
            auto container = ModelContainer::open(StoreLocation::file(old), repeating);
            ModelContext c = container->mainContext();
            const QUuid id = QUuid::createUuid();
            for (const char *title : {"a", "b"}) {
                Record deck = Record::create(repeating, u"Deck");
                deck.set(u"id", id);
                deck.set(u"title", QString::fromUtf8(title));
                c.insert(deck);
            }
            c.save();
        }
        // The stage between the versions is given nullptr, so nothing in the plan merges the two
        // decks with the same id before the second version's unique rule meets them.
        const MigrationPlan plan({repeating, unique}, {{repeating, unique, nullptr}});
        EXPECT_THROW((void)ModelContainer::open(StoreLocation::file(old), unique, &plan), ObjectStoreError);
        // old.store is still there after the refused upgrade, with no companion or half-upgraded
        // file beside it. It needs no cleaning up, as each folder name gets its own temporary
        // directory.
        EXPECT_EQ(files(), (QStringList{QStringLiteral("old.store"), QStringLiteral("s.store")})) << "an upgrade refused";
    }
}

// ---------------------------------------------------------------------------------------------
// Other contexts' saves, conflicts and links.

class ContextsTest : public ::testing::Test {
protected:
    // The order of these members matters. Each initialiser uses the ones above it, and destruction
    // runs the other way: first the contexts, then the container, then the directory with the file
    // in it. a and b are separate contexts on one container, so a save in one is another context's
    // save to the other.
    QTemporaryDir dir;
    QString path = dir.filePath("contexts.store");
    std::shared_ptr<const Schema> schema = librarySchema();
    std::shared_ptr<ModelContainer> container = ModelContainer::open(StoreLocation::file(path), schema);
    ModelContext a = container->mainContext();
    ModelContext b = container->newContext();

    // A saved deck with two cards, each with a review state.
    Record saveDeck(ModelContext &c, const QString &title)
    {
        Record d = makeDeck(schema, title);
        // Only the deck is inserted; cards and review states follow through their links. The
        // counter gives fronts "front 0" and "front 1" with repetitions 0 and 1. Other tests count
        // on two cards per call and on "front 0" being the first in the list.
        for (int i = 0; i < 2; ++i) {
            Record card = makeCard(schema, QStringLiteral("front %1").arg(i));
            Record state = Record::create(schema, u"ReviewState");
            state.set(u"repetitions", i);
            card.setToOne(u"reviewState", state);
            d.addToMany(u"cards", card);
        }
        c.insert(d);
        c.save();
        return d;
    }
};

TEST_F(ContextsTest, AReadOnlyContextReadsEverySaveAndWritesNothing)
{
    saveDeck(a, QStringLiteral("first"));
    ModelContext reader = container->newReadOnlyContext();
    EXPECT_EQ(reader.count("Card"), 2);
    saveDeck(a, QStringLiteral("second"));
    EXPECT_EQ(reader.count("Card"), 4) << "saves after it opened are read too";

    // The refusal may come from the insert or from the save, so both are in the lambda and either
    // may throw. Afterwards the reader must still count 2 decks, without the refused one.
    EXPECT_EQ(codeOf([&] {
                  reader.insert(makeDeck(schema, QStringLiteral("refused")));
                  reader.save();
              }),
              Code::saveFailed);
    EXPECT_EQ(reader.count("Deck"), 2);
    EXPECT_EQ(container->newContext().count("Deck"), 2);
    saveDeck(a, QStringLiteral("third"));
    EXPECT_EQ(container->newContext().count("Deck"), 3) << "the refused save leaves the store writable";
}

TEST_F(ContextsTest, HeldRecordsAndLookupsShowAnotherContextsSaves)
{
    const Record deck = saveDeck(a, QStringLiteral("old"));
    const Record held = b.record(deck.id());
    const Record heldCard = b.fetch({"Card", {}, {}, {}}).front();
    ASSERT_EQ(held.get<QString>(u"title"), QStringLiteral("old"));
    ASSERT_EQ(heldCard.toOne(u"deck").get<QString>(u"title"), QStringLiteral("old"));

    // A Record is a handle, and copies of it refer to the same row. Copying the const deck gives a
    // handle that can be changed, and a.save() stores what was set through it.
    Record(deck).set(u"title", QStringLiteral("new"));
    a.save();
    EXPECT_EQ(held.get<QString>(u"title"), QStringLiteral("new")) << "a held record";
    EXPECT_EQ(b.record(deck.id()).get<QString>(u"title"), QStringLiteral("new")) << "record(id)";
    EXPECT_EQ(heldCard.toOne(u"deck").get<QString>(u"title"), QStringLiteral("new")) << "to-one navigation";
    EXPECT_EQ(held.toMany(u"cards").back().toOne(u"deck").get<QString>(u"title"), QStringLiteral("new")) << "through a to-many list";

    a.remove(deck);
    a.save();
    EXPECT_FALSE(b.record(deck.id()).isValid());
    // held and heldCard were read before the delete and still exist as objects. They must report
    // the deletion themselves, while a lookup by the same id gives an invalid record.
    EXPECT_TRUE(held.isDeleted());
    EXPECT_TRUE(heldCard.isDeleted()) << "deleted by the cascade";
    EXPECT_FALSE(b.record(heldCard.id()).isValid());
}

TEST_F(ContextsTest, SavesThroughAnotherConnectionShowAfterTheNextRead)
{
    const Record deck = saveDeck(a, QStringLiteral("old"));
    const Record held = b.record(deck.id());
    ASSERT_EQ(held.get<QString>(u"title"), QStringLiteral("old"));
    {
        auto other = ModelContainer::open(StoreLocation::file(path), schema);
        ModelContext o = other->mainContext();
        o.record(deck.id()).set(u"title", QStringLiteral("from elsewhere"));
        o.save();
    }
    // This count is the read that brings b up to date with the file; the held record is looked at
    // afterwards. SavesThroughAnotherContainerShowAtTheNextReadOfAHeldRecord makes the stricter
    // demand, with no such read in between.
    EXPECT_EQ(b.count("Card"), 2);
    EXPECT_EQ(held.get<QString>(u"title"), QStringLiteral("from elsewhere"));
}

// A change stamp holds while nothing is committed anywhere, and moves with a save of the context
// itself, of another context, of another container on the file; inside a unit of work it is unknown.
TEST_F(ContextsTest, AChangeStampHoldsOnlyWhileNothingIsCommitted)
{
    saveDeck(a, QStringLiteral("first"));
    EXPECT_EQ(b.count("Deck"), 1);
    const StoreChangeStamp quiet = b.changeStamp();
    EXPECT_EQ(quiet, b.changeStamp()) << "nothing happened";
    EXPECT_EQ(b.count("Card"), 2);
    EXPECT_EQ(quiet, b.changeStamp()) << "reads change nothing";
    // An unknown stamp is unequal even to another unknown one, so code that compares stamps to
    // skip work falls back to doing it. This is also why the checks below use == on two calls in a
    // row to find out whether a stamp is known.
    EXPECT_FALSE(StoreChangeStamp() == StoreChangeStamp()) << "an unknown stamp equals none";

    // First asserts that two stamps in a row are equal. Without that, an unknown stamp, which
    // equals nothing, would make the check after the change pass for the wrong reason. The ASSERT
    // leaves just this lambda, which is possible because the lambda returns void.
    const auto movesWith = [&](const char *what, const std::function<void()> &change) {
        const StoreChangeStamp before = b.changeStamp();
        ASSERT_EQ(before, b.changeStamp()) << what;
        change();
        EXPECT_FALSE(before == b.changeStamp()) << what;
    };
    movesWith("another context's save", [&] { saveDeck(a, QStringLiteral("second")); });
    movesWith("its own save", [&] { saveDeck(b, QStringLiteral("third")); });
    movesWith("another container's save", [&] {
        auto other = ModelContainer::open(StoreLocation::file(path), schema);
        ModelContext o = other->mainContext();
        saveDeck(o, QStringLiteral("fourth"));
    });

    const StoreChangeStamp before = b.changeStamp();
    b.insert(makeDeck(schema, QStringLiteral("unsaved")));
    EXPECT_FALSE(b.changeStamp() == b.changeStamp()) << "unknown while the context holds unsaved changes";
    b.rollback();
    // The stamp taken before the insert is valid again after the rollback: it follows what has
    // been committed and not what a context has tried.
    EXPECT_EQ(before, b.changeStamp()) << "a rolled-back unit left the store as it was";
}

// Two containers on one file, as a tool beside the application or a second process would open it:
// what one saves, the other's held records, lookups and navigation show at their next read, with no
// fetch or count between. Both directions, a rename and a delete, and a save by a bare connection.
TEST_F(ContextsTest, SavesThroughAnotherContainerShowAtTheNextReadOfAHeldRecord)
{
    const Record deck = saveDeck(a, QStringLiteral("old"));
    auto other = ModelContainer::open(StoreLocation::file(path), schema);
    ModelContext o = other->mainContext();
    const Record held = b.record(deck.id());
    const Record heldCard = b.fetch({"Card", {}, {}, {}}).front();
    const Record heldThere = o.record(deck.id());
    ASSERT_EQ(held.get<QString>(u"title"), QStringLiteral("old"));
    ASSERT_EQ(heldCard.toOne(u"deck").get<QString>(u"title"), QStringLiteral("old"));
    ASSERT_EQ(heldThere.get<QString>(u"title"), QStringLiteral("old"));

    Record(heldThere).set(u"title", QStringLiteral("renamed by the other container"));
    o.save();
    EXPECT_EQ(held.get<QString>(u"title"), QStringLiteral("renamed by the other container")) << "a held record";
    EXPECT_EQ(b.record(deck.id()).get<QString>(u"title"), QStringLiteral("renamed by the other container")) << "record(id)";
    EXPECT_EQ(heldCard.toOne(u"deck").get<QString>(u"title"), QStringLiteral("renamed by the other container"))
        << "to-one navigation";
    EXPECT_EQ(a.record(deck.id()).get<QString>(u"title"), QStringLiteral("renamed by the other container"))
        << "the first container's main context";

    Record(held).set(u"title", QStringLiteral("renamed back"));
    b.save();
    EXPECT_EQ(heldThere.get<QString>(u"title"), QStringLiteral("renamed back")) << "the other way round";

    {
        // A plain SQLite connection knows nothing of contexts or containers, so it can tell
        // neither of them about its commit. b and o can learn of it only from the file, when a
        // held record is next read. The UPDATE has no WHERE because the store holds one deck.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, R"(UPDATE "Deck" SET "title" = 'by hand', "_version" = "_version" + 1)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_EQ(held.get<QString>(u"title"), QStringLiteral("by hand")) << "a save by a bare connection";
    EXPECT_EQ(heldThere.get<QString>(u"title"), QStringLiteral("by hand"));

    o.remove(heldThere);
    o.save();
    EXPECT_TRUE(held.isDeleted());
    EXPECT_FALSE(b.record(deck.id()).isValid());
    EXPECT_TRUE(heldCard.isDeleted()) << "deleted by the cascade";
    EXPECT_FALSE(heldCard.toOne(u"deck").isValid());
}

TEST_F(ContextsTest, AChangeOverAnotherContextsUnseenSaveIsAConflict)
{
    saveDeck(a, QStringLiteral("d"));
    struct Case {
        const char *name;
        bool pendingChange;
    };
    int round = 0;
    // Runs the conflict once as the first change of a unit and once with an inserted deck pending,
    // because a refused change must leave no unit behind in the first case and must keep the
    // existing one in the second.
    for (const Case k : {Case{"first change of the unit", false}, Case{"with other changes pending", true}}) {
        SCOPED_TRACE(k.name);
        // Fetched anew in each round, so A starts from the current row. The numbered front makes
        // B's value new in each round; otherwise round two could pass on what round one left
        // behind.
        Record mine = a.fetch({"Card", {}, {}, {}}).front(); // what A read
        const QString theirFront = QStringLiteral("B's front %1").arg(++round);
        Record theirs = b.record(mine.id());
        theirs.set(u"front", theirFront);
        b.save();

        // Stays an empty record in the first round. isInserted() is false on it, so the check
        // after the save can compare with pendingChange in both rounds.
        Record other;
        if (k.pendingChange) {
            other = makeDeck(schema, QStringLiteral("pending"));
            a.insert(other);
        }
        // The conflict is raised by set() itself, not later by save(). Reading the record
        // afterwards shows B's front, and from then on A counts as having seen it, which is why
        // the same change succeeds at the end of the round.
        EXPECT_EQ(codeOf([&] { mine.set(u"front", QStringLiteral("A's front")); }), Code::conflict);
        EXPECT_EQ(mine.get<QString>(u"front"), theirFront) << "the record shows the saved row";
        EXPECT_EQ(a.hasChanges(), k.pendingChange) << "other changes stay";
        EXPECT_EQ(container->newContext().record(mine.id()).get<QString>(u"front"), theirFront);
        // In the first round there is nothing to save. In the second it commits the pending deck,
        // and A's refused front must not travel with it.
        a.save();
        EXPECT_EQ(other.isInserted(), k.pendingChange);
        EXPECT_EQ(container->newContext().record(mine.id()).get<QString>(u"front"), theirFront) << "B's save is not lost";

        // Having seen the saved row, the change applies.
        mine.set(u"front", QStringLiteral("A's front"));
        a.save();
        EXPECT_EQ(container->newContext().record(mine.id()).get<QString>(u"front"), QStringLiteral("A's front"));
    }
}

TEST_F(ContextsTest, AChangeToAPropertyTheOtherSaveLeftAloneMerges)
{
    saveDeck(a, QStringLiteral("d"));
    Record mine = a.fetch({"Card", {}, {}, {}}).front();
    Record theirs = b.record(mine.id());
    theirs.set(u"ease", 3.5);
    b.save();

    // Conflicts are judged by property and not by row. B's save changed ease, and A changes front,
    // so the change is accepted. The save must then write no old ease back, or the 3.5 checked
    // below would be lost.
    mine.set(u"front", QStringLiteral("A's front")); // B did not change front
    a.save();
    ModelContext fresh = container->newContext();
    const Record stored = fresh.record(mine.id());
    EXPECT_EQ(stored.get<QString>(u"front"), QStringLiteral("A's front"));
    EXPECT_EQ(stored.get<double>(u"ease"), 3.5) << "B's change is kept";
    // A never saw B's ease: changing it is still a conflict.
    EXPECT_EQ(codeOf([&] { mine.set(u"ease", 1.0); }), Code::conflict);
    // The refused change has shown A the stored value, as in the conflict test above.
    EXPECT_EQ(mine.get<double>(u"ease"), 3.5);
}

TEST_F(ContextsTest, ALinkChangeThatFailsChangesNothing)
{
    for (bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "with other changes pending" : "first change of the unit");
        const Record deck = saveDeck(a, QStringLiteral("deck"));
        Record card = deck.toMany(u"cards").front();
        const Record oldState = card.toOne(u"reviewState");
        // Taken from the deck's other card, so that it is a valid review state which is not the
        // one linked to card.
        Record doomedState = deck.toMany(u"cards").back().toOne(u"reviewState");
        ASSERT_TRUE(doomedState.isValid());
        // B deletes a review state and the deck's sibling deck; A still holds them.
        Record otherDeck = saveDeck(a, QStringLiteral("other"));
        b.remove(b.record(doomedState.id()));
        b.remove(b.record(otherDeck.id()));
        b.save();

        Record pendingDeck;
        if (pending) {
            pendingDeck = makeDeck(schema, QStringLiteral("pending"));
            a.insert(pendingDeck);
        }
        // Counted after B's deletes have cascaded to the other deck's cards, leaving the 2 cards
        // of deck. It is 2 in the second round as well, because the end of the first removes deck
        // and its cards.
        const qint64 cardsBefore = container->newContext().count("Card");
        // The new target has to be checked before the old link is given up. Done the other way
        // round, the failure would leave the card with no review state.
        EXPECT_EQ(codeOf([&] { card.setToOne(u"reviewState", doomedState); }), Code::invalidOperation);
        EXPECT_EQ(card.toOne(u"reviewState"), oldState) << "the old link stays";
        Record newCard = makeCard(schema, QStringLiteral("new"));
        // addToMany() would also insert the new card. When the owning deck turns out to be gone,
        // the card must stay out of the unit, or the next save would store it without a deck.
        EXPECT_EQ(codeOf([&] { otherDeck.addToMany(u"cards", newCard); }), Code::invalidOperation);
        EXPECT_FALSE(newCard.isInserted());
        EXPECT_EQ(a.hasChanges(), pending);
        a.save();

        ModelContext fresh = container->newContext();
        EXPECT_EQ(fresh.record(card.id()).toOne(u"reviewState"), oldState);
        EXPECT_EQ(fresh.count("Card"), cardsBefore) << "no card without a deck";
        EXPECT_EQ(fresh.count("Deck", Predicate::equals("title", "pending")), pending ? 1 : 0);
        // Clears what this round saved, so that the next one starts with no decks or cards left
        // over.
        a.remove(deck);
        if (pending)
            a.remove(pendingDeck);
        a.save();
    }
}

TEST_F(ContextsTest, RollbackBringsHeldRecordsBackExactly)
{
    const Record deck = saveDeck(a, QStringLiteral("deck"));
    Record card = deck.toMany(u"cards").front();
    const Record state = card.toOne(u"reviewState");
    card.set(u"front", QStringLiteral("changed"));
    // Set twice on purpose: rollback has to return to the saved "front 0" and not to the value
    // before the last change.
    card.set(u"front", QStringLiteral("changed twice"));
    Record replacement = Record::create(schema, u"ReviewState");
    replacement.set(u"repetitions", 9);
    card.setToOne(u"reviewState", replacement);
    a.remove(Record(deck).toMany(u"cards").back());
    a.rollback();
    EXPECT_EQ(card.get<QString>(u"front"), QStringLiteral("front 0"));
    EXPECT_EQ(card.toOne(u"reviewState"), state);
    EXPECT_FALSE(replacement.isInserted());
    // Nothing was saved in between: a change after the rollback is no conflict.
    card.set(u"front", QStringLiteral("after rollback"));
    a.save();
    EXPECT_EQ(b.record(card.id()).get<QString>(u"front"), QStringLiteral("after rollback"));
}

// ---------------------------------------------------------------------------------------------
// Predicates and values.

std::shared_ptr<const Schema> itemSchema()
{
    using namespace properties;
    // A static, so each call answers the same object, and the container and the test records share
    // one Schema. key is required and unique. score and limit are both optional reals, but limit
    // alone accepts infinities, which gives the number test one property of each kind.
    static const auto schema = Schema::make({1, 0, 0}, {{"Item", {
        text("key").unique(),
        text("label").optional(),
        int64("n").optional(),
        real("score").optional(),
        real("limit").optional().allowingInfinity(),
    }}});
    return schema;
}

class ValuesTest : public ::testing::Test {
protected:
    // Each test gets its own fixture and with it an empty in-memory store, so no file is needed
    // and rows do not carry over from one test to another.
    std::shared_ptr<ModelContainer> container = ModelContainer::open(StoreLocation::inMemory(), itemSchema());
    ModelContext context = container->mainContext();

    // Inserts without saving. Queries on context see the row at once, but a test that reads
    // through another context has to call context.save() first. label and n default to null.
    Record item(const QString &key, Value label = {}, Value n = {})
    {
        Record r = Record::create(itemSchema(), u"Item");
        r.set(u"key", key);
        r.set(u"label", std::move(label));
        r.set(u"n", std::move(n));
        context.insert(r);
        return r;
    }
    // Answers the keys in the order the fetch gives them, and with no sort key the expected list
    // in the negation test follows the order of insertion. The dereference is sound because key is
    // a required property.
    std::vector<QString> keys(const Predicate &p)
    {
        std::vector<QString> out;
        for (const auto &r : context.fetch({"Item", p, {}, {}}))
            out.push_back(*r.get<QString>(u"key"));
        return out;
    }
};

// In SQL a comparison with NULL is neither true nor false, and NOT leaves it so: a plain NOT
// ("label" = 'a') would drop the row "absent". Here each row has to match either the predicate or
// its negation.
TEST_F(ValuesTest, ANegationMatchesEveryRowThePredicateDoesNot)
{
    item("a", "a", 1);
    item("b", "b", 2);
    item("absent");
    item("empty", "", 3);
    EXPECT_EQ(keys(!Predicate::equals("label", "a")), (std::vector<QString>{"b", "absent", "empty"}));

    const Predicate cases[] = {
        Predicate::equals("label", "a"),
        Predicate::equals("label", Value()),
        Predicate::in("label", {"a", ""}),
        Predicate::between("n", 1, 2),
        Predicate::atLeast("n", 2),
        Predicate::atMost("label", "b"),
        Predicate::equals("label", "a") && Predicate::atLeast("n", 1),
        Predicate::equals("label", "b") || Predicate::atLeast("n", 3),
        !Predicate::atLeast("n", 2),
        Predicate::isNotNull("n"),
    };
    const qint64 rows = context.count("Item");
    // For atLeast("n", 2) the rows with n of 2 and 3 match, and the negation takes the row with 1
    // and the one with no n: 2 + 2 = 4 rows. Double negation must give the first count again, and
    // fetch must agree with count.
    for (const auto &p : cases) {
        SCOPED_TRACE(keys(p).size());
        EXPECT_EQ(context.count("Item", p) + context.count("Item", !p), rows);
        EXPECT_EQ(context.count("Item", !!p), context.count("Item", p));
        EXPECT_EQ(std::int64_t(keys(!p).size()), context.count("Item", !p));
    }
}

TEST_F(ValuesTest, TextIsStoredExactlyAndUnpairedSurrogatesAreRefused)
{
    // U+FEFF is the byte order mark, which text decoders tend to strip from the front of a string.
    // U+FFFE is the same mark with its bytes swapped, which can make a UTF-16 reader reverse the
    // text. Both have to come back as ordinary characters.
    const QString withBom = QStringLiteral("\uFEFFHello");
    const QString swapped = QStringLiteral("\uFFFEab");
    const QString astral = QString::fromUtf8("\xF0\x9F\x99\x82 \xF0\x9D\x84\x9E"); // 🙂 𝄞
    item("Hello");
    item(withBom, swapped);
    item(astral, QStringLiteral("\uFEFF"));
    // key is unique, so this save would fail if the leading U+FEFF were dropped: withBom would
    // then be a second "Hello". The checks read through another context, and so see what was
    // stored and not the records still held by the first.
    context.save();
    ModelContext other = container->newContext();
    EXPECT_EQ(other.count("Item"), 3) << "a leading U+FEFF makes a different key";
    const auto hello = other.fetch({"Item", Predicate::equals("key", "Hello"), {}, {}});
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello.front().get<QString>(u"key"), QStringLiteral("Hello"));
    const auto bom = other.fetch({"Item", Predicate::equals("key", withBom), {}, {}});
    ASSERT_EQ(bom.size(), 1u);
    EXPECT_EQ(bom.front().get<QString>(u"key"), withBom);
    EXPECT_EQ(bom.front().get<QString>(u"label"), swapped);
    const auto star = other.fetch({"Item", Predicate::equals("key", astral), {}, {}});
    ASSERT_EQ(star.size(), 1u);
    EXPECT_EQ(star.front().get<QString>(u"label"), QStringLiteral("\uFEFF"));

    // 0xD83D and 0xDE42 are the two halves of the first character in astral. They appear here as a
    // high half alone, a low half before a letter, a high half at the end, and both in the wrong
    // order. None of these has a valid UTF-8 form.
    const QString unpaired[] = {
        QString(QChar(0xD83D)),
        QString(QChar(0xDE42)) + QStringLiteral("x"),
        QStringLiteral("x") + QChar(0xD83D),
        QString(QChar(0xDE42)) + QChar(0xD83D),
    };
    Record r = hello.front();
    Record fresh = Record::create(itemSchema(), u"Item");
    // Tries each text by the three ways a value gets in: a change to a stored record, a property
    // of a record not yet inserted, and the operand of a predicate.
    for (const auto &text : unpaired) {
        EXPECT_EQ(codeOf([&] { r.set(u"label", text); }), Code::invalidText);
        EXPECT_EQ(codeOf([&] { fresh.set(u"key", text); }), Code::invalidText);
        EXPECT_EQ(codeOf([&] { (void)other.count("Item", Predicate::equals("key", text)); }), Code::invalidText);
    }
    // A refused set() must leave the old value, which was null, and must not open a unit of work
    // in the record's context.
    EXPECT_TRUE(r.value(u"label").isNull());
    EXPECT_FALSE(other.hasChanges());
}

TEST_F(ValuesTest, NaNIsRefusedAndInfinitiesOnlyWhereAllowed)
{
    Record r = item("r");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // SQLite stores a bound NaN as NULL, so one that slipped through would read back as an absent
    // value. For that reason it is refused even where infinities are allowed, and in predicates
    // too.
    EXPECT_EQ(codeOf([&] { r.set(u"score", nan); }), Code::invalidNumber);
    EXPECT_EQ(codeOf([&] { r.set(u"score", inf); }), Code::invalidNumber);
    EXPECT_EQ(codeOf([&] { r.set(u"limit", nan); }), Code::invalidNumber);
    EXPECT_EQ(codeOf([&] { (void)context.count("Item", Predicate::equals("score", nan)); }), Code::invalidNumber);
    r.set(u"score", 1.5);
    r.set(u"limit", -inf);
    context.save();
    const Record back = container->newContext().fetch({"Item", {}, {}, {}}).front();
    EXPECT_EQ(back.get<double>(u"score"), 1.5);
    EXPECT_EQ(back.get<double>(u"limit"), -inf);
    using namespace properties;
    // The same rules hold when a schema is made: a default must be a value the property could
    // store, and allowingInfinity() has a meaning for real properties only.
    EXPECT_EQ(codeOf([] { (void)Schema::make({1, 0, 0}, {{"A", {real("x").defaultsTo(std::nan(""))}}}); }), Code::invalidSchema);
    EXPECT_EQ(codeOf([] { (void)Schema::make({1, 0, 0}, {{"A", {text("x").allowingInfinity()}}}); }), Code::invalidSchema);
}

TEST_F(ValuesTest, TheLocalizedSortIsTheCollatorsOrder)
{
    // Chosen to separate the collator's order from a comparison of bytes or code points: case,
    // accents, numbers within text, punctuation, control characters, ligature-like letters and
    // several scripts. Some entries tie under the settings below, which tests how ties are
    // ordered.
    const QStringList texts = {
        "item 10", "Item 2", "item 1", "apple", "Banana", "", "éclair", "Eclair", "eclair", "zebra", "Zebra 3", "zebra 20",
        "a-b", "ab", "a b", "ä", "Ö", "o", "2", "10", "x\u0001", "\u0001", "ß", "ss", "Straße", "strasse", "中文", "Ω",
        "item 007", "item 7", "résumé", "resume", "Résumé",
    };
    for (qsizetype i = 0; i < texts.size(); ++i)
        item(QStringLiteral("k%1").arg(i), texts[i]);
    // The C locale has no language rules to sort by, so US English stands in for it. The locale
    // and the two collator settings must match what localizedStandard uses, or the lists differ
    // without the sort being at fault.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        QStringList expected = texts;
        // Stable in both directions, so entries that compare equal keep their order of insertion
        // even when descending: "Eclair" stays ahead of "eclair" both times. Reversing the
        // ascending list would swap such ties and not match.
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &x, const QString &y) {
            return ascending ? collator.compare(x, y) < 0 : collator.compare(x, y) > 0;
        });
        QStringList got;
        for (const auto &r : context.fetch({"Item", {}, {{"label", ascending, SortKey::Comparison::localizedStandard}}, {}}))
            got << *r.get<QString>(u"label");
        EXPECT_EQ(got, expected);
    }
}

} // namespace
