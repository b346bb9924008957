/*
 * Writes ZIP archives in memory and reads them from bytes or a file through libzip, under limits
 * on entry count, entry size and total inflated size. Opening a view lists the entries and refuses
 * declared sizes over the limits before anything is inflated. Inflating then measures the real
 * output and charges each entry once against an allowance the view carries from call to call.
 * SharedZipArchive puts a lock around one view so that threads can share it, and inflates with
 * zlib outside that lock where it can. Asset sources hold the shared archive and inflate their
 * entry again at each read.
 */
#include "Interchange/ZipArchive.h"

#include "Interchange/ForeignText.h"
#include "Interchange/InterchangeAssets.h"

#include <QFile>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <ctime>

namespace tavrel {

namespace {

constexpr zip_uint64_t zipChunkBytes = 16384;
constexpr zip_uint32_t unixFileTypeMask = 0170000;
// The type is compared after masking, not tested bit by bit: a mode of 0120777 masked with 0170000
// leaves 0120000, a link, while 0100644 leaves 0100000, a regular file.
constexpr zip_uint32_t unixSymbolicLink = 0120000;

InterchangeError zipTooLarge()
{
    return InterchangeError::malformed(QStringLiteral("Archive is too large to import"));
}

QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// The error belongs to the archive, so this has to run before the archive is discarded; the text
// is copied into the exception.
ZipArchiveError zipWriteError(zip_t *archive)
{
    return ZipArchiveError(ZipArchiveError::Kind::writeFailed, zipErrorText(zip_get_error(archive)));
}

ZipArchiveError zipReadError(zip_error_t *error)
{
    // Only a CRC mismatch has a kind of its own; other libzip failures while reading an entry
    // count as damage.
    const ZipArchiveError::Kind kind = zip_error_code_zip(error) == ZIP_ER_CRC ? ZipArchiveError::Kind::checksumMismatch
                                                                               : ZipArchiveError::Kind::damagedEntry;
    return ZipArchiveError(kind, zipErrorText(error));
}

bool isSymbolicLink(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // Entries made on Unix keep their mode in the upper 16 bits of the attributes: 0xA1FF0000
    // shifted right by 16 is 0xA1FF, octal 0120777, a link. Other systems give those bits no such
    // meaning, hence the system check.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & unixFileTypeMask) == unixSymbolicLink;
}

// Discards a writing archive and its output buffer on every early exit.
struct ZipWriteSession {
    zip_source_t *output = nullptr;
    zip_t *archive = nullptr;

    ~ZipWriteSession()
    {
        // The archive goes first and drops its own reference to the output; the session's
        // reference, added by zip_source_keep, is dropped after it.
        if (archive)
            zip_discard(archive);
        if (output)
            zip_source_free(output);
    }
};

// Reads back what zip_close wrote into the buffer source. Empty bytes stand for every failure
// here, an unknown or zero size and a short read included, and makeZipArchive turns them into its
// error.
QByteArray takeZipOutput(zip_source_t *output)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(output, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size == 0)
        return {};
    if (zip_source_open(output) != 0)
        return {};
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(output, bytes.data(), stat.size);
    zip_source_close(output);
    if (read != static_cast<zip_int64_t>(stat.size))
        return {};
    return bytes;
}

} // namespace

ZipArchiveError::ZipArchiveError(Kind kind, QString description)
    : Error("zip archive: " + description.toStdString()), m_kind(kind), m_description(std::move(description))
{
}

std::int64_t ZipReadLimits::totalAllowance(std::int64_t archiveBytes) const
{
    // Dividing the maximum instead of multiplying first keeps the product from overflowing. With a
    // maximum of 1000, a ratio of 100 and a free total of 200, an archive of 5 bytes gets 500, one
    // of 11 gets 1000 since 11 > 10, and one of 1 gets 200, because the free total is the floor.
    const std::int64_t proportional = archiveBytes > maximumTotalBytes / std::max<std::int64_t>(ratioLimit, 1)
                                          ? maximumTotalBytes
                                          : archiveBytes * ratioLimit;
    return std::min(maximumTotalBytes, std::max(freeTotalBytes, proportional));
}

