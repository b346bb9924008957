/*
 * Keeps the index of image attachments in step with the image files: which attachment has which
 * bytes, who owns it and since when nobody does. Every change to the index runs through
 * mutateIndex, which holds the lock, lets a MediaIndexChange edit the index in place, saves it
 * through the backend, and undoes index and files when either step fails. Imports normalise and
 * hash before taking the lock and reuse a stored image with the same checksum. Owners are added
 * and removed by the attach and detach methods, and purgeOrphans deletes what has been without
 * owners long enough. Thumbnails are cached in memory under the same lock.
 */
#include "Media/LocalMediaStore.h"

#include "Foundation/Uuid.h"
#include "Media/ImageNormalizer.h"
#include "Media/LocalImageStorage.h"
#include "Media/MediaImageFormat.h"
#include "Media/MediaStoreError.h"

#include <QCryptographicHash>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>

#include <utility>
#include <vector>

namespace tavrel {

// One index change in progress: it edits the store's index in place and remembers the first
// value of every record and checksum entry it touches, so that undoing costs what the change
// touched and the backend writes only the records that really changed. Actions outside the index
// (a file written, a file set aside) are undone in reverse order.
class MediaIndexChange {
public:
    // Works directly on the store's index, so it may exist only while mutateIndex holds the lock.
    explicit MediaIndexChange(MediaIndexFile &index) : m_index(index) {}

