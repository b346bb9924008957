/*
 * Serves the browser's callback over plain sockets and hands the outcome to a waiting coroutine. A
 * new connection is registered in acceptPending(), collected by readFrom() until its head is
 * complete, and judged and answered by respond(); closeConnection() then posts an accepted
 * callback to the event queue that nextEvent() drains. Sockets, timer and coroutine meet only in
 * that queue, the connection table and the finished flag. Because finish() sets the flag first,
 * whatever arrives afterwards is dropped.
 */
#include "Accounts/BrowserSignIn/SignInLoopback.h"

#include "Foundation/Uuid.h"

#include <QHostAddress>
#include <QList>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace tavrel {

namespace {

const QByteArray loopbackHeadEnd = QByteArrayLiteral("\r\n\r\n");

// Spaces and tabs only: the header rule trims nothing else.
QString trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

// A header line as name and value: the first colon after a non-empty piece separates them, leading
// colons are skipped, and a line whose value would be empty is no header.
std::optional<std::pair<QString, QString>> loopbackHeaderLine(QStringView line)
{
    // For "::A: b" the name starts at 2 and the separator is at 3, giving "a" and "b". "A:" is
    // dropped because nothing follows the colon, while "A: " gives an empty value. Names are
    // lowered so that lookups ignore case.
    qsizetype nameStart = 0;
    while (nameStart < line.size() && line[nameStart] == QLatin1Char(':'))
        ++nameStart;
    const qsizetype colon = line.indexOf(QLatin1Char(':'), nameStart);
    if (colon < 0 || colon + 1 >= line.size())
        return std::nullopt;
    return std::pair{line.mid(nameStart, colon - nameStart).toString().toLower(),
                     trimSpacesAndTabs(line.mid(colon + 1))};
}

// The value is absent for an item without "=" and empty for one that ends in it; parseCallback()
// refuses both for the outcome.
struct LoopbackQueryItem {
    QString name;
    std::optional<QString> value;
};

// Items split at "&" (empty items kept), each at its first "="; "+" stays "+".
QList<LoopbackQueryItem> loopbackQueryItems(const QByteArray &query)
{
    // Splitting comes before percent-decoding, so an encoded "&" or "=" stays inside its value.
    // "flow=1&code=a=b" gives two items, the second with the value "a=b".
    QList<LoopbackQueryItem> items;
    for (const QByteArray &item : query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        if (equals < 0) {
            items.append({QUrl::fromPercentEncoding(item), std::nullopt});
        } else {
            items.append({QUrl::fromPercentEncoding(item.left(equals)),
                          QUrl::fromPercentEncoding(item.mid(equals + 1))});
        }
    }
    return items;
}

// An absent header passes, since not every client sends these. A repeated one fails even when its
// values agree, and the comparison is case-sensitive.
bool onlyValueIs(const QHash<QString, QStringList> &headers, const QString &name, QLatin1StringView value)
{
    const auto found = headers.constFind(name);
    return found == headers.constEnd() || (found->size() == 1 && found->first() == value);
}

} // namespace

SignInLoopback::SignInLoopback() = default;

// Server and timer are children of the loopback, so they go with it, also when listening fails and
// this throws. Ready is posted last and waits in the queue for the first nextEvent().
std::unique_ptr<SignInLoopback> SignInLoopback::create(std::chrono::milliseconds timeLimit)
{
    std::unique_ptr<SignInLoopback> loopback(new SignInLoopback());
    auto *server = new QTcpServer(loopback.get());
    // The IPv4 loopback address only, on a port the system picks.
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0) || server->serverPort() == 0)
        throw BrowserSignInError(BrowserSignInError::Kind::callbackUnavailable);
    loopback->m_server = server;
    SignInLoopback *self = loopback.get();
    connect(server, &QTcpServer::newConnection, self, &SignInLoopback::acceptPending);
    connect(server, &QTcpServer::acceptError, self,
            [self] { self->finish(BrowserSignInError(BrowserSignInError::Kind::callbackUnavailable)); });

    loopback->m_timeLimit = new QTimer(self);
    loopback->m_timeLimit->setSingleShot(true);
    loopback->m_timeLimit->setTimerType(Qt::PreciseTimer);
    connect(loopback->m_timeLimit, &QTimer::timeout, self,
            [self] { self->finish(BrowserSignInError(BrowserSignInError::Kind::timedOut)); });
    loopback->m_timeLimit->start(timeLimit);

    loopback->post(Ready{server->serverPort()});
    return loopback;
}

// Ends everything while the members still exist, so no socket handler can reach a connection table
// that is already gone.
SignInLoopback::~SignInLoopback()
{
    finish();
}

// parseCallback() relies on the 0 to refuse requests once the server is closed.
quint16 SignInLoopback::port() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

