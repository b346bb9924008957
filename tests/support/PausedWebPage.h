#pragma once

// Holds a web view's page process still for a while, as a loaded machine does: SIGSTOP now and
// SIGCONT from the event loop after the given time (and at the latest when the holder goes), so the
// keys and messages sent meanwhile wait in the engine's queues.

#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <signal.h>
#include <sys/types.h>

namespace tavrel::testing_support {

class PausedWebPage {
public:
    explicit PausedWebPage(QQuickItem *webView) : m_view(webView) {}
    PausedWebPage(const PausedWebPage &) = delete;
    PausedWebPage &operator=(const PausedWebPage &) = delete;
    ~PausedWebPage() { resume(); }

    [[nodiscard]] pid_t process() const
    {
        return m_view ? static_cast<pid_t>(m_view->property("renderProcessPid").toLongLong()) : 0;
    }
    [[nodiscard]] bool hasProcess() const { return process() > 0; }

    void pauseFor(int milliseconds)
    {
        resume();
        m_paused = process();
        if (m_paused <= 0)
            return;
        ::kill(m_paused, SIGSTOP);
        QTimer::singleShot(milliseconds, &m_timerContext, [this, paused = m_paused] {
            if (m_paused == paused)
                resume();
        });
    }

    void resume()
    {
        if (m_paused > 0)
            ::kill(m_paused, SIGCONT);
        m_paused = 0;
    }

private:
    QPointer<QQuickItem> m_view;
    pid_t m_paused = 0;
    // Its timers go with the holder.
    QObject m_timerContext;
};

} // namespace tavrel::testing_support
