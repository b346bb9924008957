// A writer killed with SIGKILL at random points during repeated saves never leaves a torn
// save behind. The test binary re-runs itself as the writer (ObjectStoreCrashChild, which
// skips unless the parent sets its environment).
#include "ObjectStore/ModelContainer.h"
#include "TestSchema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrel::store;
using tavrel::store::testing::librarySchema;

namespace {

// The parent sets both variables between fork and exec, so an ordinary run of the whole binary
// skips the endless writer.
constexpr const char *pathVariable = "TAVREL_OBJECTSTORE_CRASH_STORE";
constexpr const char *readyVariable = "TAVREL_OBJECTSTORE_CRASH_READY_FD";
constexpr int decksPerSave = 20;
// Saving batch N deletes batch N - 5, which leaves N - 4 to N: after batch 7, batches 3 to 7 with
// 20 decks each.
constexpr int keptBatches = 5;

Record batchDeck(const std::shared_ptr<const Schema> &schema, std::int64_t batch)
{
    Record r = Record::create(schema, u"Deck");
    r.set(u"id", QUuid::createUuid());
    r.set(u"title", QStringLiteral("batch %1").arg(batch));
    r.set(u"order", batch);
    return r;
}

// Each save: one more batch of decks, the oldest kept batch deleted, and the folder's
// `order` set to the batch number, all in one transaction.
TEST(ObjectStoreCrashChild, WriteUntilKilled)
{
    const char *path = std::getenv(pathVariable);
    const char *readyFd = std::getenv(readyVariable);
    if (!path || !readyFd)
        GTEST_SKIP() << "runs only as the writer of ObjectStoreCrash";
    auto schema = librarySchema();
    auto container = ModelContainer::open(StoreLocation::file(QString::fromUtf8(path)), schema);
    ModelContext context = container->mainContext();
    auto folders = context.fetch({"Folder", {}, {}, {}});
    Record counter;
    // Only a fresh store gets here. Later writers reuse the same file and find the folder their
    // killed predecessor left.
    if (folders.empty()) {
        counter = Record::create(schema, u"Folder");
        counter.set(u"id", QUuid::createUuid());
        counter.set(u"order", 0);
        counter.set(u"name", QStringLiteral("counter"));
        context.insert(counter);
        context.save();
    } else {
        counter = folders.front();
    }
    bool signalled = false;
    // Numbering resumes after the last committed batch, so the counter keeps rising across
    // writers. Batches start at 1 because the folder is created with 0.
    for (std::int64_t batch = *counter.get<std::int64_t>(u"order") + 1;; ++batch) {
        for (int i = 0; i < decksPerSave; ++i)
            context.insert(batchDeck(schema, batch));
        for (const auto &old : context.fetch({"Deck", Predicate::equals("order", batch - keptBatches), {}, {}}))
            context.remove(old);
        // Sharing the save with the deck changes is what lets the parent work out from this number
        // alone which decks must exist.
        counter.set(u"order", batch);
        context.save();
        // The byte goes out once, after a full batch is committed. The parent closes its read end
        // after one byte, so a second write would raise SIGPIPE.
        if (!signalled) {
            const char byte = 1;
            (void)!write(std::atoi(readyFd), &byte, 1);
            signalled = true;
        }
    }
}

TEST(ObjectStoreCrash, AKilledWriterNeverLeavesAHalfWrittenSave)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("crash.store").toUtf8();
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delayMicroseconds(0, 12000);
    const int iterations = 200;
    std::int64_t lastCounter = 0;
    int progressed = 0;

    for (int i = 0; i < iterations; ++i) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            setenv(pathVariable, path.constData(), 1);
            // The descriptor from pipe() stays open across exec, so its number is enough for the
            // child.
            setenv(readyVariable, std::to_string(ready[1]).c_str(), 1);
            const char *args[] = {"tavrel_shared_tests", "--gtest_filter=ObjectStoreCrashChild.WriteUntilKilled", nullptr};
            execv("/proc/self/exe", const_cast<char *const *>(args));
            // Reached only when execv fails; it keeps the forked copy from carrying on with the
            // parent's loop.
            _exit(127);
        }
        // With this write end left open, the read below would block forever if the child died
        // early. Closed, the read returns 0 and `started` is false.
        close(ready[1]);
        char byte = 0;
        const bool started = read(ready[0], &byte, 1) == 1; // after the child's first save
        close(ready[0]);
        usleep(useconds_t(delayMicroseconds(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Reaping before any assertion ensures the writer is gone when the store is opened.
        waitpid(child, &status, 0);
        ASSERT_TRUE(started) << "the writer died before its first save, status " << status;

        // Every save is there completely or not at all.
        auto schema = librarySchema();
        auto container = ModelContainer::open(StoreLocation::file(QString::fromUtf8(path)), schema);
        ModelContext context = container->mainContext();
        const auto folders = context.fetch({"Folder", {}, {}, {}});
        ASSERT_EQ(folders.size(), 1u);
        const std::int64_t counter = *folders.front().get<std::int64_t>(u"order");
        // An equal counter passes but is not counted as progress; the check after the loop needs
        // more than 100 of 200 iterations to advance.
        ASSERT_GE(counter, lastCounter) << "a committed save was lost";
        progressed += counter > lastCounter;
        lastCounter = counter;
        ASSERT_EQ(context.count("Deck", Predicate::atLeast("order", counter + 1)), 0) << "iteration " << i;
        // Counter 7 gives 3, so batches 3 to 7 must be full and nothing may lie below 3 or above
        // 7. Counter 3 would give -1, which is raised to 1.
        const std::int64_t firstKept = std::max<std::int64_t>(1, counter - keptBatches + 1);
        ASSERT_EQ(context.count("Deck", Predicate::atMost("order", firstKept - 1)), 0) << "iteration " << i;
        for (std::int64_t b = firstKept; b <= counter; ++b)
            ASSERT_EQ(context.count("Deck", Predicate::equals("order", b)), decksPerSave) << "batch " << b << ", iteration " << i;
    }
    EXPECT_GT(progressed, iterations / 2);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // SQLite reports a sound database as a single "ok" row. The text belongs to the statement, so
    // it is compared before finalizing.
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

} // namespace
