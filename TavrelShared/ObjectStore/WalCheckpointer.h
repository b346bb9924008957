#pragma once

// Copies a file store's write-ahead log back into the database on a thread of its own, so that a
// commit never waits for a checkpoint and its flushes to disk: SQLite would otherwise run one inside
// the commit that takes the log past its threshold. Writing connections report the log's size after
// each commit; once `wakePages` frames came since the last copy the thread is woken for a passive
// checkpoint, which waits for no one.
//
// Nor does a commit start the log over: the commit that does writes the log's new header and syncs
// it to disk before its own frames (SQLite's guard against a power loss reordering the writes), a
// flush of 50-500 ms on a busy disk, on the writer's thread. So the thread holds a read transaction
// of its own (a pin) at the log's end while it copies: the log is copied up to the pin, and a
// writer finding it copied whole still cannot start it over under a reader, so it appends. The
// thread moves the pin to the log's new end before each copy (a second pin taken first, then the old
// one let go), and starts the log over itself, with a write of its own that changes nothing (the
// user version written again), which pays that flush on this thread: once commits paused for
// `idleRestart` after a whole copy, or, under a run of commits that never pauses so long, once the
// log reached `restartLogBytes` (tried for a short while, giving up at once when a writer is in the
// way; a commit that comes meanwhile waits for it as for any writer, so the bound is set well past
// what a sync cycle or an import step writes between its pauses). Should that fail (a reader of
// another container or process in the way), the thread holds no pin until a writer has started the
// log over, as SQLite does, so the log stays bounded. No commit ever copies the log.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace tavrel::store::detail {

class WalCheckpointer {
public:
    static constexpr int wakePages = 1000; // SQLite's own automatic checkpoint threshold
    // Counted in bytes: a store with larger pages reaches it in fewer frames.
    static constexpr long long restartLogBytes = 256LL * 1024 * 1024;
    // Whoever starts the log over cuts its file back to this size: a long run of commits (an import's
    // short saves) may grow the log to gigabytes before a pause lets it start over, and SQLite would
    // otherwise keep the file at its largest for as long as the store is open.
    static constexpr const char *fileSizeLimitPragma = "PRAGMA journal_size_limit=67108864"; // 64 MiB
    static constexpr std::chrono::milliseconds idleRestart{2000};

    explicit WalCheckpointer(std::string databasePath);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Takes over the connection's checkpoints; the connection must close before this object goes.
    // Reads the store's page size from it.
    void attach(sqlite3 *db);

    // Checkpoints run on the thread so far, for tests and diagnostics.
    [[nodiscard]] std::uint64_t completedCheckpoints() const { return m_completed.load(); }
    // Waits until the thread has served every request and rests; false when the timeout came first.
    // For tests, which must not guess from timing whether a checkpoint is still running. A log copied
    // whole is started over first, once no commit came for `idleRestart`.
    bool waitUntilRested(std::chrono::milliseconds timeout);
    // For a run of commits that pauses between them (an import's short saves, which never pause long
    // enough for the thread to start the log over otherwise): once the log is past restartLogBytes, asks
    // the thread to copy it whole and start it over while the caller holds back its next commit, and
    // waits up to `bound` for that pass. Returns at once for a shorter log.
    void letLongLogStartOver(std::chrono::milliseconds bound);
    // Times the thread started the log over itself.
    [[nodiscard]] std::uint64_t completedRestarts() const { return m_restarts.load(); }

private:
    static int walHook(void *self, sqlite3 *db, const char *schemaName, int pages);
    void request(bool restart);
    void run();
    // Opens the thread's connection when it has none; false when it cannot.
    bool ensureOpen(sqlite3 *&db);
    // Copies what it can, moving the pin to the log's end first; answers whether the log was copied
    // whole, and then its length in frames.
    bool checkpointWhatIsCopyable(sqlite3 *&db, int *copiedLogFrames = nullptr);
    // One passive checkpoint: false on a failure; else the log's length and the frames copied.
    bool passiveCheckpoint(sqlite3 *db, int &logFrames, int &copiedFrames);
    // Takes the spare pin at the log's end and lets the held one go; false when it could not.
    bool movePin();
    void releasePins();
    // Starts the log over with a write of its own; false when no try found the way clear.
    bool restartLog(sqlite3 *db);
    // Keeps the log's file allocated some way past the log's end (`logFrames` long). A commit that
    // appends past the file's end has the file system reserve its blocks and move the file's end,
    // each under a lock of the file that the write-back of the log's earlier pages (a checkpoint's
    // flush of the log) holds while it allocates them: on a busy disk the commit waited 50-200 ms
    // for it. Into blocks allocated ahead it writes as into any page. (SQLite reads a log only up to
    // its first frame that does not check, so zeros past the end are no frames.)
    void allocateLogAhead(sqlite3 *db, int logFrames);
    static constexpr long long logAheadBytes = 32LL * 1024 * 1024;
    static constexpr long long logAheadLowWater = 16LL * 1024 * 1024;
    static constexpr int restartAttempts = 50;
    static constexpr std::chrono::milliseconds restartPause{2};

    std::string m_path;
    int m_pageSize = 0; // the store's, read once by the thread
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_rested;
    bool m_requested = false;
    bool m_checkpointing = false;
    bool m_idleRestartPending = false; // a whole copy waits for a pause of the commits
    bool m_restartWanted = false; // the log reached restartLogBytes since the thread last restarted it
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_completed{0};
    std::atomic<std::uint64_t> m_restarts{0};
    std::atomic<int> m_reportedPages{0}; // the log's length the last commit reported
    std::atomic<int> m_copiedPages{0};   // the log's length the last copy reached
    std::atomic<int> m_restartPages{int(restartLogBytes / 4096)}; // restartLogBytes in the store's frames
    // The thread's two pins: connections of their own, the held one (if any) in a read transaction.
    sqlite3 *m_pins[2] = {nullptr, nullptr};
    int m_heldPin = -1;
    // Set when the thread could not start a log past restartLogBytes over: no pin until a writer has.
    bool m_yieldingRestart = false;
    std::thread m_thread; // started by the first request
};

} // namespace tavrel::store::detail
