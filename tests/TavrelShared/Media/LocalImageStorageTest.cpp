/*
 * Runs LocalImageStorage against real folders inside a temporary directory and checks the outcome
 * both through its own calls and by reading the folders directly. Each test starts with a fresh
 * root holding a media folder made by the storage, while the earlier-image folder stays absent
 * until a test makes it. The helpers place and read raw bytes without passing through the storage,
 * so a file can be planted before a call and inspected after it. A further path outside both
 * folders shows whether a hostile name or a link lets a call reach beyond them.
 */
#include "Media/LocalImageStorage.h"

#include "Foundation/Uuid.h"
#include "Media/MediaImageFormat.h"

#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavrel {
namespace {

using namespace mediatest;

// A file that cannot be opened reads as empty bytes, just like an empty file. The comparisons made
// with it all expect non-empty bytes, so a missing file still fails them.
QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A fatal assertion leaves only this helper: the calling test records the failure and runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

ImageStorageError imageStorageErrorOf(const std::function<void()> &operation)
{
    return errorThrownBy(operation, ImageStorageError::emptyData());
}

class LocalImageStorageTest : public ::testing::Test {
protected:
    // Members are built in this order: the paths need root, and storage needs the paths.
    // Destruction runs backwards, so storage is gone before the directory is removed.
    QTemporaryDir root;
    QString media = root.filePath("Library/Media");
    QString legacy = root.filePath("CardImages");
    QString outside = root.filePath("outside.img");
    LocalImageStorage storage{media, legacy};

