#include "ObjectStore/StoreWriteBehind.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tavrel::store {
namespace {

using namespace std::chrono_literals;

// Passes go on while a writer keeps writing the file through a descriptor of its own, and what it
// wrote, before and during them, reads back as written.
TEST(StoreWriteBehind, PassesGoOnBesideAWriterAndLeaveItsBytesAsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.store.upgrading"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray written(1 << 20, 'a');
    ASSERT_EQ(file.write(written), written.size());
    ASSERT_TRUE(file.flush());
    {
        const StoreWriteBehind writeBehind(path, 1ms);
        for (char fill = 'b'; fill <= 'h'; ++fill) {
            const QByteArray more(1 << 19, fill);
            ASSERT_EQ(file.write(more), more.size());
            ASSERT_TRUE(file.flush());
            written += more;
        }
        // A bound, not a timing: a pass every millisecond comes well within it.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (writeBehind.passes() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
#ifdef __linux__
        EXPECT_GE(writeBehind.passes(), 3);
#endif
        // Overwritten in place while passes go on.
        ASSERT_TRUE(file.seek(100));
        ASSERT_EQ(file.write("zz", 2), 2);
        written.replace(100, 2, "zz");
        ASSERT_TRUE(file.flush());
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
}

// Its end does not wait for the next pass, however far off: the upgrade that owns it moves on to
// its sync at once. A file that is not there is neither made nor waited on.
TEST(StoreWriteBehind, EndsAtOnceAndMakesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.store.upgrading"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("store"), 5);
    }
    {
        // Were the end to wait for the pass, this test would not end.
        const StoreWriteBehind writeBehind(path, std::chrono::hours(24));
        EXPECT_EQ(writeBehind.passes(), 0);
    }
    const QString missing = dir.filePath(QStringLiteral("gone.store.upgrading"));
    {
        const StoreWriteBehind writeBehind(missing, 1ms);
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(writeBehind.passes(), 0);
    }
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
} // namespace tavrel::store
