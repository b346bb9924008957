#pragma once

// The media store: image bytes turned into de-duplicated attachments, their owners, bytes and
// thumbnails, assets downloaded from the backend, and the removal of attachments that have had no
// owner for long enough. Every operation is synchronous and may be called from any thread.

#include "Foundation/Error.h"
#include "Media/MediaAttachment.h"
#include "Media/MediaOwner.h"
#include "Media/MediaStoreError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

using MediaOwnerships = std::vector<std::pair<QUuid, MediaOwner>>;

// One image of a batch import: its bytes and the file name it came under.
struct MediaImageImport {
    QByteArray data;
    std::optional<QString> filename;
};

// What a batch import made of one image: its attachment, new or reused, or why the store refused
// its bytes (emptyData, unreadableImage).
struct MediaImageImported {
    std::optional<MediaAttachment> attachment;
    std::optional<MediaStoreError::Kind> refusal;
};

class MediaStore {
public:
    virtual ~MediaStore() = default;

    // A new or reused attachment for the bytes. MediaStoreError or an image storage error.
    virtual MediaAttachment importImage(const QByteArray &data, const std::optional<QString> &filename) = 0;
    // Each image as importImage takes it, answered in the same order; bytes the store refuses are
    // answered as refused and the rest go on. Any other failure (an image storage error,
    // indexUnavailable) throws; a store may import the batch in one change (an import brings
    // thousands), and then none of it is recorded. By default the images go one at a time.
    virtual std::vector<MediaImageImported> importImages(const std::vector<MediaImageImport> &images);
    // Never fails.
    [[nodiscard]] virtual std::optional<MediaAttachment> attachment(const QUuid &id) = 0;
    // notFound when there is neither record nor usable file.
    [[nodiscard]] virtual QByteArray imageData(const QUuid &attachmentID) = 0;
    // JPEG bytes whose longer side is at most `maxPixelSize` (or the original bytes); notFound.
    [[nodiscard]] virtual QByteArray thumbnail(const QUuid &attachmentID, int maxPixelSize) = 0;
    // Stores an asset downloaded from the backend exactly as it came, after checking it against the
    // announced checksum and MIME type.
    virtual MediaAttachment storeDownloaded(const QByteArray &data, const QUuid &attachmentID,
                                            const std::optional<QString> &filename, const QString &mimeType,
                                            const QString &checksum) = 0;
    virtual void attach(const QUuid &attachmentID, const MediaOwner &owner) = 0;
    virtual void detach(const QUuid &attachmentID, const MediaOwner &owner) = 0;
    // Records each owner of its attachment, skipping attachments the store does not hold; a store may
    // record them in one change (an import names thousands). Returns how many were skipped.
    // indexUnavailable, with none recorded by that change.
    virtual int attachEach(const MediaOwnerships &ownerships);
    // Gives an attachment without owners its orphan instant, now, unless it has one already, so the
    // purge takes it once it has waited long enough. An owned or unknown attachment is left as it is.
    // indexUnavailable.
    virtual void markOrphaned(const QUuid &attachmentID) = 0;
    // Removes every attachment without owners whose orphan instant is at or before `cutoff`.
    virtual void purgeOrphans(const QDateTime &cutoff) = 0;

    // Reads the whole file (mapped when the system allows) and imports it under its last path
    // component; a read failure is a MediaFileReadError.
    MediaAttachment importImage(const QString &filePath);
};

// A file that could not be read for an import.
class MediaFileReadError : public Error {
public:
    explicit MediaFileReadError(QString path);
    [[nodiscard]] const QString &path() const noexcept { return m_path; }

private:
    QString m_path;
};

} // namespace tavrel
