/*
 * Checks the contract of image storage through its in-memory implementation: saving hands out an
 * identifier, and loading, replacing, deleting and existence checks all work by that identifier. A
 * recording subclass sits beneath the public calls to show which identifiers get through to the
 * fetch and remove steps, and a small helper turns a thrown storage error into a value that can be
 * compared.
 */
#include "CardContent/ImageStorage.h"

#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrel;

namespace {

// Records every identifier that reaches the implementation.
class RecordingImageStorage : public InMemoryImageStorage {
public:
    // Filled by fetches and removals but not by saves, so a refused save is judged by its error
    // alone.
    QStringList seen;

protected:
    std::optional<QByteArray> fetchImage(const QString &identifier) override
    {
        // Recorded before forwarding, so a fetch that finds nothing still leaves its trace.
        seen.push_back(identifier);
        return InMemoryImageStorage::fetchImage(identifier);
    }
    void removeImage(const QString &identifier) override
    {
        seen.push_back(identifier);
        InMemoryImageStorage::removeImage(identifier);
    }
};

// Catches just ImageStorageError; an exception of another type escapes to the test framework and
// fails the test there.
ImageStorageError errorOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const ImageStorageError &error) {
        return error;
    }
    // This is what fails the test when nothing was thrown. The value returned after it could equal
    // the expected error, as it does in RefusesEmptyData.
    ADD_FAILURE() << "no error";
    return ImageStorageError::emptyData();
}

} // namespace

TEST(ImageStorage, SavesLoadsAndDeletes)
{
    InMemoryImageStorage storage;
    const QString id = storage.saveImage("png");
    EXPECT_TRUE(isCanonicalUuidText(id));
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(storage.loadImage(id), "png");
    // Identifiers are handed out in upper case but match in either case, so the save below under
    // the lower-case form replaces the same image.
    EXPECT_EQ(storage.loadImage(id.toLower()), "png");
    EXPECT_TRUE(storage.imageExists(id));
    storage.saveImage("new", id.toLower());
    EXPECT_EQ(storage.loadImage(id), "new");
    storage.deleteImage(id);
    EXPECT_FALSE(storage.imageExists(id));
    // Deleting an image that is already gone is not an error, whereas loading it is.
    EXPECT_NO_THROW(storage.deleteImage(id));
    EXPECT_EQ(errorOf([&] { (void)storage.loadImage(id); }), ImageStorageError::notFound(id));
}

TEST(ImageStorage, RefusesEmptyData)
{
    InMemoryImageStorage storage;
    EXPECT_EQ(errorOf([&] { (void)storage.saveImage(QByteArray()); }), ImageStorageError::emptyData());
    // The identifier is valid here, so the empty data is the one reason left to refuse.
    EXPECT_EQ(errorOf([&] { storage.saveImage(QByteArray(), uuidUpperText(QUuid::createUuid())); }), ImageStorageError::emptyData());
}

TEST(ImageStorage, EveryOperationRefusesNamesThatAreNotIdentifiersAndDeletingOneDoesNothing)
{
    RecordingImageStorage storage;
    // Several names are near misses: the braced form is one QUuid reads, and others add a path, a
    // leading space or drop the hyphens. Just the canonical 36-character text may pass.
    for (const QString name : {"photo.png", "../../etc/passwd", "", "{0F0E0D0C-0B0A-4908-8706-050403020100}",
                               "0F0E0D0C-0B0A-4908-8706-050403020100/..", " 0F0E0D0C-0B0A-4908-8706-050403020100",
                               "0F0E0D0C0B0A49088706050403020100"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(errorOf([&] { storage.saveImage("x", name); }), ImageStorageError::notFound(name));
        EXPECT_EQ(errorOf([&] { (void)storage.loadImage(name); }), ImageStorageError::notFound(name));
        EXPECT_NO_THROW(storage.deleteImage(name));
        EXPECT_FALSE(storage.imageExists(name));
    }
    EXPECT_TRUE(storage.seen.isEmpty());
    // Errors must compare by name as well as kind, or the comparisons in the loop would accept an
    // error about a different name.
    EXPECT_NE(ImageStorageError::notFound("a"), ImageStorageError::notFound("b"));
}
