#pragma once

// A plain TCP client for servers on 127.0.0.1 that run on the test's own event loop: it sends raw
// bytes and collects whatever comes back until the server closes the connection, spinning the loop
// meanwhile so the server can work. For tests of hand-written HTTP handling, where a real HTTP
// client would repair or refuse the malformed requests under test.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace tavrel::testing {

struct RawExchange {
    bool connected = false;
    bool closedByServer = false; // false: still open when the wait ended
    QByteArray received;
    std::chrono::milliseconds elapsed{0}; // from connecting until the close or the end of the wait
};

// Spins the event loop until the predicate holds or the time is up; answers the predicate.
inline bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit.count()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// One connection that the test keeps open while it does other things.
class RawLoopbackConnection {
public:
    // Connects from the given local address (127.0.0.1 unless told) and waits for the connection.
    explicit RawLoopbackConnection(quint16 port, const QHostAddress &from = QHostAddress(QHostAddress::LocalHost))
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_result.received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] {
            m_result.closedByServer = true;
            m_result.elapsed = std::chrono::milliseconds(m_clock.elapsed());
        });
        if (from != QHostAddress(QHostAddress::LocalHost))
            m_socket.bind(from, 0);
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        m_clock.start();
        m_result.connected = spinUntil([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState || m_socket.state() == QAbstractSocket::UnconnectedState;
        }) && (m_socket.state() == QAbstractSocket::ConnectedState || m_result.closedByServer);
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // Waits until the server closes the connection or the time is up.
    const RawExchange &waitForClose(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        spinUntil([this] { return m_result.closedByServer; }, limit);
        if (!m_result.closedByServer)
            m_result.elapsed = std::chrono::milliseconds(m_clock.elapsed());
        return m_result;
    }

    [[nodiscard]] const RawExchange &result() const { return m_result; }

private:
    QTcpSocket m_socket;
    QElapsedTimer m_clock;
    RawExchange m_result;
};

// Sends the bytes on a new connection and waits for the server to close it.
inline RawExchange rawExchange(quint16 port, const QByteArray &bytes,
                               std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    RawLoopbackConnection connection(port);
    connection.send(bytes);
    return connection.waitForClose(limit);
}

} // namespace tavrel::testing