// The order of the checks is the contract: queued events first, then the end, then an
// interruption. If a callback is posted and the time limit then runs out, the first call still
// returns the callback and the next one throws timedOut. The error is kept, so later calls throw
// it again.
QCoro::Task<std::optional<SignInLoopback::Event>> SignInLoopback::nextEvent()
{
    for (;;) {
        if (!m_events.empty()) {
            Event event = std::move(m_events.front());
            m_events.pop_front();
            co_return event;
        }
        if (m_finished) {
            if (m_endError)
                throw *m_endError;
            co_return std::nullopt;
        }
        // Cleared on use, so that one interruption ends one wait.
        if (m_interrupted) {
            m_interrupted = false;
            co_return std::nullopt;
        }
        // Waking carries no result; the loop looks at the state again to find out what happened.
        co_await EventWait{this};
    }
}

// Without a waiter nothing is remembered, so a caller busy with another operation must check its
// cancellation itself afterwards.
void SignInLoopback::interrupt()
{
    if (!m_waiter)
        return;
    m_interrupted = true;
    wakeWaiter();
}

// The handle is taken out of m_waiter when the resumption is queued. A second post() or finish()
// before the event loop runs finds no waiter, so the same coroutine is not resumed twice; it sees
// both changes when it runs.
void SignInLoopback::wakeWaiter()
{
    if (!m_waiter)
        return;
    // Never inside a socket's or the timer's handler: the waiter may finish this loopback.
    QMetaObject::invokeMethod(this, [waiter = std::exchange(m_waiter, {})] { waiter.resume(); }, Qt::QueuedConnection);
}

// The first call decides how the events end: a time-out after a normal finish changes nothing.
// Events already queued stay readable, but a callback whose page has not yet gone is lost with its
// connection.
void SignInLoopback::finish(std::optional<BrowserSignInError> error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_endError = std::move(error);
    if (m_timeLimit)
        m_timeLimit->stop();
    if (m_server)
        m_server->close();
    // The sockets are copied out and the table emptied before any abort, because abort() can emit
    // signals at once and their handlers work on that table.
    const QList<QTcpSocket *> open = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : open) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    wakeWaiter();
}

void SignInLoopback::post(Event event)
{
    if (m_finished)
        return;
    m_events.push_back(std::move(event));
    wakeWaiter();
}

// One newConnection signal may stand for several waiting sockets, so the loop empties the queue.
void SignInLoopback::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(this);
        // Only this machine's own loopback address may call, and at most eight at once.
        if (m_finished || socket->peerAddress() != QHostAddress(QHostAddress::LocalHost) ||
            m_connections.size() >= maxOpenConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt buffers no more than one head's worth of bytes.
        socket->setReadBufferSize(maxHeadBytes);
        // Must precede the handlers and the first read: readFrom() and closeConnection() ignore a
        // socket that is not in the table.
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closeConnection(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { closeConnection(socket); });
        // Every connection goes after five seconds, answered or not.
        QTimer::singleShot(connectionLifetime, Qt::PreciseTimer, socket, [this, socket] { closeConnection(socket); });
        // Bytes that came before readyRead was connected may not be signalled again, so they are
        // read here.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// Collects bytes until the blank line that ends the head. The end is looked for before the size,
// so a head that ends exactly at byte 8192 is still answered, while a full buffer without an end
// is closed unanswered. With 8000 bytes held, the next read takes at most 192.
void SignInLoopback::readFrom(QTcpSocket *socket)
{
    for (;;) {
        const auto found = m_connections.find(socket);
        if (found == m_connections.end() || found->answered)
            return;
        if (found->buffer.contains(loopbackHeadEnd)) {
            respond(socket);
            return;
        }
        if (found->buffer.size() >= maxHeadBytes) {
            closeConnection(socket);
            return;
        }
        if (socket->bytesAvailable() <= 0)
            return;
        found->buffer.append(socket->read(maxHeadBytes - found->buffer.size()));
    }
}

// Judges the head and sends one page. A refused request gets 404 and leaves the flow armed, so a
// browser's stray request, for an icon say, does not spoil the real callback.
void SignInLoopback::respond(QTcpSocket *socket)
{
    auto found = m_connections.find(socket);
    const QByteArray &buffer = found->buffer;
    const std::optional<Callback> callback = parseCallback(buffer.left(buffer.indexOf(loopbackHeadEnd)));
    if (callback) {
        // No later request is accepted.
        m_expectedFlow.reset();
    }
    // Both are set before the socket is written to and closed: the disconnection may be reported
    // at once, and closeConnection() takes the callback from this entry.
    found->pendingCallback = callback;
    found->answered = true;

    const QByteArray body = callback ? QByteArrayLiteral("You can close this tab and return to Tavrel.")
                                     : QByteArrayLiteral("No Tavrel sign-in callback here.");
    QByteArray answer = callback ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n") : QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n");
    answer += "Content-Type: text/plain; charset=utf-8\r\n"
              "Cache-Control: no-store\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "Connection: close\r\n"
              "Content-Length: ";
    // Both texts are ASCII, so bytes equal characters: 44 for the accepted page, 32 for the other.
    answer += QByteArray::number(body.size());
    answer += "\r\n\r\n";
    answer += body;
    socket->write(answer);
    // Closes once the page has gone; the disconnection closes the connection and reports the callback.
    socket->disconnectFromHost();
}

