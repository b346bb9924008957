/*
 * Lets one copy signal another over a local socket whose name both sides derive from the library
 * folder. The listener turns each complete command line it recognises into a signal, while the
 * client functions connect briefly and block for a limited time.
 */
#include "LibraryLocation/OtherCopyChannel.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <csignal>

namespace tavrel {

namespace {

constexpr QByteArrayView otherCopyRaiseCommand = "raise\n";

} // namespace

QString otherCopyServerName(const QString &libraryRoot)
{
    // Hashing gives a name of 39 characters however long the path is: 15 of prefix and 24 hex
    // digits. Both copies must pass the same spelling of the path.
    const QByteArray digest = QCryptographicHash::hash(libraryRoot.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("tavrel-library-") + QString::fromLatin1(digest);
}

OtherCopyListener::OtherCopyListener(const QString &libraryRoot, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    const QString name = otherCopyServerName(libraryRoot);
    QLocalServer::removeServer(name);
    // Set before listen, which applies it when the socket is created.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may cover several waiting connections, so all are drained.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A partial line stays buffered until its newline arrives.
                while (socket->canReadLine()) {
                    if (socket->readLine() == QByteArray(otherCopyRaiseCommand.data(), otherCopyRaiseCommand.size())) {
                        emit raiseRequested();
                    }
                }
            });
        }
    });
}

bool OtherCopyListener::isListening() const
{
    return m_server->isListening();
}

bool isProcessAlive(std::int32_t processIdentifier)
{
    // For kill, 0 and negative numbers address process groups, not one process.
    if (processIdentifier <= 0)
        return false;
    return ::kill(processIdentifier, 0) == 0 || errno == EPERM;
}

bool otherCopyAnswers(const QString &libraryRoot, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(otherCopyServerName(libraryRoot));
    const bool answered = socket.waitForConnected(timeoutMilliseconds);
    socket.abort();
    return answered;
}

bool askOtherCopyToRaise(const QString &libraryRoot, int timeoutMilliseconds)
{
    // The timeout bounds each of two waits, so 500 can block for about 1000 ms.
    QLocalSocket socket;
    socket.connectToServer(otherCopyServerName(libraryRoot));
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(otherCopyRaiseCommand.data(), otherCopyRaiseCommand.size());
    // Delivered once written: the holder reads it on its own event loop.
    const bool sent = socket.waitForBytesWritten(timeoutMilliseconds);
    socket.disconnectFromServer();
    return sent;
}

} // namespace tavrel
