#include "ObjectStore/WalCheckpointer.h"

#include "ObjectStore/SqliteProcess.h"

#include <sqlite3.h>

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
    // Replaces SQLite's automatic checkpoint on this connection, which is a hook of the same kind.
    sqlite3_wal_hook(db, &WalCheckpointer::walHook, this);
}

int WalCheckpointer::walHook(void *self, sqlite3 *, const char *, int pages)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    checkpointer->m_reportedPages.store(pages);
    // The commit returns at once whatever the log's length: copying it back here held the window
    // for the length of that copy, hundreds of milliseconds for a log the thread had not caught up with.
    if (pages >= wakePages)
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

void WalCheckpointer::run()
{
    sqlite3 *db = nullptr;
    for (;;) {
        bool restart = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_requested || m_stopping; });
            if (m_stopping)
                break;
            m_requested = false;
            m_checkpointing = true;
            restart = m_restartWanted;
        }
        const bool copiedWhole = checkpointWhatIsCopyable(db);
        const bool restarted = restart && copiedWhole && restartLog(db);
        {
            const std::lock_guard lock(m_mutex);
            m_checkpointing = false;
            // Not restarted: the next commit asks again.
            if (restarted)
                m_restartWanted = false;
        }
        m_rested.notify_all();
    }
    sqlite3_close_v2(db);
}

bool WalCheckpointer::restartLog(sqlite3 *db)
{
    // A restart checkpoint takes the write lock, copies what is left and needs every reader past the
    // log. It is tried only when no commit came since a passive pass copied the log whole, so it
    // finds nothing to copy and holds the lock for no copy and no flush; and for a short while, as a
    // long run of commits leaves few such moments. Without a busy handler a try that meets a writer
    // or a reader gives up at once.
    for (int attempt = 0; attempt < restartAttempts && !m_stopping.load(); ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(restartPause);
        int logFrames = 0;
        if (!checkpointWhatIsCopyable(db, &logFrames) || m_reportedPages.load() != logFrames)
            continue;
        if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) == SQLITE_OK) {
            ++m_completed;
            return true;
        }
    }
    return false;
}

bool WalCheckpointer::checkpointWhatIsCopyable(sqlite3 *&db, int *copiedLogFrames)
{
    store::prepareSqliteProcess();
    // A new connection learns that the file is in WAL mode only once it has read it.
    if (!db && (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
                || sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_close_v2(db);
        db = nullptr;
        return false; // the next commit past the threshold asks again
    }
    // Commits that landed meanwhile are copied too, for as long as each pass gets further: the log
    // starts over only once it is copied whole. Busy (another checkpoint, or a connection in
    // exclusive mode) is no failure: the next request retries.
    int copied = -1;
    for (;;) {
        int logFrames = 0;
        int copiedFrames = 0;
        if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames) != SQLITE_OK
            || logFrames < 0)
            return false;
        ++m_completed;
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
    return m_rested.wait_for(lock, timeout, [this] { return (!m_requested && !m_checkpointing) || m_stopping; });
}

} // namespace tavrel::store::detail
