/*
 * Holds the parts of the media store that need no storage of their own: importing from a file
 * path, and the default batch forms. All of them end in the virtual single-item operations, and
 * the batch forms catch only the failures that concern one item.
 */
#include "Media/MediaStore.h"

#include "Media/MediaStoreError.h"

#include <QFile>
#include <QFileInfo>

namespace tavrel {

MediaFileReadError::MediaFileReadError(QString path)
    : Error("media store: cannot read " + path.toStdString())
    , m_path(std::move(path))
{
}

MediaAttachment MediaStore::importImage(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw MediaFileReadError(filePath);
    QByteArray data;
    const qint64 size = file.size();
    // Mapped bytes are copied once into the array the store keeps; a file that cannot be mapped
    // (a pipe, an empty file) is read instead.
    if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        // A deep copy, needed because the mapped pages are gone after unmap.
        data = QByteArray(reinterpret_cast<const char *>(mapped), size);
        file.unmap(mapped);
    } else {
        data = file.readAll();
        // readAll returns what it got before a failure, so only the error state tells a cut-off
        // read from a complete one.
        if (file.error() != QFileDevice::NoError)
            throw MediaFileReadError(filePath);
    }
    return importImage(data, QFileInfo(filePath).fileName());
}

std::vector<MediaImageImported> MediaStore::importImages(const std::vector<MediaImageImport> &images)
{
    std::vector<MediaImageImported> imported;
    imported.reserve(images.size());
    for (const MediaImageImport &image : images) {
        try {
            imported.push_back({importImage(image.data, image.filename), std::nullopt});
        } catch (const MediaStoreError &error) {
            // These two kinds concern one image's bytes. Anything else ends the batch, and the
            // answers gathered so far are lost with it.
            if (error.kind() != MediaStoreError::Kind::emptyData && error.kind() != MediaStoreError::Kind::unreadableImage)
                throw;
            imported.push_back({std::nullopt, error.kind()});
        }
    }
    return imported;
}

int MediaStore::attachEach(const MediaOwnerships &ownerships)
{
    int skipped = 0;
    // Counts pairs, not attachments: an unknown attachment named with two owners adds 2.
    for (const auto &[attachmentID, owner] : ownerships) {
        try {
            attach(attachmentID, owner);
        } catch (const MediaStoreError &error) {
            if (error.kind() != MediaStoreError::Kind::notFound)
                throw;
            ++skipped;
        }
    }
    return skipped;
}

} // namespace tavrel