// Disconnection, socket error and the lifetime timer can all call this for one socket; the first
// removes the entry and later ones find nothing. An accepted callback is posted even when its page
// could not be delivered. It is copied first because erasing the entry destroys it.
void SignInLoopback::closeConnection(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    const std::optional<Callback> callback = found->pendingCallback;
    m_connections.erase(found);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (callback)
        post(*callback);
}

// Changes no state; respond() disarms the flow after a success. A head ending in
// "flow=<expected>&error=access_denied" becomes an error callback with the value "access_denied",
// which signIn() treats as the user's cancellation.
std::optional<SignInLoopback::Callback> SignInLoopback::parseCallback(const QByteArray &head) const
{
    const quint16 listeningPort = port();
    if (!m_expectedFlow || listeningPort == 0)
        return std::nullopt;

    // Stateless makes a character cut off at the end an error. An initial byte order mark is kept
    // as a character, so the method no longer equals "GET" and the request is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(head);
    if (decoder.hasError())
        return std::nullopt;
    const QStringList lines = text.split(QStringLiteral("\r\n"));

    QHash<QString, QStringList> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (auto header = loopbackHeaderLine(lines[i]))
            headers[header->first].append(header->second);
    }
    // An exact match of address and port: a request that reached this listener under a host name,
    // "localhost" included, is refused.
    const QStringList hosts = headers.value(QStringLiteral("host"));
    if (hosts.size() != 1 || hosts.first() != QStringLiteral("127.0.0.1:%1").arg(listeningPort))
        return std::nullopt;
    // Browsers that send these headers use the two values for opening a page in a tab; a script's
    // fetch or an embedded image carries others.
    if (!onlyValueIs(headers, QStringLiteral("sec-fetch-mode"), QLatin1StringView("navigate")) ||
        !onlyValueIs(headers, QStringLiteral("sec-fetch-dest"), QLatin1StringView("document")))
        return std::nullopt;

    const QStringList requestLine = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (requestLine.size() != 3 || requestLine[0] != QStringLiteral("GET") ||
        !requestLine[2].startsWith(QStringLiteral("HTTP/1.")))
        return std::nullopt;

    // A path and query only: no scheme, no authority.
    const QUrl target(requestLine[1], QUrl::StrictMode);
    // The text check also catches "///auth/callback", whose authority is empty and whose path
    // would otherwise match.
    if (!target.isValid() || !target.scheme().isEmpty() || target.authority(QUrl::FullyEncoded) != QString() ||
        requestLine[1].startsWith(QStringLiteral("//")))
        return std::nullopt;
    if (target.path(QUrl::FullyDecoded) != QStringLiteral("/auth/callback") || !target.hasQuery())
        return std::nullopt;
    // The query as sent: from the first "?" to a fragment, if any.
    QStringView query = QStringView(requestLine[1]).mid(requestLine[1].indexOf(QLatin1Char('?')) + 1);
    // Without a "#" the index is -1, for which left() returns the whole view.
    query = query.left(query.indexOf(QLatin1Char('#')));
    const QList<LoopbackQueryItem> items = loopbackQueryItems(query.toUtf8());
    // Empty items count, so even a trailing "&" makes three and is refused.
    if (items.size() != 2)
        return std::nullopt;

    // The two items may come in either order. With "flow" given twice no outcome is found, and the
    // request is refused. The pointers refer into `items`, which must stay unchanged while they
    // are used.
    const LoopbackQueryItem *flow = nullptr;
    const LoopbackQueryItem *outcome = nullptr;
    for (const LoopbackQueryItem &item : items) {
        if (!flow && item.name == QStringLiteral("flow"))
            flow = &item;
        else if (!outcome && item.name != QStringLiteral("flow"))
            outcome = &item;
    }
    if (!flow || !outcome || !flow->value)
        return std::nullopt;
    // Compared as UUID values rather than as text. The expected flow is known to be set from the
    // first check.
    const std::optional<QUuid> flowId = parseUuidText(*flow->value);
    if (!flowId || *flowId != *m_expectedFlow)
        return std::nullopt;
    if (!outcome->value || outcome->value->isEmpty())
        return std::nullopt;
    if (outcome->name == QStringLiteral("code"))
        return Callback{Callback::Kind::code, *outcome->value};
    if (outcome->name == QStringLiteral("error"))
        return Callback{Callback::Kind::error, *outcome->value};
    return std::nullopt;
}

} // namespace tavrel
