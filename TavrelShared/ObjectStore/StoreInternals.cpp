#include "ObjectStore/StoreInternals.h"

#include "ObjectStore/ScratchRemoval.h"
#include "ObjectStore/SqliteProcess.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace tavrel::store::detail {

using Code = ObjectStoreError::Code;

void throwSqlite(sqlite3 *db, int rc, Code code, const QString &what)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        code = Code::busy;
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        code = Code::uniqueViolation;
    if (rc == SQLITE_CONSTRAINT_NOTNULL)
        code = Code::missingValue;
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY)
        code = Code::invalidOperation; // a reference to a row that no longer exists
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw ObjectStoreError(code, what + QStringLiteral(": ") + message, rc);
}

std::string quoted(const QString &identifier)
{
    // Identifiers come from validated schema names; quoting keeps keywords ("order") usable.
    std::string out = "\"";
    out += identifier.toStdString();
    out += '"';
    return out;
}

void exec(sqlite3 *db, const std::string &sql, Code code)
{
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, code, QString::fromStdString(sql));
}

namespace {

void uuidBytes(const QUuid &u, unsigned char out[16])
{
    out[0] = uchar(u.data1 >> 24);
    out[1] = uchar(u.data1 >> 16);
    out[2] = uchar(u.data1 >> 8);
    out[3] = uchar(u.data1);
    out[4] = uchar(u.data2 >> 8);
    out[5] = uchar(u.data2);
    out[6] = uchar(u.data3 >> 8);
    out[7] = uchar(u.data3);
    std::memcpy(out + 8, u.data4, 8);
}

QUuid uuidFromBytes(const unsigned char *b)
{
    return QUuid(uint(b[0]) << 24 | uint(b[1]) << 16 | uint(b[2]) << 8 | uint(b[3]), ushort(b[4] << 8 | b[5]),
                 ushort(b[6] << 8 | b[7]), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// Encodes UTF-16 as UTF-8; the length written, or -1 at an unpaired surrogate. `out` holds
// three bytes per code unit.
qsizetype encodeUtf8(QStringView text, char *out)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    char *o = out;
    while (p != end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            if (c > 0xDBFF || p == end || *p < 0xDC00 || *p > 0xDFFF)
                return -1;
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    return o - out;
}

// Text is bound as UTF-8, the store's encoding, so it is stored exactly: bound as UTF-16,
// SQLite would read a leading U+FEFF or U+FFFE as a byte-order mark.
void bindText(sqlite3_stmt *s, int index, QStringView text)
{
    if (text.isEmpty()) {
        sqlite3_bind_text(s, index, "", 0, SQLITE_STATIC);
        return;
    }
    const auto invalid = [&] {
        return ObjectStoreError(Code::invalidText, QStringLiteral("an unpaired surrogate in text of %1 code units").arg(text.size()));
    };
    // Short texts are encoded on the stack; SQLite copies them into a buffer it reuses.
    char stack[768];
    if (text.size() * 3 <= qsizetype(sizeof stack)) {
        const qsizetype n = encodeUtf8(text, stack);
        if (n < 0)
            throw invalid();
        sqlite3_bind_text(s, index, stack, int(n), SQLITE_TRANSIENT);
        return;
    }
    auto *heap = static_cast<char *>(sqlite3_malloc64(std::uint64_t(text.size()) * 3));
    if (!heap)
        throw ObjectStoreError(Code::saveFailed, QStringLiteral("out of memory binding text"), SQLITE_NOMEM);
    const qsizetype n = encodeUtf8(text, heap);
    if (n < 0) {
        sqlite3_free(heap);
        throw invalid();
    }
    sqlite3_bind_text64(s, index, heap, std::uint64_t(n), sqlite3_free, SQLITE_UTF8);
}

} // namespace

void bindValue(sqlite3_stmt *s, int index, const Value &value)
{
    struct Binder {
        sqlite3_stmt *s;
        int i;
        void operator()(std::monostate) const { sqlite3_bind_null(s, i); }
        void operator()(const QString &v) const { bindText(s, i, v); }
        void operator()(const QUuid &v) const
        {
            unsigned char b[16];
            uuidBytes(v, b);
            sqlite3_bind_blob(s, i, b, 16, SQLITE_TRANSIENT);
        }
        void operator()(std::int64_t v) const { sqlite3_bind_int64(s, i, v); }
        void operator()(double v) const
        {
            // SQLite would store NaN as an absent value.
            if (std::isnan(v))
                throw ObjectStoreError(Code::invalidNumber, QStringLiteral("NaN"));
            sqlite3_bind_double(s, i, v);
        }
        void operator()(bool v) const { sqlite3_bind_int(s, i, v ? 1 : 0); }
        void operator()(Instant v) const { sqlite3_bind_int64(s, i, v.time_since_epoch().count()); }
        void operator()(const QByteArray &v) const
        {
            if (v.isEmpty())
                sqlite3_bind_zeroblob(s, i, 0);
            else
                sqlite3_bind_blob(s, i, v.constData(), int(v.size()), SQLITE_STATIC);
        }
        void operator()(const std::vector<std::int64_t> &v) const
        {
            std::string packed(v.size() * 8, '\0');
            for (std::size_t k = 0; k < v.size(); ++k)
                for (int byte = 0; byte < 8; ++byte)
                    packed[k * 8 + std::size_t(byte)] = char(std::uint64_t(v[k]) >> (8 * byte));
            if (packed.empty())
                sqlite3_bind_zeroblob(s, i, 0);
            else
                sqlite3_bind_blob(s, i, packed.data(), int(packed.size()), SQLITE_TRANSIENT);
        }
    };
    std::visit(Binder{s, index}, value.storage());
}

void resultValue(sqlite3_context *context, const Value &value)
{
    struct Result {
        sqlite3_context *c;
        void operator()(std::monostate) const { sqlite3_result_null(c); }
        void operator()(const QString &v) const
        {
            if (!isValidText(v)) {
                sqlite3_result_error(c, "an unpaired surrogate in a default text", -1);
                return;
            }
            const QByteArray utf8 = v.toUtf8();
            sqlite3_result_text(c, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        void operator()(const QUuid &v) const
        {
            unsigned char b[16];
            uuidBytes(v, b);
            sqlite3_result_blob(c, b, 16, SQLITE_TRANSIENT);
        }
        void operator()(std::int64_t v) const { sqlite3_result_int64(c, v); }
        void operator()(double v) const { sqlite3_result_double(c, v); }
        void operator()(bool v) const { sqlite3_result_int(c, v ? 1 : 0); }
        void operator()(Instant v) const { sqlite3_result_int64(c, v.time_since_epoch().count()); }
        void operator()(const QByteArray &v) const { sqlite3_result_blob(c, v.constData(), int(v.size()), SQLITE_TRANSIENT); }
        void operator()(const std::vector<std::int64_t> &v) const
        {
            std::string packed(v.size() * 8, '\0');
            for (std::size_t k = 0; k < v.size(); ++k)
                for (int byte = 0; byte < 8; ++byte)
                    packed[k * 8 + std::size_t(byte)] = char(std::uint64_t(v[k]) >> (8 * byte));
            sqlite3_result_blob(c, packed.data(), int(packed.size()), SQLITE_TRANSIENT);
        }
    };
    std::visit(Result{context}, value.storage());
}

Value readValue(sqlite3_stmt *s, int column, PropertyType type)
{
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return {};
    switch (type) {
    case PropertyType::text: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
        const int n = sqlite3_column_bytes(s, column);
        // QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; stored text keeps it.
        if (n >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            return QString(decoder(QByteArrayView(text, n)));
        }
        return QString::fromUtf8(text, n);
    }
    case PropertyType::uuid: {
        const auto *blob = static_cast<const unsigned char *>(sqlite3_column_blob(s, column));
        if (sqlite3_column_bytes(s, column) != 16)
            return {};
        return uuidFromBytes(blob);
    }
    case PropertyType::int64:
    case PropertyType::toOne: return std::int64_t(sqlite3_column_int64(s, column));
    case PropertyType::real: return sqlite3_column_double(s, column);
    case PropertyType::boolean: return sqlite3_column_int64(s, column) != 0;
    case PropertyType::instant: return Instant(std::chrono::microseconds(sqlite3_column_int64(s, column)));
    case PropertyType::bytes: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(s, column));
        return QByteArray(blob, sqlite3_column_bytes(s, column));
    }
    case PropertyType::int64Array: {
        const auto *blob = static_cast<const unsigned char *>(sqlite3_column_blob(s, column));
        const int n = sqlite3_column_bytes(s, column) / 8;
        std::vector<std::int64_t> out(std::size_t(n), 0);
        for (int k = 0; k < n; ++k) {
            std::uint64_t v = 0;
            for (int byte = 7; byte >= 0; --byte)
                v = v << 8 | blob[k * 8 + byte];
            out[std::size_t(k)] = std::int64_t(v);
        }
        return out;
    }
    case PropertyType::toMany: break;
    }
    return {};
}

namespace {

// The sort key of a text under the localized order, computed once per row by the sorter.
// Comparing keys bytewise gives the collator's order; every non-empty text gets a leading 1 so
// that it sorts after the empty text, as QCollator orders them, even when the collator ignores
// all of its characters.
void localizedKeyFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = static_cast<const UChar *>(sqlite3_value_text16(args[0]));
    const int units = sqlite3_value_bytes16(args[0]) / 2;
    if (units == 0) {
        sqlite3_result_zeroblob(context, 0);
        return;
    }
    auto *collator = static_cast<UCollator *>(sqlite3_user_data(context));
    uint8_t stack[512];
    stack[0] = 1;
    // The length includes the key's terminating zero byte, which the leading 1 replaces.
    const int32_t length = ucol_getSortKey(collator, text, units, stack + 1, int32_t(sizeof stack - 1));
    if (length <= int32_t(sizeof stack - 1)) {
        sqlite3_result_blob(context, stack, length, SQLITE_TRANSIENT);
        return;
    }
    std::vector<uint8_t> heap(std::size_t(length) + 1);
    heap[0] = 1;
    ucol_getSortKey(collator, text, units, heap.data() + 1, length);
    sqlite3_result_blob(context, heap.data(), length, SQLITE_TRANSIENT);
}

void closeCollator(void *collator)
{
    ucol_close(static_cast<UCollator *>(collator));
}

// tavrel_uuid_text(x): the canonical lower-case text of a stored UUID (16 bytes, most
// significant first), NULL for anything else, as reading the row would give no UUID. Entity
// statements build scoped keys with it.
void uuidTextFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    const auto *bytes = static_cast<const unsigned char *>(sqlite3_value_blob(args[0]));
    if (!bytes || sqlite3_value_bytes(args[0]) != 16) {
        sqlite3_result_null(context);
        return;
    }
    static constexpr char digits[] = "0123456789abcdef";
    char text[36];
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[at++] = '-';
        text[at++] = digits[bytes[i] >> 4];
        text[at++] = digits[bytes[i] & 0xf];
    }
    sqlite3_result_text(context, text, int(sizeof text), SQLITE_TRANSIENT);
}

