#pragma once

// How a waiting copy reaches the copy that holds the library: the holder listens on a local socket
// named after the library folder, and "raise" asks it to bring its window forward.

#include <QObject>
#include <QString>

#include <cstdint>

class QLocalServer;

namespace tavrel {

[[nodiscard]] QString otherCopyServerName(const QString &libraryRoot);

class OtherCopyListener : public QObject {
    Q_OBJECT
public:
    // Only the lock holder listens, so a name left behind by a crashed holder is removed first.
    explicit OtherCopyListener(const QString &libraryRoot, QObject *parent = nullptr);
    [[nodiscard]] bool isListening() const;

signals:
    void raiseRequested();

private:
    QLocalServer *m_server;
};

// The process exists (signal 0 reaches it, or it exists under another user).
[[nodiscard]] bool isProcessAlive(std::int32_t processIdentifier);
// Whether the holder's socket accepts a connection within the timeout.
[[nodiscard]] bool otherCopyAnswers(const QString &libraryRoot, int timeoutMilliseconds = 200);
// Sends "raise"; true once it was handed to the holder's socket.
[[nodiscard]] bool askOtherCopyToRaise(const QString &libraryRoot, int timeoutMilliseconds = 500);

} // namespace tavrel
