#pragma once

// The browser sign-in's callback listener: a tiny HTTP/1.1 server on 127.0.0.1 at a port the system
// picks, for one sign-in attempt. It answers every request with a short plain-text page and closes
// the connection; the one request that carries the armed flow's outcome becomes a callback event.
// It ends when its owner finishes it, when the listener fails, or when its time limit runs out.
// Main thread only.

#include "Accounts/BrowserSignInError.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <variant>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tavrel {

class SignInLoopback final : public QObject {
    Q_OBJECT

public:
    // The listener accepts connections on this port of 127.0.0.1.
    struct Ready {
        quint16 port = 0;
        friend bool operator==(const Ready &, const Ready &) = default;
    };
    // The awaited request arrived (reported once its page has been sent).
    struct Callback {
        enum class Kind { code, error };
        Kind kind = Kind::code;
        QString value; // the value of the "code" or "error" query item
        friend bool operator==(const Callback &, const Callback &) = default;
    };
    using Event = std::variant<Ready, Callback>;

    static constexpr int maxOpenConnections = 8;
    static constexpr qsizetype maxHeadBytes = 8192;
    static constexpr std::chrono::milliseconds connectionLifetime{5000};

    // Starts listening; the time limit counts from here. Throws BrowserSignInError::callbackUnavailable
    // when no listener can be made.
    [[nodiscard]] static std::unique_ptr<SignInLoopback> create(std::chrono::milliseconds timeLimit);
    ~SignInLoopback() override;

    // The next event in order of arrival. Nothing when the events ended without an error, or when
    // interrupt() woke the wait; the events' error when they ended with one (events reported before
    // the end come first). One waiter at a time.
    [[nodiscard]] QCoro::Task<std::optional<Event>> nextEvent();
    // Wakes a waiting nextEvent() without an event, so that its caller can look at its cancellation.
    void interrupt();

    // The flow whose callback is accepted; none accepts no request. Set just before the user goes to
    // the browser; cleared once a callback is accepted, so at most one is.
    [[nodiscard]] const std::optional<QUuid> &expectedFlow() const { return m_expectedFlow; }
    void setExpectedFlow(const std::optional<QUuid> &flow) { m_expectedFlow = flow; }

    // Closes the listener and every connection and ends the events, with the error or normally. Later
    // calls do nothing.
    void finish(std::optional<BrowserSignInError> error = std::nullopt);
    [[nodiscard]] bool isFinished() const { return m_finished; }
    // The listening port; 0 once finished.
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] int openConnectionCount() const { return static_cast<int>(m_connections.size()); }

private:
    SignInLoopback();

    struct Connection {
        QByteArray buffer;
        std::optional<Callback> pendingCallback; // reported once its page has gone
        bool answered = false;
    };

    // The outcome in a request head (the bytes before its first CR LF CR LF), or nothing when any
    // check fails: the head must be a GET of "/auth/callback" with "flow" (the expected flow) and
    // either "code" or "error", and its one "host" header must name 127.0.0.1 and the port.
    [[nodiscard]] std::optional<Callback> parseCallback(const QByteArray &head) const;

    void acceptPending();
    void readFrom(QTcpSocket *socket);
    void respond(QTcpSocket *socket);
    // Removes and closes the connection; a callback waiting on its page is reported then.
    void closeConnection(QTcpSocket *socket);
    void post(Event event);
    // Resumes the waiting nextEvent() from the event loop, at most once per wait.
    void wakeWaiter();

    // Suspends nextEvent() until wakeWaiter().
    struct EventWait {
        SignInLoopback *loopback;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { loopback->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };

    QTcpServer *m_server = nullptr;
    QTimer *m_timeLimit = nullptr;
    QHash<QTcpSocket *, Connection> m_connections;
    std::optional<QUuid> m_expectedFlow;
    std::deque<Event> m_events;
    std::optional<BrowserSignInError> m_endError;
    bool m_finished = false;
    std::coroutine_handle<> m_waiter;
    bool m_interrupted = false;
};

} // namespace tavrel
