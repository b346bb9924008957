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

int WalCheckpointer::walHook(void *self, sqlite3 *db, const char *schemaName, int pages)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    // The thread had its turn when the log was past its mark before this commit and the thread has
    // served that request since: a log still this long is one it could not copy.
    const bool threadWasAsked = checkpointer->m_reportedPages.exchange(pages) >= wakePages;
    if (pages >= syncPages && threadWasAsked && checkpointer->resting())
        sqlite3_wal_checkpoint_v2(db, schemaName, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    else if (pages >= wakePages)
        checkpointer->request();
    return SQLITE_OK; // a checkpoint that could not run leaves the commit as it is
}

bool WalCheckpointer::resting()
{
    const std::lock_guard lock(m_mutex);
    return !m_requested && !m_checkpointing;
}

void WalCheckpointer::request()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_requested = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void WalCheckpointer::run()
{
    sqlite3 *db = nullptr;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_requested || m_stopping; });
            if (m_stopping)
                break;
            m_requested = false;
            m_checkpointing = true;
        }
        checkpointWhatIsCopyable(db);
        {
            const std::lock_guard lock(m_mutex);
            m_checkpointing = false;
        }
        m_rested.notify_all();
    }
    sqlite3_close_v2(db);
}

void WalCheckpointer::checkpointWhatIsCopyable(sqlite3 *&db)
{
    store::prepareSqliteProcess();
    // A new connection learns that the file is in WAL mode only once it has read it.
    if (!db && (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
                || sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_close_v2(db);
        db = nullptr;
        return; // the next commit past the threshold asks again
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
            break;
        ++m_completed;
        if (copiedFrames >= logFrames || copiedFrames <= copied || m_stopping.load())
            break;
        copied = copiedFrames;
    }
}

bool WalCheckpointer::waitUntilRested(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_rested.wait_for(lock, timeout, [this] { return (!m_requested && !m_checkpointing) || m_stopping; });
}

} // namespace tavrel::store::detail