    // The pointer leads into the hash and is good only until records are next added or removed;
    // copy the record to keep it longer.
    [[nodiscard]] const MediaIndexRecord *record(const QString &key) const
    {
        const auto found = m_index.records.constFind(key);
        return found == m_index.records.cend() ? nullptr : &*found;
    }
    [[nodiscard]] const QHash<QString, MediaIndexRecord> &records() const { return m_index.records; }
    [[nodiscard]] std::optional<QString> checksumKey(const QString &checksum) const
    {
        const auto found = m_index.checksumIndex.constFind(checksum);
        return found == m_index.checksumIndex.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    // Adds or replaces the record. The old value has to be remembered before the insert, or undo
    // would restore the new one.
    void putRecord(const QString &key, MediaIndexRecord record)
    {
        rememberRecord(key);
        m_index.records.insert(key, std::move(record));
    }
    // The record to edit in place; nullptr when there is none.
    MediaIndexRecord *editRecord(const QString &key)
    {
        // The check comes first because operator[] would create an empty record for an unknown
        // key.
        if (!m_index.records.contains(key))
            return nullptr;
        rememberRecord(key);
        return &m_index.records[key];
    }
    void removeRecord(const QString &key)
    {
        rememberRecord(key);
        m_index.records.remove(key);
    }
    // Points the checksum at `key` even when it pointed at another record before; callers that
    // want to keep the earlier entry ask checksumKey first.
    void setChecksum(const QString &checksum, const QString &key)
    {
        rememberChecksum(checksum);
        m_index.checksumIndex.insert(checksum, key);
    }
    void removeChecksum(const QString &checksum)
    {
        rememberChecksum(checksum);
        m_index.checksumIndex.remove(checksum);
    }
    // To be registered once the outside action has succeeded, so that undo does not reverse
    // something that did not happen.
    void onFailure(std::function<void()> undo) { m_undoActions.push_back(std::move(undo)); }
    void onSuccess(std::function<void()> action) { m_successActions.push_back(std::move(action)); }

    // The keys whose record is not what it was before the change.
    [[nodiscard]] QSet<QString> changedKeys() const
    {
        QSet<QString> keys;
        for (auto it = m_previousRecords.cbegin(); it != m_previousRecords.cend(); ++it) {
            const auto now = m_index.records.constFind(it.key());
            const bool present = now != m_index.records.cend();
            // A key counts when its record appeared, disappeared or differs in value. A record
            // that gains an owner and loses it again within one change compares equal and is left
            // out.
            if (present != it->has_value() || (present && **it != *now))
                keys.insert(it.key());
        }
        return keys;
    }

    void undo()
    {
        for (auto it = m_previousRecords.cbegin(); it != m_previousRecords.cend(); ++it) {
            // An empty remembered value means the entry did not exist before the change, so
            // undoing removes it.
            if (*it)
                m_index.records.insert(it.key(), **it);
            else
                m_index.records.remove(it.key());
        }
        for (auto it = m_previousChecksums.cbegin(); it != m_previousChecksums.cend(); ++it) {
            if (*it)
                m_index.checksumIndex.insert(it.key(), **it);
            else
                m_index.checksumIndex.remove(it.key());
        }
        for (auto action = m_undoActions.rbegin(); action != m_undoActions.rend(); ++action)
            (*action)();
    }
    // Runs after the index is saved and while mutateIndex still holds the lock, so an action may
    // touch guarded state but must not take the lock itself.
    void succeed()
    {
        for (auto &action : m_successActions)
            action();
    }

private:
    // Only the first call for a key stores anything. If the owners go from A to A and B and then
    // to B, the remembered record still has A alone, which is what undo must bring back.
    void rememberRecord(const QString &key)
    {
        if (m_previousRecords.contains(key))
            return;
        const auto found = m_index.records.constFind(key);
        m_previousRecords.insert(key, found == m_index.records.cend() ? std::nullopt : std::optional(*found));
    }
    void rememberChecksum(const QString &checksum)
    {
        if (m_previousChecksums.contains(checksum))
            return;
        m_previousChecksums.insert(checksum, checksumKey(checksum));
    }

    MediaIndexFile &m_index;
    // A key in the map was touched by the change; an empty value under it means there was nothing
    // there before.
    QHash<QString, std::optional<MediaIndexRecord>> m_previousRecords;
    QHash<QString, std::optional<QString>> m_previousChecksums;
    std::vector<std::function<void()>> m_undoActions;
    std::vector<std::function<void()>> m_successActions;
};

namespace {

// Gives 64 lower-case hexadecimal digits, the form the checksum index is keyed by, so a checksum
// from elsewhere must be lowered before it is compared.
QString mediaChecksum(QByteArrayView data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The type comes from the bytes and not from a file name; unrecognised bytes get the general
// binary type.
QString storedMimeType(QByteArrayView data)
{
    if (const auto format = mediaImageFormat::detect(data))
        return mimeType(*format);
    return QStringLiteral("application/octet-stream");
}

// This one text is both the record's key in the index and the file's name in the image storage, so
// the two must change together.
QString mediaRecordKey(const QUuid &id)
{
    return uuidUpperText(id);
}

QString defaultMediaFilename(const QUuid &id)
{
    return uuidUpperText(id) + QStringLiteral(".img");
}

} // namespace

LocalMediaStore::LocalMediaStore(std::shared_ptr<ImageStorage> imageStorage, std::unique_ptr<MediaIndexBackend> backend,
                                 Clock now, qsizetype thumbnailByteLimit)
    : m_imageStorage(std::move(imageStorage))
    , m_backend(std::move(backend))
    , m_now(std::move(now))
    , m_thumbnails(thumbnailByteLimit)
{
    // An index that cannot be loaded leaves an empty one in memory and sets the flag. Lookups then
    // find no records, while mutateIndex refuses every change, so the empty index is not saved
    // over the stored one.
    if (auto loaded = m_backend->load())
        m_index = std::move(*loaded);
    else
        m_isUnreadable = true;
}

// Without a path the index lives in memory and ends with the store.
std::unique_ptr<LocalMediaStore> LocalMediaStore::withIndexFile(std::shared_ptr<ImageStorage> imageStorage,
                                                                const std::optional<QString> &indexPath, Clock now)
{
    std::unique_ptr<MediaIndexBackend> backend;
    if (indexPath)
        backend = std::make_unique<JSONFileIndex>(*indexPath);
    else
        backend = std::make_unique<InMemoryIndex>();
    return std::make_unique<LocalMediaStore>(std::move(imageStorage), std::move(backend), std::move(now));
}

// Runs `change` and the save as one step under the lock. `change` must not call methods that lock,
// such as attachment or imageData; storedFileLoads and addOwner take no lock and may be used
// inside it.
template <typename Change>
auto LocalMediaStore::mutateIndex(Change &&change)
{
    std::lock_guard lock(m_mutex);
    if (m_isUnreadable)
        throw MediaStoreError::indexUnavailable();
    MediaIndexChange pending(m_index);
    using Result = decltype(change(pending));
    auto run = [&]() -> Result {
        try {
            return change(pending);
        } catch (...) {
            // The change's own exception reaches the caller after the undo, so
            // MediaStoreError::notFound, for example, stays recognisable.
            pending.undo();
            throw;
        }
    };
    auto save = [&] {
        try {
            // The save runs even when no record changed, with an empty set of keys.
            m_backend->save(m_index, pending.changedKeys());
        } catch (...) {
            // Whatever the backend throws becomes indexUnavailable, after the index in memory and
            // the files have been put back.
            pending.undo();
            throw MediaStoreError::indexUnavailable();
        }
        pending.succeed();
    };
    if constexpr (std::is_void_v<Result>) {
        run();
        save();
    } else {
        // The result is held until the save has succeeded, so a caller is not handed an attachment
        // that was not recorded.
        Result result = run();
        save();
        return result;
    }
}

// Answers a copy, because the record may change as soon as the lock is released.
std::optional<MediaAttachment> LocalMediaStore::recordedAttachment(const QUuid &id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_index.records.constFind(mediaRecordKey(id));
    if (found == m_index.records.cend())
        return std::nullopt;
    return found->attachment;
}

// A record alone does not prove that its file is still there, so both imports and storeDownloaded
// ask this before they reuse a record.
bool LocalMediaStore::storedFileLoads(const QUuid &id) const
{
    const QString name = mediaRecordKey(id);
    if (m_imageStorage->imageExists(name))
        return true;
    // A file of the earlier image folder is taken over on load.
    try {
        (void)m_imageStorage->loadImage(name);
        return true;
    } catch (const Error &) {
        return false;
    }
}

MediaAttachment LocalMediaStore::importImage(const QByteArray &data, const std::optional<QString> &filename)
{
    if (data.isEmpty())
        throw MediaStoreError::emptyData();
    // Decoding and measuring happen before the lock, once: the normalised bytes are what is stored.
    const QByteArray stored = normalizedImageData(data);
    const QString checksum = mediaChecksum(stored);
    const auto size = imagePixelSize(stored);
    const QString mime = storedMimeType(stored);

    // The duplicate check, the file write and the new record share one lock, so two imports of the
    // same bytes cannot both find the checksum missing.
    return mutateIndex([&](MediaIndexChange &change) {
        if (const auto key = change.checksumKey(checksum)) {
            // When the recorded file is gone, the import goes on with a new identifier, and
            // setChecksum below moves the checksum to the new record.
            if (const MediaIndexRecord *existing = change.record(*key); existing && storedFileLoads(existing->attachment.id))
                return existing->attachment;
        }
        const QUuid id = QUuid::createUuid();
        const QString key = mediaRecordKey(id);
        m_imageStorage->saveImage(stored, key);
        // If the index cannot be saved, the file just written is deleted again. Errors of the
        // deletion are swallowed so that they do not replace the original failure or stop the
        // remaining undo steps.
        change.onFailure([storage = m_imageStorage, key] {
            try {
                storage->deleteImage(key);
            } catch (const Error &) {
            }
        });
        MediaAttachment attachment{id,
                                   filename.value_or(defaultMediaFilename(id)),
                                   mime,
                                   stored.size(),
                                   size ? std::optional(size->width) : std::nullopt,
                                   size ? std::optional(size->height) : std::nullopt,
                                   checksum,
                                   std::nullopt};
        // The record begins without owners and with the current time as its orphaned time, so
        // purgeOrphans can collect an image that nothing is ever attached to.
        change.putRecord(key, MediaIndexRecord{attachment, {}, m_now()});
        change.setChecksum(checksum, key);
        return attachment;
    });
}

// The result has one entry per input, in the same order. An empty image is refused in its own
// entry and the others go on, but a failed write or save undoes the whole batch and throws.
std::vector<MediaImageImported> LocalMediaStore::importImages(const std::vector<MediaImageImport> &images)
{
    // What importImage works out before its lock, for every image at once.
    struct PreparedImage {
        const MediaImageImport *source = nullptr;
        QByteArray stored;
        QString checksum;
        std::optional<ImagePixelSize> size;
        QString mime;
    };
    std::vector<PreparedImage> prepared(images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
        prepared[i].source = &images[i];
    // Threads of its own, every core but two, so that the window's thread keeps one to itself.
    QThreadPool workers;
    // With 8 cores this gives 6 threads; with 2 cores the difference is 0 and max raises it to 1.
    workers.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
    // Each call writes only to its own element and the vector does not change size meanwhile, so
    // the threads need no lock.
    QtConcurrent::blockingMap(&workers, prepared, [](PreparedImage &image) {
        if (image.source->data.isEmpty())
            return;
        image.stored = normalizedImageData(image.source->data);
        image.checksum = mediaChecksum(image.stored);
        image.size = imagePixelSize(image.stored);
        image.mime = storedMimeType(image.stored);
    });

    return mutateIndex([&](MediaIndexChange &change) {
        std::vector<MediaImageImported> imported(images.size());
        struct NewFile {
            const QByteArray *bytes = nullptr;
            QString key;
            std::exception_ptr failure;
        };
        std::vector<NewFile> files;
        QHash<QString, MediaAttachment> madeHere; // by checksum: equal bytes later in the batch reuse it
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            const PreparedImage &image = prepared[i];
            if (image.source->data.isEmpty()) {
                imported[i].refusal = MediaStoreError::Kind::emptyData;
                continue;
            }
            // The file of an image made earlier in this batch is not written yet, so
            // storedFileLoads would not find it; this lookup has to come before the one in the
            // index.
            if (const auto made = madeHere.constFind(image.checksum); made != madeHere.cend()) {
                imported[i].attachment = *made;
                continue;
            }
            if (const auto key = change.checksumKey(image.checksum)) {
                if (const MediaIndexRecord *existing = change.record(*key);
                    existing && storedFileLoads(existing->attachment.id)) {
                    imported[i].attachment = existing->attachment;
                    continue;
                }
            }
            const QUuid id = QUuid::createUuid();
            const QString key = mediaRecordKey(id);
            MediaAttachment attachment{id,
                                       image.source->filename.value_or(defaultMediaFilename(id)),
                                       image.mime,
                                       image.stored.size(),
                                       image.size ? std::optional(image.size->width) : std::nullopt,
                                       image.size ? std::optional(image.size->height) : std::nullopt,
                                       image.checksum,
                                       std::nullopt};
            // Records are entered before their files are written. If a write fails, the exception
            // below makes mutateIndex take them out again.
            change.putRecord(key, MediaIndexRecord{attachment, {}, m_now()});
            change.setChecksum(image.checksum, key);
            madeHere.insert(image.checksum, attachment);
            imported[i].attachment = std::move(attachment);
            // Keeps a pointer to the bytes in `prepared`, which outlives the writes, and so copies
            // no image.
            files.push_back(NewFile{&image.stored, key, {}});
        }
        const auto write = [this](NewFile &file) {
            try {
                m_imageStorage->saveImage(*file.bytes, file.key);
            } catch (...) {
                // The failure is kept instead of thrown, so that the other writes finish and it is
                // known which files exist.
                file.failure = std::current_exception();
            }
        };
        // Files of the media folder are independent of each other, and each waits for its own flush
        // to disk: written side by side those waits overlap. Other storages take one at a time.
        if (dynamic_cast<LocalImageStorage *>(m_imageStorage.get()))
            QtConcurrent::blockingMap(&workers, files, write);
        else
            std::for_each(files.begin(), files.end(), write);
        // Undo steps for all files that were written must be registered before the first failure
        // is rethrown, or those files would stay behind without a record. Failed ones get none.
        for (const NewFile &file : files) {
            if (!file.failure)
                change.onFailure([storage = m_imageStorage, key = file.key] {
                    try {
                        storage->deleteImage(key);
                    } catch (const Error &) {
                    }
                });
        }
        // With several failures, the first in batch order is the one reported.
        for (const NewFile &file : files) {
            if (file.failure)
                std::rethrow_exception(file.failure);
        }
        return imported;
    });
}

// A file without a record is examined and recorded on first request, so this lookup may change and
// save the index.
std::optional<MediaAttachment> LocalMediaStore::attachment(const QUuid &id)
{
    if (auto recorded = recordedAttachment(id))
        return recorded;
    return synthesizeAttachment(id);
}

// Builds an attachment from the stored bytes alone. Gives nothing when the file cannot be loaded,
// is empty, is not well formed for its detected type or has no readable size.
std::optional<MediaAttachment> LocalMediaStore::synthesizeAttachment(const QUuid &id)
{
    QByteArray bytes;
    try {
        bytes = m_imageStorage->loadImage(mediaRecordKey(id));
    } catch (const Error &) {
        return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    const QString mime = storedMimeType(bytes);
    const auto size = imagePixelSize(bytes);
    if (!mediaImageFormat::isWellFormed(bytes, mime) || !size)
        return std::nullopt;
    const MediaAttachment found{id, defaultMediaFilename(id), mime, bytes.size(), size->width, size->height,
                                mediaChecksum(bytes), std::nullopt};
    // Reading and hashing ran without the lock, so another caller may have recorded the file in
    // between; that record wins, since it may already have owners.
    try {
        return mutateIndex([&](MediaIndexChange &change) {
            const QString key = mediaRecordKey(id);
            if (const MediaIndexRecord *existing = change.record(key))
                return existing->attachment;
            // No orphaned time is set, because it is unknown whether something uses this file.
            // purgeOrphans passes over it until detach or markOrphaned sets one.
            change.putRecord(key, MediaIndexRecord{found, {}, std::nullopt});
            // A checksum that already leads to another record keeps doing so.
            if (!change.checksumKey(found.checksum))
                change.setChecksum(found.checksum, key);
            return found;
        });
    } catch (const MediaStoreError &) {
        // With the index unreadable or the save failing, the caller still gets the attachment; it
        // is simply worked out again next time.
        return found;
    }
}

QByteArray LocalMediaStore::imageData(const QUuid &attachmentID)
{
    // A file that cannot be recognised as an image counts as not found, even if bytes are stored
    // under its name.
    if (!recordedAttachment(attachmentID) && !synthesizeAttachment(attachmentID))
        throw MediaStoreError::notFound(attachmentID);
    try {
        return m_imageStorage->loadImage(mediaRecordKey(attachmentID));
    } catch (const Error &) {
        throw MediaStoreError::notFound(attachmentID);
    }
}

// The size is part of the key, so an identifier asked for at 200 and at 400 pixels has two
// entries, ending in "#200" and "#400". purgeOrphans drops them all by the part up to and
// including "#".
QString LocalMediaStore::thumbnailKey(const QUuid &attachmentID, int maxPixelSize)
{
    return mediaRecordKey(attachmentID) + u'#' + QString::number(maxPixelSize);
}

QByteArray LocalMediaStore::thumbnail(const QUuid &attachmentID, int maxPixelSize)
{
    const QString key = thumbnailKey(attachmentID, maxPixelSize);
    {
        std::lock_guard lock(m_mutex);
        if (auto cached = m_thumbnails.find(key))
            return std::move(*cached);
    }
    // Loading and scaling run without the lock so that other callers are not held up. Two callers
    // may make the same thumbnail at once; the later insert has the same key.
    const QByteArray bytes = imageData(attachmentID);
    // When the bytes cannot be downscaled, the original bytes are returned and cached in place of
    // a thumbnail.
    QByteArray result = downscaledImageData(bytes, maxPixelSize).value_or(bytes);
    std::lock_guard lock(m_mutex);
    m_thumbnails.insert(key, result);
    return result;
}

MediaAttachment LocalMediaStore::storeDownloaded(const QByteArray &data, const QUuid &attachmentID,
                                                 const std::optional<QString> &filename, const QString &mimeType,
                                                 const QString &checksum)
{
    if (data.isEmpty())
        throw MediaStoreError::emptyData();
    // The announced checksum may use any letter case; the lowered text is what is compared,
    // recorded and indexed.
    const QString announced = checksum.toLower();
    if (mediaChecksum(data) != announced)
        throw MediaStoreError::unreadableImage();
    // A matching checksum shows only that the bytes arrived as announced. They must also be well
    // formed for the announced type and have a readable size before anything is stored.
    const auto size = imagePixelSize(data);
    if (!mediaImageFormat::isWellFormed(data, mimeType) || !size)
        throw MediaStoreError::unreadableImage();

    return mutateIndex([&](MediaIndexChange &change) {
        const QString key = mediaRecordKey(attachmentID);
        // A repeated download of an image that is present changes nothing and answers the recorded
        // attachment, not the values passed in.
        if (const MediaIndexRecord *existing = change.record(key); existing && storedFileLoads(attachmentID))
            return existing->attachment;
        // Stored exactly as downloaded: the checksum names these bytes on every device.
        m_imageStorage->saveImage(data, key);
        change.onFailure([storage = m_imageStorage, key] {
            try {
                storage->deleteImage(key);
            } catch (const Error &) {
            }
        });
        // The last field gets the key here, where the imports leave it empty.
        const MediaAttachment attachment{attachmentID, filename.value_or(defaultMediaFilename(attachmentID)),
                                         mimeType,     data.size(),
                                         size->width,  size->height,
                                         announced,    key};
        change.putRecord(key, MediaIndexRecord{attachment, {}, m_now()});
        change.setChecksum(announced, key);
        return attachment;
    });
}

// Runs inside a change of mutateIndex. Adding the same owner twice has no further effect, and the
// orphaned time is cleared so that purgeOrphans leaves the image alone.
void LocalMediaStore::addOwner(MediaIndexChange &change, const QUuid &attachmentID, const MediaOwner &owner)
{
    MediaIndexRecord *record = change.editRecord(mediaRecordKey(attachmentID));
    if (!record)
        throw MediaStoreError::notFound(attachmentID);
    record->owners.insert(owner.key());
    record->orphanedAt.reset();
}

void LocalMediaStore::attach(const QUuid &attachmentID, const MediaOwner &owner)
{
    // Registers a file that has no record yet, before the change takes the lock.
    (void)attachment(attachmentID);
    mutateIndex([&](MediaIndexChange &change) { addOwner(change, attachmentID, owner); });
}

// Answers how many ownerships were skipped because their image has neither a record nor a usable
// file. Unlike attach, one missing image does not throw and does not hold up the rest.
int LocalMediaStore::attachEach(const MediaOwnerships &ownerships)
{
    // Files that have no record yet are registered first, each once, as attach does.
    QSet<QUuid> known;
    for (const auto &ownership : ownerships) {
        if (!known.contains(ownership.first) && attachment(ownership.first))
            known.insert(ownership.first);
    }
    // One change and one save of the index for all of them.
    return mutateIndex([&](MediaIndexChange &change) {
        int skipped = 0;
        for (const auto &[attachmentID, owner] : ownerships) {
            // The record is looked up again under the lock, since a purge may have removed it
            // after the first pass; such an ownership is counted as skipped.
            MediaIndexRecord *record = known.contains(attachmentID) ? change.editRecord(mediaRecordKey(attachmentID)) : nullptr;
            if (!record) {
                ++skipped;
                continue;
            }
            record->owners.insert(owner.key());
            record->orphanedAt.reset();
        }
        return skipped;
    });
}

// Looks under the lock first and answers false when the owner is already there, which avoids a
// save of the index. The lock is released before attach, which takes it again.
bool LocalMediaStore::attachIfNeeded(const QUuid &attachmentID, const MediaOwner &owner)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_index.records.constFind(mediaRecordKey(attachmentID));
        if (found != m_index.records.cend() && found->owners.contains(owner.key()))
            return false;
    }
    attach(attachmentID, owner);
    return true;
}

void LocalMediaStore::detach(const QUuid &attachmentID, const MediaOwner &owner)
{
    mutateIndex([&](MediaIndexChange &change) {
        MediaIndexRecord *record = change.editRecord(mediaRecordKey(attachmentID));
        // Detaching from an image without a record is no error.
        if (!record)
            return;
        record->owners.remove(owner.key());
        // The time is set when no owner is left, and the waiting period that purgeOrphans checks
        // counts from it.
        if (record->owners.isEmpty())
            record->orphanedAt = m_now();
    });
}

// Starts the waiting period for an image nobody owns. One that already has an orphaned time keeps
// it, so repeated calls do not postpone the purge.
void LocalMediaStore::markOrphaned(const QUuid &attachmentID)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_index.records.constFind(mediaRecordKey(attachmentID));
        if (found == m_index.records.cend() || !found->owners.isEmpty() || found->orphanedAt)
            return;
    }
    mutateIndex([&](MediaIndexChange &change) {
        MediaIndexRecord *record = change.editRecord(mediaRecordKey(attachmentID));
        // The same conditions are tested again because an owner may have been added between the
        // two locks.
        if (record && record->owners.isEmpty() && !record->orphanedAt)
            record->orphanedAt = m_now();
    });
}