    // Hidden and system entries count too, so a leftover dot file or a dangling link would change
    // the number.
    [[nodiscard]] QStringList mediaFiles() const { return QDir(media).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

TEST_F(LocalImageStorageTest, SavesUnderUpperCaseIdentifiers)
{
    EXPECT_TRUE(QDir(media).exists());
    const QString name = storage.saveImage(QByteArray("abc"));
    EXPECT_TRUE(isCanonicalUuidText(name));
    EXPECT_EQ(name, name.toUpper());
    EXPECT_EQ(readFileBytes(media + "/" + name + ".img"), "abc");
    EXPECT_EQ(storage.loadImage(name.toLower()), "abc");

    const QUuid id = QUuid::createUuid();
    storage.saveImage(QByteArray("lower"), uuidLowerText(id));
    // One image, one file name: a lower-case name is filed under the upper-case one.
    EXPECT_EQ(readFileBytes(media + "/" + uuidUpperText(id) + ".img"), "lower");
    EXPECT_EQ(mediaFiles().size(), 2);

    EXPECT_EQ(imageStorageErrorOf([&] { (void)storage.saveImage(QByteArray()); }), ImageStorageError::emptyData());
    EXPECT_EQ(mediaFiles().size(), 2);
    storage.deleteImage(name);
    // The second delete finds no file and must pass quietly; the count drops from 2 to 1 just
    // once.
    storage.deleteImage(name);
    EXPECT_EQ(mediaFiles().size(), 1);
}

TEST_F(LocalImageStorageTest, NewImagesAreNormalisedAndNamedOnesKeptAsGiven)
{
    // The same 1601 by 10 PNG goes in twice: without a name it comes back as JPEG, with a name it
    // comes back byte for byte.
    const QByteArray wide = decodablePng(1601, 10);
    const QString name = storage.saveImage(wide);
    EXPECT_EQ(mediaImageFormat::detect(storage.loadImage(name)), MediaImageFormat::jpeg);
    const QString named = uuidUpperText(QUuid::createUuid());
    storage.saveImage(wide, named);
    EXPECT_EQ(storage.loadImage(named), wide);
}

TEST_F(LocalImageStorageTest, NamesThatAreNotIdentifiersNeverBecomePaths)
{
    const QString id = uuidUpperText(QUuid::createUuid());
    writeFileBytes(outside, "keep");
    // Some entries come close to a real name. Cutting to 35 characters and adding a slash gives
    // the usual 36, and a C path would end at the embedded null, hiding what follows it. The
    // absolute entry plus ".img" is exactly the outside file.
    const QString names[] = {
        "../outside",
        "../../etc/passwd",
        root.filePath("outside"),
        "{" + id + "}",
        id + QChar(u'\0'),
        id + QChar(u'\0') + "/../x",
        " " + id,
        id + ".img",
        id.left(35) + "/",
        "",
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(imageStorageErrorOf([&] { storage.saveImage("x", name); }), ImageStorageError::notFound(name));
        EXPECT_EQ(imageStorageErrorOf([&] { (void)storage.loadImage(name); }), ImageStorageError::notFound(name));
        EXPECT_NO_THROW(storage.deleteImage(name)); // touches no file, so a cleanup loop goes on
    }
    EXPECT_TRUE(mediaFiles().isEmpty());
    EXPECT_EQ(readFileBytes(outside), "keep");
    // CardImages is missing from this list, so none of the calls created the earlier folder
    // either.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Library", "outside.img"}));
}

TEST_F(LocalImageStorageTest, SymlinksAreNeverFollowed)
{
    writeFileBytes(outside, "secret");
    const QString id = uuidUpperText(QUuid::createUuid());
    const QString linked = media + "/" + id + ".img";
    ASSERT_TRUE(QFile::link(outside, linked));
    // The link target exists and is readable, so a load that followed the link would return
    // "secret" instead of failing.
    EXPECT_EQ(imageStorageErrorOf([&] { (void)storage.loadImage(id); }), ImageStorageError::notFound(id));
    EXPECT_FALSE(storage.imageExists(id));
    // Saving replaces the link itself; the file it pointed to stays.
    storage.saveImage("new", id);
    EXPECT_EQ(readFileBytes(outside), "secret");
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(storage.loadImage(id), "new");
}

TEST_F(LocalImageStorageTest, TakesOverEarlierImagesOnDemandWithoutChangingThem)
{
    ASSERT_TRUE(QDir().mkpath(legacy));
    const QString id = uuidUpperText(QUuid::createUuid());
    writeFileBytes(legacy + "/" + id + ".img", "earlier");
    EXPECT_EQ(storage.loadImage(id), "earlier");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(media + "/" + id + ".img").constData(), &info), 0);
    // One name is in the media folder and one in the earlier folder; a copy would show a count of
    // 1.
    EXPECT_EQ(info.st_nlink, 2u); // a hard link
    EXPECT_EQ(readFileBytes(legacy + "/" + id + ".img"), "earlier");
}

TEST_F(LocalImageStorageTest, AdoptsOnlyRegularImageFilesItLacks)
{
    EXPECT_EQ(storage.adoptLegacyImages(), 0); // no earlier folder
    ASSERT_TRUE(QDir().mkpath(legacy));
    const QUuid lowerNamed = QUuid::createUuid();
    const QString existing = uuidUpperText(QUuid::createUuid());
    const QString linkedName = uuidUpperText(QUuid::createUuid());
    writeFileBytes(legacy + "/" + uuidLowerText(lowerNamed) + ".img", "lower");
    writeFileBytes(legacy + "/" + existing + ".img", "earlier");
    writeFileBytes(media + "/" + existing + ".img", "current");
    writeFileBytes(legacy + "/" + uuidUpperText(QUuid::createUuid()) + ".png", "other extension");
    writeFileBytes(legacy + "/notes.img", "not an identifier");
    writeFileBytes(legacy + "/{" + uuidUpperText(QUuid::createUuid()) + "}.img", "braced");
    writeFileBytes(outside, "secret");
    ASSERT_TRUE(QFile::link(outside, legacy + "/" + linkedName + ".img"));

    // Six entries lie in the earlier folder. Only the lower-case one counts: the others are
    // already present, have another extension, are no plain identifier, or are a link.
    EXPECT_EQ(storage.adoptLegacyImages(), 1);
    EXPECT_EQ(readFileBytes(media + "/" + uuidUpperText(lowerNamed) + ".img"), "lower");
    EXPECT_EQ(readFileBytes(media + "/" + existing + ".img"), "current");
    EXPECT_FALSE(QFileInfo::exists(media + "/" + linkedName + ".img"));
    EXPECT_EQ(mediaFiles().size(), 2);
    // A second run finds the image already in place, so repeating the takeover adds nothing.
    EXPECT_EQ(storage.adoptLegacyImages(), 0);
}

TEST_F(LocalImageStorageTest, AFolderThatCannotBeMadeFailsConstruction)
{
    // A regular file stands where the parent folder should be, so creation fails whatever rights
    // the user has.
    writeFileBytes(root.filePath("file"), "x");
    EXPECT_THROW(LocalImageStorage(root.filePath("file/Media")), ImageFileError);
}

} // namespace
} // namespace tavrel
