#pragma once

// Makes a folder read-only for the calling thread, also when the tests run as root (as CI does),
// where the mode bits alone stop nothing: the folder loses its write bits and, for root, this
// thread's file access runs as the unprivileged "nobody" (setfsuid), which drops the capabilities
// that override file modes. Other threads keep their access. The folders above it must let others
// search them. `restore` (or the end of the guard) gives the access back.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::testing_support {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_madeReadOnly = ::chmod(m_path.constData(), 0555) == 0;
        if (::geteuid() == 0) {
            ::setfsuid(nobodyUserID);
            // setfsuid answers the earlier value whatever happened: asking again tells.
            m_droppedRoot = ::setfsuid(nobodyUserID) == int(nobodyUserID);
        }
    }
    ~ReadOnlyFolder() { restore(); }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether writing below the folder now really fails for this thread.
    [[nodiscard]] bool isInForce() const { return m_madeReadOnly && (::geteuid() != 0 || m_droppedRoot); }

    void restore()
    {
        if (m_droppedRoot)
            ::setfsuid(0);
        m_droppedRoot = false;
        if (m_madeReadOnly)
            ::chmod(m_path.constData(), 0755);
        m_madeReadOnly = false;
    }

private:
    static constexpr uid_t nobodyUserID = 65534;
    QByteArray m_path;
    bool m_madeReadOnly = false;
    bool m_droppedRoot = false;
};

} // namespace tavrel::testing_support