void freshUuidFunction(sqlite3_context *context, int, sqlite3_value **)
{
    unsigned char b[16];
    uuidBytes(QUuid::createUuid(), b);
    sqlite3_result_blob(context, b, 16, SQLITE_TRANSIENT);
}

} // namespace

UCollator *openLocalizedCollator()
{
    // Like Finder's ordering: case-insensitive, digits compared as numbers, in the user's locale;
    // the collator QCollator would use with those settings. The C locale has no collation rules
    // (and no numeric mode); English ones stand in for it.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1().constData(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    if (collator) {
        status = U_ZERO_ERROR;
        ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    }
    return collator;
}

void removeScratchFiles(const QString &path, ScratchRemoval *removal)
{
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (removal)
            removal->remove(path + suffix);
        else
            QFile::remove(path + suffix);
    }
}

std::int64_t firstInteger(sqlite3 *db, const std::string &sql, const QString &bound)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throwSqlite(db, sqlite3_errcode(db), ObjectStoreError::Code::fetchFailed, QString::fromStdString(sql));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(s, sqlite3_finalize);
    const QByteArray text = bound.toUtf8();
    if (sqlite3_bind_parameter_count(s) > 0)
        sqlite3_bind_text(s, 1, text.constData(), int(text.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(s, 0);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, ObjectStoreError::Code::fetchFailed, QString::fromStdString(sql));
    return 0;
}