QByteArray makeZipArchive(const ZipEntryList &entries)
{
    ZipWriteSession session;
    zip_error_t error;
    zip_error_init(&error);
    session.output = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!session.output) {
        zip_error_fini(&error);
        throw InterchangeError::malformed(QStringLiteral("Could not create archive"));
    }
    // The archive must not free its output when it closes: the bytes are taken from it afterwards.
    zip_source_keep(session.output);
    session.archive = zip_open_from_source(session.output, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!session.archive) {
        zip_source_free(session.output); // the reference the archive would have taken
        throw InterchangeError::malformed(QStringLiteral("Could not create archive"));
    }

    for (const auto &[path, bytes] : entries) {
        // The final 0 leaves the bytes with the caller: libzip reads them only in zip_close, so
        // the entries must stay unchanged until then.
        zip_source_t *source =
            zip_source_buffer(session.archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        if (!source)
            throw zipWriteError(session.archive);
        // Without an overwrite flag libzip refuses a name already added, so a repeated path fails
        // the whole write.
        const zip_int64_t index = zip_file_add(session.archive, path.toUtf8().constData(), source, 0);
        if (index < 0) {
            // The archive takes ownership of the source only when the add succeeds.
            zip_source_free(source);
            throw zipWriteError(session.archive);
        }
        const auto entryIndex = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(session.archive, entryIndex, ZIP_CM_DEFLATE, 0) != 0
            || zip_file_set_mtime(session.archive, entryIndex, std::time(nullptr), 0) != 0)
            throw zipWriteError(session.archive);
    }
    if (zip_close(session.archive) != 0)
        throw zipWriteError(session.archive);
    // A successful zip_close has freed the archive; a pointer left here would be discarded a
    // second time by the session. After a failed close it is still open, which is why its error
    // can be read and the session discards it.
    session.archive = nullptr;

    QByteArray bytes = takeZipOutput(session.output);
    if (bytes.isEmpty())
        throw InterchangeError::malformed(QStringLiteral("Could not finalize archive"));
    return bytes;
}

// All or nothing: one entry that is damaged or over the limits throws, and the files inflated
// before it are lost with it.
QHash<QString, QByteArray> readZipArchive(const QByteArray &data, const ZipReadLimits &limits)
{
    ZipArchiveView view = ZipArchiveView::open(data, limits);
    QHash<QString, QByteArray> files;
    files.reserve(view.entries().size());
    // Each path once: inflate() takes the last entry of a repeated path.
    for (const ZipArchiveView::Entry &entry : view.entries()) {
        if (files.contains(entry.path))
            continue;
        if (std::optional<QByteArray> bytes = view.inflate(entry.path))
            files.insert(entry.path, std::move(*bytes));
    }
    return files;
}

struct ZipArchiveView::Handle {
    QByteArray data; // the bytes libzip reads, kept alive and unmoved for the archive's life; none from a file
    zip_t *archive = nullptr;

    // The body runs before the members are destroyed, so the archive is gone before the bytes it
    // reads from.
    ~Handle()
    {
        if (archive)
            zip_discard(archive);
    }
};

namespace {

// The archive `source` reads (null when making the source failed), opened read-only; the source is
// freed when it opens none, and `error` released either way. Fails as bytes that are no archive do.
zip_t *openZipReadOnly(zip_source_t *source, zip_error_t &error)
{
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (source && !archive)
        zip_source_free(source);
    zip_error_fini(&error);
    if (!archive)
        throw InterchangeError::malformed(QStringLiteral("Not a valid archive"));
    return archive;
}

} // namespace

ZipArchiveView ZipArchiveView::open(QByteArray data, const ZipReadLimits &limits)
{
    // libzip takes no bytes at all for an empty archive; nothing here is one.
    if (data.isEmpty())
        throw InterchangeError::malformed(QStringLiteral("Not a valid archive"));
    auto handle = std::make_unique<Handle>();
    // The bytes move into the heap-allocated handle before their address is taken, as the libzip
    // source only borrows them. Moving the handle or the view later leaves that address valid.
    handle->data = std::move(data);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(handle->data.constData(),
                                                    static_cast<zip_uint64_t>(handle->data.size()), 0, &error);
    handle->archive = openZipReadOnly(source, error);
    // Taken before the call below, whose arguments move the handle away.
    const std::int64_t archiveBytes = handle->data.size();
    return listed(std::move(handle), limits, archiveBytes);
}

