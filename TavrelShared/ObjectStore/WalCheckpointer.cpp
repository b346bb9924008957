#include "ObjectStore/WalCheckpointer.h"

#include "ObjectStore/SqliteProcess.h"
#include "ObjectStore/StoreInternals.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace tavrel::store::detail {

WalCheckpointer::WalCheckpointer(std::string databasePath) : m_path(std::move(databasePath)) {}

WalCheckpointer::~WalCheckpointer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void WalCheckpointer::attach(sqlite3 *db)
{
    if (const int pageBytes = pageBytesOf(db); pageBytes > 0)
        m_restartPages.store(int(std::max(1LL, restartLogBytes / pageBytes)));
    // Replaces SQLite's automatic checkpoint on this connection, which is a hook of the same kind.
    sqlite3_wal_hook(db, &WalCheckpointer::walHook, this);
}

int WalCheckpointer::walHook(void *self, sqlite3 *, const char *, int pages)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    checkpointer->m_reportedPages.store(pages);
    // The commit returns at once whatever the log's length: copying it back here held the window
    // for the length of that copy, hundreds of milliseconds for a log the thread had not caught up with.
    // A log started over counts from its beginning.
    const int copied = checkpointer->m_copiedPages.load();
    const int fresh = pages >= copied ? pages - copied : pages;
    const int restartPages = checkpointer->m_restartPages.load();
    if (fresh >= wakePages || pages >= restartPages)
        checkpointer->request(pages >= restartPages);
    return SQLITE_OK;
}

void WalCheckpointer::request(bool restart)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_requested = true;
        m_restartWanted = m_restartWanted || restart;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void WalCheckpointer::letLongLogStartOver(std::chrono::milliseconds bound)
{
    if (m_reportedPages.load() < m_restartPages.load())
        return;
    request(true);
    // One pass of the thread: with no commit meanwhile it copies the log whole and starts it over. A
    // pass that cannot (a reader of another container in the way) does not hold every unit for `bound`.
    std::unique_lock lock(m_mutex);
    m_rested.wait_for(lock, bound, [this] { return (!m_requested && !m_checkpointing) || m_stopping.load(); });
}

void WalCheckpointer::run()
{
    sqlite3 *db = nullptr;
    // The log's length when it was last copied whole and not started over: the thread then starts
    // it over once no commit came for idleRestart; -1 when none waits.
    int copiedWholeAt = -1;
    for (;;) {
        bool restart = false;
        bool idle = false;
        {
            std::unique_lock lock(m_mutex);
            const auto woken = [this] { return m_requested || m_stopping.load(); };
            if (copiedWholeAt >= 0)
                m_wake.wait_for(lock, idleRestart, woken);
            else
                m_wake.wait(lock, woken);
            if (m_stopping)
                break;
            idle = !m_requested;
            m_requested = false;
            m_checkpointing = true;
            restart = m_restartWanted;
        }
        bool restarted = false;
        if (idle && m_reportedPages.load() == copiedWholeAt) {
            // Started over only when no commit at all came since the whole copy.
            restarted = restartLog(db);
            copiedWholeAt = -1;
        } else {
            // Asked for, or a pause after commits too few to wake the thread (the end of a run): those
            // are copied as any, and the quiet waited out again, or the log would keep its length
            // until the next run.
            int logFrames = 0;
            const bool copiedWhole = checkpointWhatIsCopyable(db, &logFrames);
            if (db)
                allocateLogAhead(db, m_reportedPages.load());
            restarted = restart && copiedWhole && restartLog(db);
            if (restart && copiedWhole && !restarted) {
                // A reader of another container or process stands in the way (its own pin, say):
                // the log goes unpinned until a writer has started it over, so that it never grows
                // without bound.
                m_yieldingRestart = true;
                releasePins();
            }
            copiedWholeAt = copiedWhole && !restarted && logFrames > 0 ? logFrames : -1;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_checkpointing = false;
            m_idleRestartPending = copiedWholeAt >= 0;
            // Not restarted: the next commit past the mark asks again.
            if (restarted)
                m_restartWanted = false;
        }
        m_rested.notify_all();
    }
    releasePins();
    for (sqlite3 *&pin : m_pins) {
        sqlite3_close_v2(pin);
        pin = nullptr;
    }
    // Last: the store's last connection folds the log into the file as it closes.
    sqlite3_close_v2(db);
}