int pageBytesOf(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    int bytes = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA main.page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        bytes = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return bytes;
}

bool attachDatabase(sqlite3 *db, const QString &path, const std::string &alias)
{
    sqlite3_stmt *s = nullptr;
    const std::string sql = "ATTACH DATABASE ?1 AS " + alias;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return false;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(s, sqlite3_finalize);
    const QByteArray file = QFile::encodeName(path);
    sqlite3_bind_text(s, 1, file.constData(), int(file.size()), SQLITE_STATIC);
    return sqlite3_step(s) == SQLITE_DONE;
}

void registerFunctions(sqlite3 *db)
{
    if (UCollator *collator = openLocalizedCollator()) {
        sqlite3_create_function_v2(db, localizedKeyFunctionName, 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, collator,
                                   localizedKeyFunction, nullptr, nullptr, closeCollator);
    }
    sqlite3_create_function_v2(db, "tavrel_fresh_uuid", 0, SQLITE_UTF8, nullptr, freshUuidFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tavrel_uuid_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, uuidTextFunction,
                               nullptr, nullptr, nullptr);
}

namespace {

// SQLite's own busy timeout (the same pauses, growing to 100 ms, until the timeout has passed), with
// each wait counted for the container: a wait between two connections of one thread is a unit of
// work left open across a write of the other, and lasts the whole timeout.
int containerBusyHandler(void *argument, int tries)
{
    const auto &shared = *static_cast<const ContainerShared *>(argument);
    if (tries == 0)
        shared.busyWaits.fetch_add(1, std::memory_order_relaxed);
    if (shared.busyWaitsFailAtOnce.load(std::memory_order_relaxed))
        return 0;
    static constexpr std::array<int, 12> pauses{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr std::array<int, 12> waitedBefore{0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    const int timeout = shared.options.busyTimeoutMilliseconds;
    const std::size_t step = std::min(std::size_t(tries), pauses.size() - 1);
    int pause = pauses[step];
    const int waited = waitedBefore[step] + (std::size_t(tries) > step ? pause * (tries - int(step)) : 0);
    if (waited + pause > timeout) {
        pause = timeout - waited;
        if (pause <= 0)
            return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    return 1;
}

// One begin's wait for the write lock: from its first refusal until the lock is taken or the
// timeout has passed, woken at every unit's end.
struct WriterWait {
    explicit WriterWait(const ContainerShared &container) : shared(container) {}
    const ContainerShared &shared;
    std::chrono::steady_clock::time_point since{};
    bool waiting = false;
};

int writerBusyHandler(void *argument, int tries)
{
    auto &wait = *static_cast<WriterWait *>(argument);
    const ContainerShared &shared = wait.shared;
    if (!wait.waiting) {
        wait.waiting = true;
        wait.since = std::chrono::steady_clock::now();
        shared.busyWaits.fetch_add(1, std::memory_order_relaxed);
        shared.writersWaiting.fetch_add(1, std::memory_order_acq_rel);
    }
    if (shared.busyWaitsFailAtOnce.load(std::memory_order_relaxed))
        return 0;
    const auto waited = std::chrono::steady_clock::now() - wait.since;
    const auto left = std::chrono::milliseconds(shared.options.busyTimeoutMilliseconds) - waited;
    if (left <= std::chrono::milliseconds(0))
        return 0;
    static constexpr std::array<int, 6> pauses{1, 2, 5, 10, 25, 50};
    const auto pause = std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(pauses[std::min(std::size_t(tries), pauses.size() - 1)]), left);
    std::unique_lock lock(shared.writeTurnLock);
    shared.writeTurnChanged.wait_for(lock, pause);
    return 1;
}

} // namespace

void ContainerShared::noteWriteTurn() const
{
    {
        const std::lock_guard lock(writeTurnLock);
    }
    writeTurnChanged.notify_all();
}

int beginWriteInTurn(sqlite3 *db, const ContainerShared &shared, const char *statement)
{
    WriterWait wait(shared);
    sqlite3_busy_handler(db, &writerBusyHandler, &wait);
    const int rc = sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
    sqlite3_busy_handler(db, &containerBusyHandler, const_cast<ContainerShared *>(&shared));
    if (wait.waiting) {
        shared.writersWaiting.fetch_sub(1, std::memory_order_acq_rel);
        shared.noteWriteTurn();
    }
    return rc;
}

void letWritersGo(const ContainerShared &shared, std::chrono::milliseconds bound)
{
    // Between a pass's units no commit stands in the way of the log starting over: a pass of short
    // units would otherwise grow it by gigabytes (a 100,000-card import's).
    if (shared.checkpointer)
        shared.checkpointer->letLongLogStartOver(std::chrono::seconds(2));
    if (shared.writersWaiting.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock lock(shared.writeTurnLock);
    shared.writeTurnChanged.wait_for(lock, bound,
                                     [&] { return shared.writersWaiting.load(std::memory_order_acquire) == 0; });
}

sqlite3 *openConnection(const ContainerShared &shared, bool readOnly)
{
    sqlite3 *db = nullptr;
    std::string target;
    // A reader opens the file for writing too and is kept from writing by query_only: a connection
    // that cannot write cannot fold the -wal into the file and remove it with the -shm when it is the
    // store's last, as a reader pinned past its container may be.
    int flags = readOnly ? SQLITE_OPEN_READWRITE : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    flags |= SQLITE_OPEN_NOMUTEX;
    target = shared.storePath().toStdString();
    store::prepareSqliteProcess();
    const int rc = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw ObjectStoreError(Code::openFailed, shared.location.path + QStringLiteral(": ") + message, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    // The handler is given the container's shared state, which every context on the connection holds.
    sqlite3_busy_handler(db, &containerBusyHandler, const_cast<ContainerShared *>(&shared));
    try {
        exec(db, "PRAGMA foreign_keys=ON", Code::openFailed);
        if (readOnly)
            exec(db, "PRAGMA query_only=1", Code::openFailed);
        if (!readOnly && shared.options.durability == ContainerOptions::Durability::disposable) {
            // No log: a save writes the pages it changes into the file itself, and syncs nothing. The
            // rollback journal stays on disk (unsynced) rather than in memory, which would hold the
            // old image of every page a large save changes until it commits.
            exec(db, "PRAGMA journal_mode=DELETE", Code::openFailed);
            exec(db, "PRAGMA synchronous=OFF", Code::openFailed);
        } else if (!readOnly) {
            exec(db, "PRAGMA journal_mode=WAL", Code::openFailed);
            const char *synchronous = shared.location.isInMemory() ? "PRAGMA synchronous=OFF"
                                      : shared.options.durability == ContainerOptions::Durability::full
                                          ? "PRAGMA synchronous=FULL"
                                          : "PRAGMA synchronous=NORMAL";
            exec(db, synchronous, Code::openFailed);
            exec(db, WalCheckpointer::fileSizeLimitPragma, Code::openFailed);
            if (shared.checkpointer)
                shared.checkpointer->attach(db);
        }
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    registerFunctions(db);
    registerDerivedFunctions(db, shared.options.derivedTables);
    return db;
}

std::string createTableSql(const Schema &schema, const Entity &e, const QString &tableName)
{
    std::string sql = "CREATE TABLE " + quoted(tableName) + " (" + quoted(QString::fromLatin1(keyColumn))
                      + " INTEGER PRIMARY KEY AUTOINCREMENT, " + quoted(QString::fromLatin1(versionColumn))
                      + " INTEGER NOT NULL DEFAULT 1";
    for (int c = 0; c < e.columnCount(); ++c) {
        const int pi = e.propertyOfColumn[std::size_t(c)];
        const Property &p = e.properties[std::size_t(pi)];
        sql += ", " + quoted(p.name);
        switch (p.type) {
        case PropertyType::text: sql += " TEXT"; break;
        case PropertyType::int64:
        case PropertyType::boolean:
        case PropertyType::instant: sql += " INTEGER"; break;
        case PropertyType::real: sql += " REAL"; break;
        case PropertyType::uuid:
        case PropertyType::bytes:
        case PropertyType::int64Array: sql += " BLOB"; break;
        case PropertyType::toOne: {
            const Entity &target = schema.entity(e.targetEntity[std::size_t(pi)]);
            const Property &inverse = target.properties[std::size_t(e.inverseProperty[std::size_t(pi)])];
            sql += " INTEGER REFERENCES " + quoted(target.name) + "(" + quoted(QString::fromLatin1(keyColumn)) + ")"
                   + (inverse.deleteRule == DeleteRule::cascade ? " ON DELETE CASCADE" : " ON DELETE SET NULL");
            break;
        }
        case PropertyType::toMany: break;
        }
        if (!p.isOptional)
            sql += " NOT NULL";
        if (p.isUnique)
            sql += " UNIQUE";
    }
    sql += ")";
    return sql;
}

std::vector<std::string> createIndexSql(const Schema &, const Entity &e)
{
    std::vector<std::string> out;
    for (int c = 0; c < e.columnCount(); ++c) {
        const Property &p = e.properties[std::size_t(e.propertyOfColumn[std::size_t(c)])];
        if (p.type == PropertyType::toOne)
            out.push_back("CREATE INDEX IF NOT EXISTS " + quoted(e.name + QStringLiteral("__") + p.name) + " ON "
                          + quoted(e.name) + "(" + quoted(p.name) + ")");
    }
    return out;
}

} // namespace tavrel::store::detail
