#pragma once

// The media store over image files and a media index. Attachments are de-duplicated by the
// checksum of their stored bytes, owned by cards, notes and drafts through owner keys, and purged
// once they have had no owner for long enough.
//
// Threads: the store may be called from any thread. One mutex guards the in-memory index, the
// thumbnail cache and every index change together with its file writes and its backend write.
// Bytes are normalised, loaded and thumbnails computed outside it. The object-store backend's
// context is the one exception to the store rule that a context stays on the thread that made it:
// it belongs to this store alone and is touched only under the mutex, so one thread at a time
// uses its connection.

#include "CardContent/ImageStorage.h"
#include "Media/MediaIndex.h"
#include "Media/MediaStore.h"
#include "Media/ThumbnailCache.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel {

namespace store {
class ModelContext;
}

class MediaIndexChange;

class LocalMediaStore final : public MediaStore {
public:
    using IndexFile = MediaIndexFile;
    using Record = MediaIndexRecord;
    using Clock = std::function<QDateTime()>;

    // Loads the index once: when the backend cannot read an existing index the store stays
    // read-only for its life (every change fails with indexUnavailable; reads still serve files).
    LocalMediaStore(std::shared_ptr<ImageStorage> imageStorage, std::unique_ptr<MediaIndexBackend> backend, Clock now,
                    qsizetype thumbnailByteLimit = ThumbnailCache::defaultByteLimit);
    // A JSON file index at `indexPath`, or an in-memory index when none is given.
    [[nodiscard]] static std::unique_ptr<LocalMediaStore> withIndexFile(std::shared_ptr<ImageStorage> imageStorage,
                                                                        const std::optional<QString> &indexPath,
                                                                        Clock now);

    using MediaStore::importImage;
    MediaAttachment importImage(const QByteArray &data, const std::optional<QString> &filename) override;
    // One change of the index for the whole batch, after the images were decoded and hashed on worker
    // threads; into the media folder their files are written side by side.
    std::vector<MediaImageImported> importImages(const std::vector<MediaImageImport> &images) override;
    std::optional<MediaAttachment> attachment(const QUuid &id) override;
    QByteArray imageData(const QUuid &attachmentID) override;
    QByteArray thumbnail(const QUuid &attachmentID, int maxPixelSize) override;
    MediaAttachment storeDownloaded(const QByteArray &data, const QUuid &attachmentID,
                                    const std::optional<QString> &filename, const QString &mimeType,
                                    const QString &checksum) override;
    void attach(const QUuid &attachmentID, const MediaOwner &owner) override;
    void detach(const QUuid &attachmentID, const MediaOwner &owner) override;
    int attachEach(const MediaOwnerships &ownerships) override;
    void markOrphaned(const QUuid &attachmentID) override;
    void purgeOrphans(const QDateTime &cutoff) override;

    // Merges the records of an earlier index under keys the store lacks, keeping the store's own
    // records and checksum entries; answers how many were taken. Records whose key is not the
    // identifier text of their own attachment are skipped. indexUnavailable on failure.
    int importLegacyIndex(const IndexFile &earlier);

    struct ReferencedMediaCounts {
        int attached = 0;
        int missing = 0;
        friend bool operator==(const ReferencedMediaCounts &, const ReferencedMediaCounts &) = default;
    };
    // Records every image that a card (owner: its note identifier) or a study note block (owner:
    // the note) of any data scope refers to; identifiers without a usable file count as missing.
    // Never fails, and writes nothing when every owner is already recorded.
    ReferencedMediaCounts attachReferencedMedia(store::ModelContext &context);
    // Adds the owner unless it is recorded already (then nothing is written); answers whether it
    // was added. Fails as attach does.
    bool attachIfNeeded(const QUuid &attachmentID, const MediaOwner &owner);

    [[nodiscard]] ImageStorage &imageStorage() const { return *m_imageStorage; }
    [[nodiscard]] bool isIndexUnreadable() const { return m_isUnreadable; }
    // A copy of the index as it stands.
    [[nodiscard]] IndexFile index() const;
    [[nodiscard]] bool isThumbnailCached(const QUuid &attachmentID, int maxPixelSize) const;

    // The thumbnail cache key: upper-case identifier, "#", the size in decimal.
    [[nodiscard]] static QString thumbnailKey(const QUuid &attachmentID, int maxPixelSize);

private:
    template <typename Change>
    auto mutateIndex(Change &&change);
    [[nodiscard]] std::optional<MediaAttachment> recordedAttachment(const QUuid &id) const;
    std::optional<MediaAttachment> synthesizeAttachment(const QUuid &id);
    void addOwner(MediaIndexChange &change, const QUuid &attachmentID, const MediaOwner &owner);
    void attachReferenced(const QUuid &attachmentID, const MediaOwner &owner, ReferencedMediaCounts &counts);
    [[nodiscard]] bool storedFileLoads(const QUuid &id) const;

    std::shared_ptr<ImageStorage> m_imageStorage;
    std::unique_ptr<MediaIndexBackend> m_backend;
    Clock m_now;
    mutable std::mutex m_mutex;
    IndexFile m_index;
    mutable ThumbnailCache m_thumbnails;
    bool m_isUnreadable = false;
};

} // namespace tavrel
