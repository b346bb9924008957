#pragma once

// The tests' backend: an HTTP/1.1 server of our own on 127.0.0.1 at a port the system chooses,
// started per test on the test's thread (its event loop serves it, so a test awaits its client with
// QCoro::waitFor). It speaks the account endpoints with state (users, rotating token pairs "A<n>" /
// "R<n>", single-use refresh tokens, browser flows with PKCE S256, logout and deletion), answers
// refusals with {"error": {"code", "message"}}, logs every request, and plays scripted replies: any
// status and body, a delay, a dropped connection, a reply cut off mid-body, or no answer at all. Its
// browser role stands in for the default browser of a browser sign-in: it follows the authorize URL
// to the flow and calls the application's loopback listener over real TCP. With `https` it serves
// TLS with a self-signed certificate, which a client trusting only the system's authorities refuses.

#include "Accounts/AuthModel.h"
#include "Accounts/BackendConfiguration.h"
#include "Accounts/HTTPClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace tavrel::testing {

struct FakeReply {
    // What happens to the connection instead of, or in the middle of, the answer.
    enum class Fault {
        none,
        // Closed without a byte of answer. QtNetwork then sends the request again on a new connection
        // (a POST too), so scripted once it goes unseen: script it always, or use cut for one failure.
        drop,
        cut,   // the headers and half the body, then closed
        stall, // never answered; the connection stays open
    };

    int status = 200;
    QByteArray body;
    HTTPHeaders headers; // besides Content-Type (application/json unless given) and Content-Length
    std::chrono::milliseconds delay{0}; // before anything is written
    Fault fault = Fault::none;

    [[nodiscard]] static FakeReply json(int status, QByteArray body);
    // {"error": {"code": code, "message": message}}.
    [[nodiscard]] static FakeReply error(int status, const QString &code,
                                         const QString &message = QStringLiteral("Refused by the test backend"));
    [[nodiscard]] static FakeReply redirect(int status, const QString &location);
    [[nodiscard]] static FakeReply faulty(Fault fault);
    [[nodiscard]] FakeReply after(std::chrono::milliseconds wait) const;
};

struct FakeRequest {
    QByteArray method;
    QByteArray target; // the request line's target as sent, query included
    QString path; // without the query
    QUrlQuery query;
    HTTPHeaders headers;
    QByteArray body;
    qint64 receivedAfterMs = 0; // since the backend started
    quint16 clientPort = 0;     // the connection it came on

    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const { return headerValue(headers, name); }
    // The body as a JSON object; empty when it is none.
    [[nodiscard]] QJsonObject json() const;
};

// What the browser does once it has the authorize page of a flow.
enum class FakeBrowserOutcome {
    signIn,        // the provider signs the user in: callback with the flow and a code
    denied,        // callback with error "access_denied"
    expired,       // callback with error "flow_expired"
    providerError, // callback with error "server_error"
    otherFlow,     // callback for a flow id nobody started, with a code
    silent,        // never calls back
};

// One call of the browser at the loopback listener and what it answered.
struct FakeLoopbackVisit {
    QByteArray request;  // the bytes sent
    QByteArray response; // every byte answered before the listener closed
    [[nodiscard]] int status() const; // from the status line; 0 when none came
};

struct FakeBrowserFlow {
    QUuid id;
    QString provider;
    std::uint16_t redirectPort = 0;
    QString codeChallenge;
    QString deviceInstallationId;
    QString intent;
    QString userID; // who signs in at the provider
    std::optional<QString> code; // issued once the browser signed in
    bool exchanged = false;
};

class FakeBackend {
public:
    struct Options {
        bool https = false;
        quint16 port = 0; // 0: the system chooses
    };

    FakeBackend();
    explicit FakeBackend(Options options);
    ~FakeBackend();
    FakeBackend(const FakeBackend &) = delete;
    FakeBackend &operator=(const FakeBackend &) = delete;

    [[nodiscard]] quint16 port() const;
    // False when the port could not be had (a given one in use, say).
    [[nodiscard]] bool isListening() const;
    // "http://127.0.0.1:<port>" (https with the option).
    [[nodiscard]] QUrl baseURL() const;
    [[nodiscard]] BackendConfiguration configuration() const { return BackendConfiguration{baseURL()}; }

