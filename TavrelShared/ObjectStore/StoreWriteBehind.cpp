#include "ObjectStore/StoreWriteBehind.h"

#include <QFile>

#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tavrel::store {

StoreWriteBehind::StoreWriteBehind(const QString &path, std::chrono::milliseconds interval)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // Any descriptor of the file reaches its cached pages: a read-only one writes nothing itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    try {
        m_thread = std::thread([this, fd, interval] { run(fd, interval); });
    } catch (const std::system_error &) {
        ::close(fd);
    }
#else
    (void)path;
    (void)interval;
#endif
}

StoreWriteBehind::~StoreWriteBehind()
{
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int StoreWriteBehind::passes() const
{
    const std::lock_guard guard(m_lock);
    return m_passes;
}

void StoreWriteBehind::run(int fd, std::chrono::milliseconds interval)
{
    std::unique_lock guard(m_lock);
    for (;;) {
        if (m_changed.wait_for(guard, interval, [this] { return m_stopping; }))
            break;
        guard.unlock();
#ifdef SYNC_FILE_RANGE_WRITE
        // Starts the writes of the pages not yet on their way and returns; a range of 0, 0 is the
        // whole file, however long it has grown. A failure here is met again by the owner's sync.
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        guard.lock();
        ++m_passes;
    }
    guard.unlock();
    ::close(fd);
}

} // namespace tavrel::store
