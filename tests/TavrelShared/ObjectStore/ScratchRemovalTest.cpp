#include "ObjectStore/ScratchRemoval.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrel::store {
namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A removed file's name goes at once, so a file made under it right away (the next fill's) is a new
// one that the removal's end leaves alone; a missing file, or one removed twice, is nothing to do.
TEST(ScratchRemoval, ANameGoesAtOnceAndANewFileUnderItStays)
{
    QTemporaryDir dir;
    const QString scratch = dir.filePath(QStringLiteral("copy.store-fill"));
    const QString other = dir.filePath(QStringLiteral("copy.store-migrated"));
    {
        ScratchRemoval removal;
        removal.remove(dir.filePath(QStringLiteral("never-made")));
        writeFile(scratch, QByteArray(1 << 20, 'a'));
        writeFile(other, QByteArray(100, 'b'));
        removal.remove(scratch);
        removal.remove(other);
        EXPECT_FALSE(QFile::exists(scratch));
        EXPECT_FALSE(QFile::exists(other));
        writeFile(scratch, QByteArrayLiteral("the next fill"));
        removal.remove(other);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("copy.store-fill")});
    QFile kept(scratch);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArrayLiteral("the next fill"));
}

} // namespace
} // namespace tavrel::store
