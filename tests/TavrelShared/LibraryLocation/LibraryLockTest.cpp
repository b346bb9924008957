/*
 * Exercises the lock file and the per-process marker files that keep running copies of the library
 * apart, in a fresh temporary folder for each test. The lock tests take the lock once, try it
 * again through a second open, and compare the outcome, the reported holder and the bytes on disk.
 * The marker test follows one marker from its creation through its release to the probe that comes
 * after. A lock ends when the object holding it is destroyed, so block ends and the reassignment
 * of a variable are steps of the tests.
 */
#include "LibraryFileTestSupport.h"
#include "LibraryLocation/LibraryLock.h"
#include "LibraryLocation/LibraryOpenFailure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tavrel {
namespace {

class LibraryLockTest : public ::testing::Test {
protected:
    // Must stay above lockPath, whose initializer asks it for the path.
    QTemporaryDir dir;
    QString lockPath = dir.filePath(QStringLiteral(".library.lock"));
    LibraryLockHolder first{111, QStringLiteral("app.tavrel.desktop"), QStringLiteral("Tavrel"), QStringLiteral("2.3 (118)")};
    // No identifier and an empty last field, so the takeover also covers a sparse record.
    LibraryLockHolder second{222, std::nullopt, QStringLiteral("T"), QString()};
};

TEST_F(LibraryLockTest, TakenLockWritesOnlyItsHolderAndKeepsOthersOut)
{
    auto outcome = LibraryLock::acquire(lockPath, first);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LibraryLock>>(outcome));
    EXPECT_EQ(libraryTestFileBytes(lockPath), encodeLibraryLockHolder(first));

    // flock belongs to the open file, so a second open in this process plays the other copy.
    auto other = LibraryLock::acquire(lockPath, second);
    ASSERT_TRUE(std::holds_alternative<LibraryLock::HeldElsewhere>(other));
    EXPECT_EQ(std::get<LibraryLock::HeldElsewhere>(other).holder, first);
    // The refused attempt must not have put its own record over the holder's.
    EXPECT_EQ(libraryTestFileBytes(lockPath), encodeLibraryLockHolder(first));

    // The holder ends: the lock is taken over and the longer old record leaves no tail.
    outcome = LibraryLock::HeldElsewhere{};
    // The assignment above destroyed the unique_ptr in outcome and with it the lock.
    auto takeover = LibraryLock::acquire(lockPath, second);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LibraryLock>>(takeover));
    EXPECT_EQ(libraryTestFileBytes(lockPath), encodeLibraryLockHolder(second));
}

TEST_F(LibraryLockTest, UnreadableRecordOfAHeldLockNamesNobody)
{
    // In turn: an empty file, bytes that are not JSON, JSON cut off after a key, and whole JSON
    // that names no process.
    for (const QByteArray &content : {QByteArray(), QByteArray("garbage \x01\xff"), QByteArray(R"({"processIdentifier":)"),
                                      QByteArray(R"({"appName":"Tavrel"})")}) {
        SCOPED_TRACE(content.toStdString());
        auto held = LibraryLock::acquire(lockPath, first);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LibraryLock>>(held));
        // Rewrites the file in place, so it stays the one held has locked; a new file put at this
        // path would be unlocked.
        writeLibraryTestFile(lockPath, content);
        auto other = LibraryLock::acquire(lockPath, second);
        ASSERT_TRUE(std::holds_alternative<LibraryLock::HeldElsewhere>(other));
        EXPECT_FALSE(std::get<LibraryLock::HeldElsewhere>(other).holder.has_value());
    }
}

TEST_F(LibraryLockTest, LockFileThatCannotBeOpenedIsAnError)
{
    try {
        (void)LibraryLock::acquire(dir.filePath(QStringLiteral("missing/.library.lock")), first);
        FAIL() << "no error";
    } catch (const LibraryFileError &error) {
        // The folder "missing" does not exist, and acquire does not create it.
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

TEST_F(LibraryLockTest, MarkersTellLiveProcessesFromStaleFiles)
{
    const QString instances = dir.filePath(QStringLiteral(".instances"));
    const auto pid = std::int32_t(::getpid());
    {
        LibraryInstanceMarker marker(instances, pid);
        EXPECT_TRUE(QFile::exists(instances + QStringLiteral("/%1.lock").arg(pid)));
        // The pid is this live process here and after the release below, so the two answers differ
        // by the marker's lock and not by the process.
        EXPECT_TRUE(LibraryInstanceMarker::isProcessRunning(pid, instances));
        EXPECT_TRUE(QFile::exists(instances + QStringLiteral("/%1.lock").arg(pid)));
        // A second marker for the same process cannot lock the file.
        EXPECT_THROW(LibraryInstanceMarker(instances, pid), LibraryFileError);
    }
    // Released: the file is stale, so the probe deletes it.
    EXPECT_FALSE(LibraryInstanceMarker::isProcessRunning(pid, instances));
    EXPECT_FALSE(QFile::exists(instances + QStringLiteral("/%1.lock").arg(pid)));
    // A missing marker is not created by the probe.
    EXPECT_FALSE(LibraryInstanceMarker::isProcessRunning(4242, instances));
    EXPECT_FALSE(QFile::exists(instances + QStringLiteral("/4242.lock")));
}

} // namespace
} // namespace tavrel