ZipArchiveView ZipArchiveView::openFile(const QString &path, const ZipReadLimits &limits)
{
    const QByteArray name = QFile::encodeName(path);
    auto handle = std::make_unique<Handle>();
    zip_error_t error;
    zip_error_init(&error);
    // Offset 0 and length -1 cover the file from its start to its end.
    zip_source_t *source = zip_source_file_create(name.constData(), 0, -1, &error);
    std::int64_t archiveBytes = 0;
    if (source) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            archiveBytes = static_cast<std::int64_t>(stat.size);
        // libzip takes no bytes at all for an empty archive; nothing here is one.
        if (archiveBytes <= 0) {
            // A null source makes openZipReadOnly throw the same error as for bytes that are no
            // archive. A file whose size cannot be told ends here too, since the allowance is
            // worked out from that size.
            zip_source_free(source);
            source = nullptr;
        }
    }
    handle->archive = openZipReadOnly(source, error);
    return listed(std::move(handle), limits, archiveBytes);
}

ZipArchiveView ZipArchiveView::listed(std::unique_ptr<Handle> handle, const ZipReadLimits &limits, std::int64_t archiveBytes)
{
    const std::int64_t allowance = limits.totalAllowance(archiveBytes);
    // The view owns the handle from here on, so each throw below also closes the archive.
    ZipArchiveView view(std::move(handle), limits, allowance);
    zip_t *archive = view.m_handle->archive;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        throw InterchangeError::malformed(QStringLiteral("Not a valid archive"));
    if (count > limits.maximumEntryCount)
        throw zipTooLarge();

    std::int64_t declaredTotal = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) || !stat.name)
            throw InterchangeError::malformed(QStringLiteral("Not a valid archive"));
        // A leading byte-order mark is part of the name: dropped, "\uFEFFa.csv" would shadow "a.csv".
        const QString path = ForeignText::decodeUTF8KeepingMarks(stat.name);
        // Folders and symbolic links cannot be found by path afterwards, though they did count
        // towards the entry limit above.
        if (path.endsWith(u'/') || isSymbolicLink(archive, index))
            continue;
        // An undeclared size passes as 0 here; inflateEntryChunks measures what really comes out.
        const zip_uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        // Compared while still unsigned: cast first, a size past the signed 64-bit range would
        // turn negative and slip under the limit.
        if (declared > static_cast<zip_uint64_t>(limits.maximumEntryBytes))
            throw zipTooLarge();
        declaredTotal += static_cast<std::int64_t>(declared);
        if (declaredTotal > allowance)
            throw zipTooLarge();
        // The place is read before the append, so it is that of the entry about to be added. A
        // repeated path overwrites the earlier place, so the last entry wins, while both stay in
        // m_entries and both count towards the declared total.
        view.m_byPath.insert(path, view.m_entries.size());
        view.m_entries.append(Entry{path, static_cast<std::int64_t>(declared), index});
    }
    return view;
}

ZipArchiveView::ZipArchiveView(std::unique_ptr<Handle> handle, ZipReadLimits limits, std::int64_t allowance)
    : m_handle(std::move(handle)), m_limits(limits), m_remainingAllowance(allowance)
{
}

// Defaulted here, where Handle is a complete type, because destroying the unique_ptr needs its
// destructor.
ZipArchiveView::ZipArchiveView(ZipArchiveView &&) noexcept = default;
ZipArchiveView &ZipArchiveView::operator=(ZipArchiveView &&) noexcept = default;
ZipArchiveView::~ZipArchiveView() = default;

// None means only that the path is not listed; a damaged or oversized entry throws.
std::optional<QByteArray> ZipArchiveView::inflate(const QString &path, qsizetype spareCapacity)
{
    const auto found = m_byPath.constFind(path);
    if (found == m_byPath.constEnd())
        return std::nullopt;
    return inflateEntry(m_entries.at(*found), spareCapacity);
}

// Chunks reach `consume` before the entry's checksum is known, so on an exception the caller must
// drop what it has already taken.
bool ZipArchiveView::inflateInto(const QString &path, const std::function<void(const char *, qsizetype)> &consume)
{
    const auto found = m_byPath.constFind(path);
    if (found == m_byPath.constEnd())
        return false;
    inflateEntryChunks(m_entries.at(*found), consume);
    return true;
}

QByteArray ZipArchiveView::inflateEntry(const Entry &entry, qsizetype spareCapacity)
{
    QByteArray bytes;
    // The declared size is only a claim, so the limits cap what is reserved for it; the append
    // below grows the buffer if more is needed.
    bytes.reserve(static_cast<qsizetype>(std::min({entry.declaredSize, m_limits.maximumEntryBytes, m_remainingAllowance}))
                  + spareCapacity);
    inflateEntryChunks(entry, [&bytes](const char *chunk, qsizetype size) { bytes.append(chunk, size); });
    // Only a header that understated the size leaves too little room.
    if (bytes.capacity() - bytes.size() < spareCapacity)
        bytes.reserve(bytes.size() + spareCapacity);
    return bytes;
}

