#include "ObjectStore/ScratchRemoval.h"

#include <QFile>

#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tavrel::store {

ScratchRemoval::~ScratchRemoval()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Handed over with no thread to close them.
    for (const int fd : m_open)
        ::close(fd);
}

void ScratchRemoval::remove(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QFile::remove(path); // absent, or not readable: its name goes in place all the same
        return;
    }
    if (::unlink(file.constData()) != 0) {
        ::close(fd);
        QFile::remove(path);
        return;
    }
    std::unique_lock guard(m_lock);
    m_open.push_back(fd);
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // No thread: the space is freed here.
            m_open.pop_back();
            guard.unlock();
            ::close(fd);
            return;
        }
    }
    guard.unlock();
    m_changed.notify_all();
}

void ScratchRemoval::run()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [this] { return m_stopping || !m_open.empty(); });
        if (m_open.empty())
            return; // stopping, with every file freed
        std::vector<int> closing;
        closing.swap(m_open);
        guard.unlock();
        for (const int fd : closing)
            ::close(fd);
        guard.lock();
    }
}

} // namespace tavrel::store
