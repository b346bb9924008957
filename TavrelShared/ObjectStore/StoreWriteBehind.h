#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavrel::store {

// Hands what a file's writers left in the kernel's cache to the disk while they go on writing, a
// pass every `interval` on a thread of its own, without waiting for the disk. A copy that is synced
// once at its end (an upgrade's) would otherwise gather gigabytes of unwritten pages: its sync then
// waits for all of them, and every write made meanwhile past the kernel's limit of unwritten pages
// is held up as they go out. A page written again after its pass goes out again: a pass a second
// keeps what is left small while the many writes of a page within a second still go out once.
// Nothing here makes anything durable: the owner still syncs. Where the system offers no such
// hand-over, or the file cannot be opened, it does nothing.
class StoreWriteBehind {
public:
    explicit StoreWriteBehind(const QString &path, std::chrono::milliseconds interval = std::chrono::seconds(1));
    // Stops the passes; the writes handed over go on in the kernel.
    ~StoreWriteBehind();
    StoreWriteBehind(const StoreWriteBehind &) = delete;
    StoreWriteBehind &operator=(const StoreWriteBehind &) = delete;

    // Passes made so far (each a hand-over of the whole file's unwritten pages).
    [[nodiscard]] int passes() const;

private:
    void run(int fd, std::chrono::milliseconds interval);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopping = false;
    int m_passes = 0;
    std::thread m_thread;
};

} // namespace tavrel::store