    // --- Accounts and tokens ---------------------------------------------------------------------
    // One user exists from the start: "user-1", "learner@example.com"; sign-ins sign in as it.
    static inline const QString firstUserID = QStringLiteral("user-1");
    void addUser(const QString &id, std::optional<QString> email);
    // The user the next provider sign-in (Apple, Google, browser) signs in as; added when unknown.
    void setSignInUser(const QString &id);
    [[nodiscard]] bool isDeleted(const QString &userID) const;
    // A fresh pair for the user, as a sign-in would issue it (the next "A<n>" and "R<n>").
    [[nodiscard]] AuthTokens issueTokens(const QString &userID);
    // How long the pairs issued from now on live; 1 hour and 30 days to begin with.
    void setAccessTokenLifetime(std::chrono::seconds lifetime) { m_accessLifetime = lifetime; }
    void setRefreshTokenLifetime(std::chrono::seconds lifetime) { m_refreshLifetime = lifetime; }
    // The backend's now, for expiry instants and checks; the system clock to begin with.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    [[nodiscard]] QDateTime now() const { return m_now(); }
    // Whether an access token would be accepted now.
    [[nodiscard]] bool acceptsAccessToken(const QString &token) const;
    [[nodiscard]] int refreshesAnswered() const { return m_refreshesAnswered; }

    // --- Scripting -------------------------------------------------------------------------------
    // The next request to the method and path gets this reply instead of the endpoint's own; several
    // scripted for one route are used in turn.
    void respondOnce(const QByteArray &method, const QString &path, FakeReply reply);
    // Every request to the route gets it until cleared.
    void respondAlways(const QByteArray &method, const QString &path, FakeReply reply);
    void clearScript();
    // After `passing` more requests to the route, the next one is served by its endpoint as ever (the
    // state changes as answered) but its answer is never written: the connection stays open, as when
    // the client is stopped between the backend's work and the answer's arrival. One hold per route;
    // a second replaces the first.
    void holdAnswerOnce(const QByteArray &method, const QString &path, int passing = 0)
    {
        m_heldAnswers[{method, path}] = passing;
    }
    // The next request to the route is served by its endpoint at once, and its answer written only
    // after `delay`: the request is under way, the backend's work done, for that long.
    void delayAnswerOnce(const QByteArray &method, const QString &path, std::chrono::milliseconds delay)
    {
        m_delayedAnswers[{method, path}].push_back(delay);
    }

    // --- Further endpoints -----------------------------------------------------------------------
    // Endpoints of another service on the same server (the sync service's, say): asked, in the order
    // added, after the script and before the account endpoints; nothing lets the next one answer.
    using Endpoints = std::function<std::optional<FakeReply>(const FakeRequest &)>;
    void addEndpoints(Endpoints endpoints) { m_endpoints.push_back(std::move(endpoints)); }