// Deletes images that have no owner and whose orphaned time is at or before `cutoff`. With a
// cutoff of noon, one orphaned exactly at noon goes and one orphaned a second later stays.
void LocalMediaStore::purgeOrphans(const QDateTime &cutoff)
{
    mutateIndex([&](MediaIndexChange &change) {
        // The keys are collected first, because removing records while iterating would invalidate
        // the iterator.
        QStringList purgeable;
        for (auto it = change.records().cbegin(); it != change.records().cend(); ++it) {
            if (it->owners.isEmpty() && it->orphanedAt && *it->orphanedAt <= cutoff)
                purgeable.push_back(it.key());
        }
        for (const QString &key : purgeable) {
            // A copy, since removeRecord below destroys the original while its checksum is still
            // needed.
            const MediaIndexRecord record = *change.record(key);
            const QString name = mediaRecordKey(record.attachment.id);
            // The file is set aside (its bytes kept) and removed; a failed index write puts it back,
            // so files and records stay as they were.
            std::optional<QByteArray> setAside;
            try {
                setAside = m_imageStorage->loadImage(name);
            } catch (const ImageStorageError &error) {
                // A missing file does not keep its record alive: the purge carries on and removes
                // the record. After another read error the image is skipped, because its bytes
                // could not be put back if the save failed.
                if (error.kind() != ImageStorageError::Kind::notFound)
                    continue;
            } catch (const Error &) {
                continue;
            }
            try {
                m_imageStorage->deleteImage(name);
            } catch (const ImageStorageError &error) {
                if (error.kind() != ImageStorageError::Kind::notFound)
                    continue;
            } catch (const Error &) {
                continue;
            }
            if (setAside) {
                change.onFailure([storage = m_imageStorage, name, bytes = std::move(*setAside)] {
                    try {
                        storage->saveImage(bytes, name);
                    } catch (const Error &) {
                    }
                });
            }
            // Cached thumbnails are dropped only after the index is saved, so a purge that is
            // undone keeps them.
            change.onSuccess([this, prefix = key + u'#'] { m_thumbnails.removePrefixed(prefix); });
            change.removeRecord(key);
            change.removeChecksum(record.attachment.checksum);
        }
    });
}