void ZipArchiveView::inflateEntryChunks(const Entry &entry, const std::function<void(const char *, qsizetype)> &consume)
{
    zip_file_t *file = zip_fopen_index(m_handle->archive, entry.index, 0);
    if (!file)
        throw zipReadError(zip_get_error(m_handle->archive));
    struct FileCloser {
        zip_file_t *file;
        ~FileCloser()
        {
            if (file)
                zip_fclose(file);
        }
    } closer{file};

    // A header may understate the size; the limit holds for what inflation really yields.
    const bool counted = m_counted.contains(entry.index);
    // An entry is charged to the allowance once. With 100 left, a first read of 60 bytes leaves
    // 40, and reading the same entry again still works, held only to the entry limit.
    const std::int64_t limit = counted ? m_limits.maximumEntryBytes : std::min(m_limits.maximumEntryBytes, m_remainingAllowance);
    std::int64_t inflated = 0;
    char chunk[zipChunkBytes];
    for (;;) {
        // Reading has to go on until 0, as libzip compares the checksum when it reaches the end of
        // the entry.
        const zip_int64_t read = zip_fread(file, chunk, zipChunkBytes);
        if (read < 0)
            throw zipReadError(zip_file_get_error(file));
        if (read == 0)
            break;
        // Checked before the chunk is handed over, so `consume` gets no byte past the limit.
        if (inflated + read > limit)
            throw zipTooLarge();
        inflated += read;
        consume(chunk, static_cast<qsizetype>(read));
    }
    // Cleared so that the closer does not close the file again; the explicit close is there for
    // its result.
    closer.file = nullptr;
    if (const int closed = zip_fclose(file); closed != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, closed);
        ZipArchiveError failure = zipReadError(&error);
        zip_error_fini(&error);
        throw failure;
    }
    // Reached only after a complete read, so a failed one leaves the allowance as it was and the
    // entry uncharged.
    if (!counted) {
        m_remainingAllowance -= inflated;
        m_counted.insert(entry.index);
    }
}

// Fetches an entry's raw bytes without inflating or charging them. Whatever it cannot vouch for,
// such as encryption, another compression method, a missing field or a short read, gives none
// instead of an error, and SharedZipArchive::inflate then takes the ordinary way, which reports
// the failure.
std::optional<ZipArchiveView::StoredEntry> ZipArchiveView::storedEntry(const QString &path)
{
    const auto found = m_byPath.constFind(path);
    if (found == m_byPath.constEnd())
        return std::nullopt;
    const Entry &entry = m_entries.at(*found);
    zip_stat_t stat;
    zip_stat_init(&stat);
    constexpr zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(m_handle->archive, entry.index, 0, &stat) != 0 || (stat.valid & needed) != needed)
        return std::nullopt;
    const bool deflated = stat.comp_method == ZIP_CM_DEFLATE;
    if ((!deflated && stat.comp_method != ZIP_CM_STORE) || stat.encryption_method != ZIP_EM_NONE)
        return std::nullopt;
    const std::int64_t limit = m_counted.contains(entry.index) ? m_limits.maximumEntryBytes
                                                               : std::min(m_limits.maximumEntryBytes, m_remainingAllowance);
    // zlib takes at most UINT_MAX bytes in or out at a time.
    if (stat.size > static_cast<zip_uint64_t>(std::max<std::int64_t>(limit, 0)) || stat.size > UINT_MAX
        || stat.comp_size > UINT_MAX || stat.comp_size > static_cast<zip_uint64_t>(m_limits.maximumEntryBytes))
        return std::nullopt;
    // Read in compressed form, the bytes pass libzip unverified; zipInflatedStoredEntry checks
    // size and checksum later.
    zip_file_t *file = zip_fopen_index(m_handle->archive, entry.index, ZIP_FL_COMPRESSED);
    if (!file)
        return std::nullopt;
    StoredEntry stored{entry.index, deflated, static_cast<std::int64_t>(stat.size), stat.crc,
                       QByteArray(static_cast<qsizetype>(stat.comp_size), Qt::Uninitialized)};
    const zip_int64_t read = zip_fread(file, stored.compressed.data(), stat.comp_size);
    const int closed = zip_fclose(file);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.comp_size || closed != 0)
        return std::nullopt;
    return stored;
}

