#pragma once

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel::store {

// Scratch files beside a store (a table fill's, a migration's) removed while other work goes on. A
// file's name goes at once, so a new file of that name can be made right away and nothing is left to
// find; what costs, freeing the space and the cached pages of a file of a gigabyte, happens at the
// last close of the file, which a thread of its own makes. Whoever owns it (an upgrade) destroys it
// before it returns, on success and failure alike: by then every file handed over is freed.
class ScratchRemoval {
public:
    ScratchRemoval() = default;
    // Waits until every file handed over is freed.
    ~ScratchRemoval();
    ScratchRemoval(const ScratchRemoval &) = delete;
    ScratchRemoval &operator=(const ScratchRemoval &) = delete;

    // Removes the file's name now and hands its space to the thread; a missing file is nothing to do.
    // Where the file cannot be held open or the thread cannot start, the file is removed in place.
    void remove(const QString &path);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_open; // descriptors of removed files, closed by the thread
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tavrel::store
