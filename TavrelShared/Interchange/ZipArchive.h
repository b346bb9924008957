#pragma once

// ZIP archives held in memory or read from their file, over libzip: writing a list of entries,
// reading every file entry, and a view that inflates one entry when asked. Entry names are only ever keys of a map,
// never paths on disk. Reading enforces size limits on declared and on inflated sizes, so a small
// file cannot make the reader inflate gigabytes.

#include "Foundation/Error.h"
#include "Foundation/UserDescribedError.h"
#include "Interchange/InterchangeAssets.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrel {

// A failure reported by the ZIP library itself while adding or extracting an entry; the text is
// the library's own description.
class ZipArchiveError : public Error, public UserDescribedError {
public:
    enum class Kind {
        checksumMismatch, // an entry's bytes do not match its CRC-32
        damagedEntry,     // an entry could not be inflated or read
        writeFailed       // an entry could not be added or the archive not written
    };

    ZipArchiveError(Kind kind, QString description);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString &description() const noexcept { return m_description; }
    [[nodiscard]] std::optional<QString> userDescription() const override { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};

// What reading may inflate. Past the free allowance, the whole may be at most `ratioLimit` times the
// archive's own size.
struct ZipReadLimits {
    std::int64_t maximumEntryCount = 200'000;
    std::int64_t maximumEntryBytes = std::int64_t{1} << 30;
    std::int64_t maximumTotalBytes = std::int64_t{2} << 30;
    std::int64_t freeTotalBytes = std::int64_t{64} << 20;
    std::int64_t ratioLimit = 200;

    // How many bytes an archive of `archiveBytes` may inflate to in all.
    [[nodiscard]] std::int64_t totalAllowance(std::int64_t archiveBytes) const;
};

using ZipEntryList = QList<std::pair<QString, QByteArray>>;

// A new archive holding the entries in order, each deflated, without directory entries. Fails with
// InterchangeError malformed ("Could not create archive", "Could not finalize archive") or with a
// ZipArchiveError.
[[nodiscard]] QByteArray makeZipArchive(const ZipEntryList &entries);

// Every plain file entry by its path; directories and symbolic links are skipped, a later entry of
// the same path replaces an earlier one. Fails with InterchangeError malformed ("Not a valid
// archive", "Archive is too large to import") or with a ZipArchiveError.
[[nodiscard]] QHash<QString, QByteArray> readZipArchive(const QByteArray &data, const ZipReadLimits &limits = {});

// An opened archive whose file entries are listed at once and inflated one at a time. It keeps the
// archive's bytes, or its file open; one view belongs to one thread at a time.
class ZipArchiveView {
public:
    struct Entry {
        QString path;
        std::int64_t declaredSize = 0;
        std::uint64_t index = 0;
    };

    // Fails like readZipArchive when the data is no archive or its declared sizes pass the limits.
    [[nodiscard]] static ZipArchiveView open(QByteArray data, const ZipReadLimits &limits = {});
    // The archive in the file at `path`, read from the file as entries are inflated, so its bytes are
    // never held whole; the file stays open for the view's life. Fails as `open` does, a missing or
    // unreadable file as no archive.
    [[nodiscard]] static ZipArchiveView openFile(const QString &path, const ZipReadLimits &limits = {});

    ZipArchiveView(ZipArchiveView &&) noexcept;
    ZipArchiveView &operator=(ZipArchiveView &&) noexcept;
    ~ZipArchiveView();

    // Every plain file entry in the archive's order, a repeated path once per entry; `contains` and
    // `inflate` take the last entry of a repeated path.
    [[nodiscard]] const QList<Entry> &entries() const noexcept { return m_entries; }
    [[nodiscard]] bool contains(const QString &path) const { return m_byPath.contains(path); }
    // The entry's bytes, CRC-checked; nullopt when no file entry has exactly this path. Everything
    // inflated through one view counts against the total allowance, each entry once (inflated again,
    // it gives the same bytes). The bytes come with at least
    // `spareCapacity` more allocated past their end, for a parser that reads ahead of the text.
    [[nodiscard]] std::optional<QByteArray> inflate(const QString &path, qsizetype spareCapacity = 0);
    // The same entry handed to `consume` chunk by chunk as it inflates, so a large entry can go
    // straight to a file; the CRC is checked after the last chunk, so a failure may follow chunks
    // already consumed. False when no file entry has exactly this path.
    bool inflateInto(const QString &path, const std::function<void(const char *, qsizetype)> &consume);

private:
    friend class SharedZipArchive;
    struct Handle;
    // An entry's compressed bytes as stored, with what its inflation must give.
    struct StoredEntry {
        std::uint64_t index = 0;
        bool deflated = false;
        std::int64_t size = 0;
        std::uint32_t crc = 0;
        QByteArray compressed;
    };
    ZipArchiveView(std::unique_ptr<Handle> handle, ZipReadLimits limits, std::int64_t allowance);
    // The entry read without inflating it, when it is a plain or deflated one, not encrypted, whose
    // declared sizes and checksum are within the limits; none otherwise.
    [[nodiscard]] std::optional<StoredEntry> storedEntry(const QString &path);
    // Counts bytes inflated outside the view against its allowance, as its own inflation would;
    // false when they pass what remains.
    [[nodiscard]] bool countInflated(std::uint64_t index, std::int64_t size);
    // The opened archive's file entries listed, its limits checked against `archiveBytes`.
    [[nodiscard]] static ZipArchiveView listed(std::unique_ptr<Handle> handle, const ZipReadLimits &limits,
                                               std::int64_t archiveBytes);

    [[nodiscard]] QByteArray inflateEntry(const Entry &entry, qsizetype spareCapacity = 0);
    void inflateEntryChunks(const Entry &entry, const std::function<void(const char *, qsizetype)> &consume);

    std::unique_ptr<Handle> m_handle;
    ZipReadLimits m_limits;
    std::int64_t m_remainingAllowance = 0;
    QList<Entry> m_entries;
    // The indexes of the entries inflated whole at least once.
    QSet<std::uint64_t> m_counted;
    QHash<QString, qsizetype> m_byPath;
};

// A view shared by the threads of one reader and by the assets it leaves in the archive. The view is
// used under a lock; a plain or deflated entry is only read under it and inflated outside, so
// threads inflate side by side. What does not inflate to exactly its declared size and checksum is
// inflated again under the lock, which gives the view's own result or error.
class SharedZipArchive : public std::enable_shared_from_this<SharedZipArchive> {
public:
    explicit SharedZipArchive(ZipArchiveView view);

    [[nodiscard]] bool contains(const QString &path) const { return m_view.contains(path); }
    // As ZipArchiveView::inflate and inflateInto.
    [[nodiscard]] std::optional<QByteArray> inflate(const QString &path, qsizetype spareCapacity = 0);
    bool inflateInto(const QString &path, const std::function<void(const char *, qsizetype)> &consume);
    // The entry as the source of an asset's bytes, read by inflating it again each time. A read that
    // fails, or that does not give `size` bytes, fails with `failure`. The source keeps the archive.
    [[nodiscard]] std::shared_ptr<const InterchangeAssetSource> entrySource(const QString &path, std::int64_t size,
                                                                             InterchangeError failure);

private:
    std::mutex m_lock;
    ZipArchiveView m_view;
};

} // namespace tavrel