// Settles the charge for an entry inflated outside the view. The limit is tested again because
// other reads may have used up allowance since storedEntry looked; an entry charged in the
// meantime costs nothing more.
bool ZipArchiveView::countInflated(std::uint64_t index, std::int64_t size)
{
    if (m_counted.contains(index))
        return size <= m_limits.maximumEntryBytes;
    if (size > std::min(m_limits.maximumEntryBytes, m_remainingAllowance))
        return false;
    m_remainingAllowance -= size;
    m_counted.insert(index);
    return true;
}

namespace {

// The stored entry's bytes, when they are exactly the declared size and checksum; none otherwise.
std::optional<QByteArray> zipInflatedStoredEntry(const QByteArray &compressed, bool deflated, std::int64_t size,
                                                 std::uint32_t crc)
{
    QByteArray bytes;
    if (!deflated) {
        if (compressed.size() != size)
            return std::nullopt;
        bytes = compressed;
    } else {
        bytes = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
        z_stream stream{};
        // Negative window bits select raw deflate data, which is what ZIP holds: no zlib header or
        // trailer.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = reinterpret_cast<Bytef *>(bytes.data());
        stream.avail_out = static_cast<uInt>(bytes.size());
        const int result = ::inflate(&stream, Z_FINISH);
        // The stream must end exactly where both buffers do. If 10 bytes are declared and 8 come
        // out, avail_out stays 2 and the entry is refused; so is one with compressed bytes left
        // over.
        const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
        inflateEnd(&stream);
        if (!whole)
            return std::nullopt;
    }
    const uLong sum = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                            static_cast<uInt>(bytes.size()));
    if (sum != crc)
        return std::nullopt;
    return bytes;
}

class ZipEntrySource final : public InterchangeAssetSource {
public:
    ZipEntrySource(std::shared_ptr<SharedZipArchive> archive, QString path, std::int64_t size, InterchangeError failure)
        : m_archive(std::move(archive)), m_path(std::move(path)), m_size(size), m_failure(std::move(failure))
    {
    }

    [[nodiscard]] QByteArray read() const override
    {
        std::optional<QByteArray> bytes;
        try {
            bytes = m_archive->inflate(m_path);
        } catch (const std::bad_alloc &) {
            // Running out of memory says nothing about the archive, so it is not turned into the
            // asset's failure.
            throw;
        } catch (const std::exception &) {
            throw m_failure;
        }
        if (!bytes || bytes->size() != m_size)
            throw m_failure;
        return std::move(*bytes);
    }

private:
    std::shared_ptr<SharedZipArchive> m_archive;
    QString m_path;
    std::int64_t m_size;
    InterchangeError m_failure;
};

} // namespace

SharedZipArchive::SharedZipArchive(ZipArchiveView view) : m_view(std::move(view)) {}

// The lock covers the use of the view, while the zlib work between the two locked stretches runs
// in parallel with other threads. If the quick way fails at any point, the ordinary read at the
// end starts afresh and gives the bytes or the proper error.
std::optional<QByteArray> SharedZipArchive::inflate(const QString &path, qsizetype spareCapacity)
{
    std::unique_lock lock(m_lock);
    // The quick way makes a buffer of exactly the entry's size, so a caller who wants spare room
    // goes through the view.
    if (spareCapacity == 0) {
        if (std::optional<ZipArchiveView::StoredEntry> stored = m_view.storedEntry(path)) {
            lock.unlock();
            std::optional<QByteArray> bytes = zipInflatedStoredEntry(stored->compressed, stored->deflated, stored->size,
                                                                     stored->crc);
            // Frees the compressed bytes before a possible wait for the lock.
            stored->compressed.clear();
            lock.lock();
            if (bytes && m_view.countInflated(stored->index, stored->size))
                return bytes;
        }
    }
    return m_view.inflate(path, spareCapacity);
}

// The lock is held while `consume` runs, so a slow consumer keeps other threads waiting for the
// archive.
bool SharedZipArchive::inflateInto(const QString &path, const std::function<void(const char *, qsizetype)> &consume)
{
    const std::lock_guard guard(m_lock);
    return m_view.inflateInto(path, consume);
}

// The archive must already be owned by a shared_ptr, and the source then keeps it alive. Path and
// size are not checked here; a wrong one shows at read(), as `failure`.
std::shared_ptr<const InterchangeAssetSource> SharedZipArchive::entrySource(const QString &path, std::int64_t size,
                                                                             InterchangeError failure)
{
    return std::make_shared<const ZipEntrySource>(shared_from_this(), path, size, std::move(failure));
}

} // namespace tavrel
