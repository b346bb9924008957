#pragma once

// Copies a file store's write-ahead log back into the database on a thread of its own, so that a
// commit never waits for a checkpoint and its flushes to disk: SQLite would otherwise run one inside
// the commit that takes the log past its threshold. Writing connections report the log's size after
// each commit; past `wakePages` the thread is woken for a passive checkpoint, which waits for no one.
// A log copied whole starts over at the next commit, but only when the copy was done before that
// commit's unit of work began: under a steady run of commits the thread is always one behind, and
// the log grows on. Once it reaches `restartPages` the thread, having copied what it could, also asks
// for a restart of the log (SQLite's restart checkpoint, tried only when no commit came since the log
// was copied whole, so that it holds the write lock for no copy; it gives up at once when a writer or
// a reader is in the way, and is tried for a short while, then again after a later commit), so the
// log never grows without bound. No commit ever copies the log itself.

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
    static constexpr int restartPages = 16000;

    explicit WalCheckpointer(std::string databasePath);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Takes over the connection's checkpoints; the connection must close before this object goes.
    void attach(sqlite3 *db);

    // Checkpoints run on the thread so far, for tests and diagnostics.
    [[nodiscard]] std::uint64_t completedCheckpoints() const { return m_completed.load(); }
    // Waits until the thread has served every request and rests; false when the timeout came first.
    // For tests, which must not guess from timing whether a checkpoint is still running.
    bool waitUntilRested(std::chrono::milliseconds timeout);

private:
    static int walHook(void *self, sqlite3 *db, const char *schemaName, int pages);
    void request(bool restart);
    void run();
    // Copies what it can; answers whether the log was copied whole, and then its length in frames.
    bool checkpointWhatIsCopyable(sqlite3 *&db, int *copiedLogFrames = nullptr);
    // Makes the next commit start the log over; false when no try found the way clear.
    bool restartLog(sqlite3 *db);
    static constexpr int restartAttempts = 50;
    static constexpr std::chrono::milliseconds restartPause{2};

    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_rested;
    bool m_requested = false;
    bool m_checkpointing = false;
    bool m_restartWanted = false; // the log reached restartPages since the thread last restarted it
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_completed{0};
    std::atomic<int> m_reportedPages{0}; // the log's length the last commit reported
    std::thread m_thread; // started by the first request
};

} // namespace tavrel::store::detail