bool WalCheckpointer::restartLog(sqlite3 *db)
{
    // Tried only when no commit came since a pass copied the log whole, so that the write lock is
    // held for no copy, only for the new header's flush; without a busy handler a try that meets a
    // writer gives up at once, the pin still held.
    for (int attempt = 0; attempt < restartAttempts && !m_stopping.load(); ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(restartPause);
        int logFrames = 0;
        if (!checkpointWhatIsCopyable(db, &logFrames) || m_reportedPages.load() != logFrames)
            continue;
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            continue;
        // This transaction reads the file alone (the log is copied whole), so once the pins are let
        // go no reader stands in the way of its commit starting the log over.
        releasePins();
        int version = 0;
        sqlite3_stmt *read = nullptr;
        bool written = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
                       sqlite3_step(read) == SQLITE_ROW;
        if (written)
            version = sqlite3_column_int(read, 0);
        sqlite3_finalize(read);
        const std::string rewrite = "PRAGMA user_version = " + std::to_string(version);
        written = written && sqlite3_exec(db, rewrite.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!written) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            continue;
        }
        // Pinned again before anything is copied: the one frame written is beyond the copy, so the
        // pin holds the writers to appending. Started over when the log is now shorter than it was
        // (a reader of the main connection in the way leaves the write appended instead).
        if (!m_yieldingRestart)
            (void)movePin();
        int after = 0;
        int copied = 0;
        if (passiveCheckpoint(db, after, copied) && after < logFrames) {
            ++m_restarts;
            return true;
        }
    }
    return false;
}

void WalCheckpointer::allocateLogAhead(sqlite3 *db, int logFrames)
{
    // A log's header and each frame's, in bytes.
    constexpr long long logHeaderBytes = 32;
    constexpr long long frameHeaderBytes = 24;
    if (m_pageSize <= 0) {
        m_pageSize = pageBytesOf(db);
        if (m_pageSize <= 0)
            return;
    }
    // Opened for each call: SQLite takes no locks on the log's file, so this descriptor's closing
    // lets none go, and a log file made anew is the one allocated.
    const std::string logPath = m_path + "-wal";
    const int file = ::open(logPath.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        return;
    struct stat status {};
    const long long end = logHeaderBytes + static_cast<long long>(logFrames) * (frameHeaderBytes + m_pageSize);
    if (::fstat(file, &status) == 0 && status.st_size < end + logAheadLowWater) {
        // A file system without room or without the call leaves the log to grow as it writes: only
        // the commits' speed depends on it.
        (void)::fallocate(file, 0, status.st_size, end + logAheadBytes - status.st_size);
    }
    ::close(file);
}

bool WalCheckpointer::ensureOpen(sqlite3 *&db)
{
    store::prepareSqliteProcess();
    // A new connection learns that the file is in WAL mode only once it has read it.
    if (!db && (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
                || sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK
                || sqlite3_exec(db, fileSizeLimitPragma, nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_close_v2(db);
        db = nullptr;
        return false;
    }
    return true;
}

bool WalCheckpointer::passiveCheckpoint(sqlite3 *db, int &logFrames, int &copiedFrames)
{
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames) != SQLITE_OK
        || logFrames < 0)
        return false;
    ++m_completed;
    m_copiedPages.store(copiedFrames);
    return true;
}

bool WalCheckpointer::movePin()
{
    const int spare = m_heldPin == 0 ? 1 : 0;
    if (!ensureOpen(m_pins[spare]))
        return false;
    if (sqlite3_exec(m_pins[spare], "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(m_pins[spare], "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    if (m_heldPin >= 0)
        sqlite3_exec(m_pins[m_heldPin], "COMMIT", nullptr, nullptr, nullptr);
    m_heldPin = spare;
    return true;
}

void WalCheckpointer::releasePins()
{
    if (m_heldPin >= 0)
        sqlite3_exec(m_pins[m_heldPin], "COMMIT", nullptr, nullptr, nullptr);
    m_heldPin = -1;
}

bool WalCheckpointer::checkpointWhatIsCopyable(sqlite3 *&db, int *copiedLogFrames)
{
    if (!ensureOpen(db))
        return false; // the next commit past the threshold asks again
    // Commits that landed meanwhile are copied too, for as long as each pass gets further: each pass
    // first moves the pin to the log's end. Only while frames lie beyond the last copy: a pin taken
    // on a log copied whole reads the file alone and would hold no writer back. Busy (another
    // checkpoint, or a connection in exclusive mode) is no failure: the next request retries.
    int copied = -1;
    if (m_yieldingRestart && m_reportedPages.load() < m_restartPages.load())
        m_yieldingRestart = false;
    for (;;) {
        if (!m_yieldingRestart && (m_heldPin < 0 || m_reportedPages.load() > m_copiedPages.load()))
            (void)movePin(); // without a pin the copy goes on, and a writer may start the log over
        int logFrames = 0;
        int copiedFrames = 0;
        if (!passiveCheckpoint(db, logFrames, copiedFrames))
            return false;
        if (copiedFrames >= logFrames) {
            if (copiedLogFrames)
                *copiedLogFrames = logFrames;
            return true;
        }
        if (copiedFrames <= copied || m_stopping.load())
            return false;
        copied = copiedFrames;
    }
}

bool WalCheckpointer::waitUntilRested(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_rested.wait_for(lock, timeout, [this] {
        return (!m_requested && !m_checkpointing && !m_idleRestartPending) || m_stopping;
    });
}

} // namespace tavrel::store::detail