    // --- Request log -----------------------------------------------------------------------------
    [[nodiscard]] const std::vector<FakeRequest> &requests() const { return m_requests; }
    [[nodiscard]] std::vector<FakeRequest> requests(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    // Waits, running the event loop, until this many requests have come in (false after `timeout`).
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Connections accepted so far.
    [[nodiscard]] int connectionsAccepted() const { return m_connectionsAccepted; }
    // How long the test's thread has spent serving so far: reading requests, working out and writing
    // the answers. A window's thread never serves its backend, so a measure of that thread's turns
    // leaves this time out.
    [[nodiscard]] std::chrono::nanoseconds servingTime() const { return m_servingTime; }
    // Connections the client closed while their answer was held back (a stall or a held answer):
    // requests it gave up on, never answered.
    [[nodiscard]] int heldConnectionsClosed() const { return *m_heldConnectionsClosed; }
    // Waits, running the event loop, until that many have been closed (false after `timeout`).
    bool waitForHeldConnectionsClosed(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // --- Browser flows and the browser role ------------------------------------------------------
    [[nodiscard]] std::optional<FakeBrowserFlow> flow(const QUuid &id) const;
    [[nodiscard]] std::vector<FakeBrowserFlow> flows() const;
    // Stands for the default browser: answers `opens`, records the URL and, when it names a flow of
    // this backend, calls the flow's loopback with `outcome` on the next turn of the event loop.
    [[nodiscard]] std::function<bool(const QUrl &)> browser(FakeBrowserOutcome outcome = FakeBrowserOutcome::signIn,
                                                            bool opens = true);
    [[nodiscard]] const std::vector<QUrl> &openedURLs() const { return m_openedURLs; }
    [[nodiscard]] const std::vector<FakeLoopbackVisit> &loopbackVisits() const { return *m_visits; }
    // Waits until this many loopback visits have ended (false after `timeout`).
    bool waitForLoopbackVisits(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Calls the flow's loopback now as the browser does once the provider is done (after a silent
    // browser, say, once a test has seen the waiting state).
    void callBack(const QUuid &flowID, FakeBrowserOutcome outcome);
    // Where the provider sends the browser once done with a flow: the flow's loopback callback
    // (http://127.0.0.1:<port>/auth/callback?...) with the outcome, a fresh code for a sign-in. None
    // for a flow this backend never started and for a silent outcome.
    [[nodiscard]] std::optional<QUrl> providerRedirect(const QUuid &flowID, FakeBrowserOutcome outcome);
    // Calls a loopback listener directly with raw request bytes; the visit is recorded when it ends.
    void visitLoopback(std::uint16_t port, QByteArray requestBytes);

    // base64url(SHA-256(verifier)) without padding, as PKCE S256 has it.
    [[nodiscard]] static QString codeChallengeFor(const QString &verifier);

private:
    struct Connection;
    struct Session {
        QString userID;
        QString accessToken;
        QDateTime accessExpiresAt;
        QString refreshToken;
        QDateTime refreshExpiresAt;
        bool refreshUsed = false;
        bool revoked = false;
    };
    struct User {
        std::optional<QString> email;
        bool deleted = false;
    };

    void accept();
    void readFrom(const std::shared_ptr<Connection> &connection);
    void dispatch(const std::shared_ptr<Connection> &connection, FakeRequest request, bool closeAfter);
    void write(const std::shared_ptr<Connection> &connection, const FakeReply &reply, bool closeAfter);
    [[nodiscard]] std::optional<FakeReply> scripted(const FakeRequest &request);
    [[nodiscard]] FakeReply handle(const FakeRequest &request);

    [[nodiscard]] QByteArray tokenAnswer(const Session &session) const;
    Session &issueSession(const QString &userID);
    [[nodiscard]] const Session *sessionForBearer(const FakeRequest &request, FakeReply &refusal) const;
    [[nodiscard]] FakeReply signIn(const FakeRequest &request, const char *tokenKey);
    [[nodiscard]] FakeReply refresh(const FakeRequest &request);
    [[nodiscard]] FakeReply me(const FakeRequest &request);
    [[nodiscard]] FakeReply logout(const FakeRequest &request);
    [[nodiscard]] FakeReply deleteMe(const FakeRequest &request);
    [[nodiscard]] FakeReply createFlow(const FakeRequest &request);
    [[nodiscard]] FakeReply exchange(const FakeRequest &request);
    [[nodiscard]] std::optional<QByteArray> callbackTarget(FakeBrowserFlow &flow, FakeBrowserOutcome outcome);

    Options m_options;
    std::unique_ptr<QTcpServer> m_server;
    QElapsedTimer m_started;
    std::function<QDateTime()> m_now;
    std::chrono::seconds m_accessLifetime{3600};
    std::chrono::seconds m_refreshLifetime{30 * 24 * 3600};
    std::map<QString, User> m_users;
    QString m_signInUser = firstUserID;
    std::vector<Session> m_sessions;
    int m_nextToken = 0;
    int m_refreshesAnswered = 0;
    std::map<std::pair<QByteArray, QString>, std::deque<FakeReply>> m_once;
    std::map<std::pair<QByteArray, QString>, FakeReply> m_always;
    std::map<std::pair<QByteArray, QString>, int> m_heldAnswers;
    std::map<std::pair<QByteArray, QString>, std::deque<std::chrono::milliseconds>> m_delayedAnswers;
    std::vector<Endpoints> m_endpoints;
    std::vector<FakeRequest> m_requests;
    int m_connectionsAccepted = 0;
    std::chrono::nanoseconds m_servingTime{0};
    std::shared_ptr<int> m_heldConnectionsClosed = std::make_shared<int>(0);
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::map<QUuid, FakeBrowserFlow> m_flows;
    std::vector<QUrl> m_openedURLs;
    std::shared_ptr<std::vector<FakeLoopbackVisit>> m_visits = std::make_shared<std::vector<FakeLoopbackVisit>>();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tavrel::testing