// Adds the records this index lacks and answers how many; existing ones are not overwritten, so a
// second run with the same index adds nothing. Files are not touched or checked.
int LocalMediaStore::importLegacyIndex(const IndexFile &earlier)
{
    return mutateIndex([&](MediaIndexChange &change) {
        int imported = 0;
        for (auto it = earlier.records.cbegin(); it != earlier.records.cend(); ++it) {
            // Only a record filed under its own attachment's identifier text is taken: the key
            // names the file, and nothing else may.
            const auto keyID = parseUuidText(QStringView(it.key()));
            if (!keyID || *keyID != it->attachment.id)
                continue;
            // The key is written anew from the parsed identifier, so a lower-case key in the
            // earlier index becomes the upper-case form used here.
            const QString key = mediaRecordKey(*keyID);
            if (change.record(key))
                continue;
            change.putRecord(key, *it);
            // If the checksum already leads to a record, that one stays the match for later
            // imports.
            if (!change.checksumKey(it->attachment.checksum))
                change.setChecksum(it->attachment.checksum, key);
            ++imported;
        }
        return imported;
    });
}

// Answers a copy taken under the lock; later changes to the store do not show in it.
LocalMediaStore::IndexFile LocalMediaStore::index() const
{
    std::lock_guard lock(m_mutex);
    return m_index;
}

// Asks the cache only; it neither loads nor creates a thumbnail.
bool LocalMediaStore::isThumbnailCached(const QUuid &attachmentID, int maxPixelSize) const
{
    std::lock_guard lock(m_mutex);
    return m_thumbnails.contains(thumbnailKey(attachmentID, maxPixelSize));
}

} // namespace tavrel
