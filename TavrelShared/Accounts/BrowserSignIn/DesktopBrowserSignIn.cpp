/*
 * Runs one browser sign-in from start to finish as a coroutine: it makes a PKCE verifier, opens
 * the loopback, has the backend create a flow for that port, arms the loopback with the flow and
 * opens the browser. It then waits for the callback and trades its code for a session. The
 * loopback belongs to the coroutine's frame, so an exception at any step also ends the listener.
 * Cancellation is looked at after the waits up to the callback, since a wake-up alone does not say
 * why the wait ended.
 */
#include "Accounts/BrowserSignIn/DesktopBrowserSignIn.h"

#include "Accounts/AuthModel.h"
#include "Accounts/AuthWireRecords.h"
#include "Accounts/BackendAuthAPI.h"
#include "Accounts/BrowserSignIn/SignInLoopback.h"
#include "Accounts/BrowserSignInError.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QRandomGenerator>
#include <QUrl>

#include <utility>

namespace tavrel {

namespace {

// 32 bytes are 256 bits, which base64url without padding writes as 43 characters, the shortest
// verifier PKCE allows.
constexpr qsizetype codeVerifierByteCount = 32;

// This source always yields a value; the empty result exists for sources passed to the
// constructor, and signIn() turns it into randomUnavailable.
std::optional<QByteArray> systemSecureRandomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// The provider's page must be https on a named host, with nothing that could pass for a login.
bool isAcceptableAuthorizeURL(const QUrl &url)
{
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty() &&
        url.userName().isEmpty() && url.password().isEmpty();
}

} // namespace

// An empty function for the byte source selects the system generator, so m_secureRandomBytes can
// be called without a test.
DesktopBrowserSignIn::DesktopBrowserSignIn(std::shared_ptr<BackendAuthAPI> api, OpenBrowser openBrowser,
                                           std::chrono::milliseconds callbackTimeout,
                                           SecureRandomBytes secureRandomBytes)
    : m_api(std::move(api)),
      m_openBrowser(std::move(openBrowser)),
      m_callbackTimeout(callbackTimeout),
      m_secureRandomBytes(secureRandomBytes ? std::move(secureRandomBytes) : SecureRandomBytes(systemSecureRandomBytes))
{
}

DesktopBrowserSignIn DesktopBrowserSignIn::makeLive(std::shared_ptr<BackendAuthAPI> api)
{
    return DesktopBrowserSignIn(
        std::move(api), [](const QUrl &url) { return QDesktopServices::openUrl(url); }, liveCallbackTimeout);
}

QString DesktopBrowserSignIn::base64URLWithoutPadding(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The hash covers the verifier's text, not the random bytes behind it, because the text is what
// the exchange sends. The 32-byte digest again becomes 43 characters.
QString DesktopBrowserSignIn::codeChallenge(const QString &codeVerifier)
{
    return base64URLWithoutPadding(QCryptographicHash::hash(codeVerifier.toUtf8(), QCryptographicHash::Sha256));
}

QCoro::Task<AuthSession> DesktopBrowserSignIn::signIn(BrowserSignInProvider provider, QString deviceInstallationID,
                                                      CancellationToken cancellation) const
{
    // Copies: the operation may outlive the value it was started from.
    const std::shared_ptr<BackendAuthAPI> api = m_api;
    // No member is read after the first co_await: the byte source and the timeout are both used
    // before anything can suspend. A later use of a member would need a copy here too.
    const OpenBrowser openBrowser = m_openBrowser;

    const std::optional<QByteArray> random = m_secureRandomBytes(codeVerifierByteCount);
    // A source that delivers too few bytes counts as failed, so a shortened verifier is never
    // used.
    if (!random || random->size() != codeVerifierByteCount)
        throw BrowserSignInError(BrowserSignInError::Kind::randomUnavailable);
    const QString codeVerifier = base64URLWithoutPadding(*random);
    const QString challenge = codeChallenge(codeVerifier);

    // From here on every way out finishes the loopback, which closes its port, before the caller
    // hears of the outcome: the loopback goes with this frame.
    const std::unique_ptr<SignInLoopback> loopback = SignInLoopback::create(m_callbackTimeout);
    // The cancellation callback holds this plain pointer. The registration is declared after the
    // loopback and is therefore destroyed before it.
    SignInLoopback *const listener = loopback.get();
    // A cancellation wakes a wait for the browser; the checks below turn it into OperationCancelled.
    const CancellationToken::Registration wakeOnCancel = cancellation.onCancel(
        [listener] { QMetaObject::invokeMethod(listener, [listener] { listener->interrupt(); }); });

    // create() has already queued Ready, so this takes it from the queue without waiting for a
    // connection.
    const std::optional<SignInLoopback::Event> first = co_await listener->nextEvent();
    if (!first || !std::holds_alternative<SignInLoopback::Ready>(*first)) {
        cancellation.throwIfCancelled();
        throw BrowserSignInError(BrowserSignInError::Kind::callbackUnavailable);
    }
    const quint16 port = std::get<SignInLoopback::Ready>(*first).port;

    // Only the challenge goes out here; the verifier stays in this frame until the exchange. A
    // cancellation during this call finds no waiting nextEvent() to wake, hence the check right
    // after it.
    const BrowserSignInFlow flow = co_await api->createBrowserFlow(provider, port, challenge, deviceInstallationID);
    cancellation.throwIfCancelled();
    if (!isAcceptableAuthorizeURL(flow.authorizeURL))
        throw AuthError::decoding();

    // Arming must come before the browser opens: without an expected flow the loopback answers
    // even the right callback with 404.
    listener->setExpectedFlow(flow.flowId);
    if (!openBrowser(flow.authorizeURL))
        throw BrowserSignInError(BrowserSignInError::Kind::browserUnavailable);

    // Ends with the callback, with nothing after an interruption, or by throwing the loopback's
    // own error, such as timedOut when the limit runs out.
    const std::optional<SignInLoopback::Event> next = co_await listener->nextEvent();
    // Checked before the event is examined, so a cancelled attempt ends as OperationCancelled even
    // if a callback has arrived.
    cancellation.throwIfCancelled();
    if (!next || !std::holds_alternative<SignInLoopback::Callback>(*next))
        throw BrowserSignInError(BrowserSignInError::Kind::callbackUnavailable);
    const SignInLoopback::Callback &callback = std::get<SignInLoopback::Callback>(*next);
    if (callback.kind == SignInLoopback::Callback::Kind::error) {
        if (callback.value == QStringLiteral("access_denied"))
            throw OperationCancelled(); // the user declined at the provider
        if (callback.value == QStringLiteral("flow_expired"))
            throw BrowserSignInError(BrowserSignInError::Kind::timedOut);
        throw BrowserSignInError(BrowserSignInError::Kind::providerFailed);
    }
    const QString code = callback.value;

    // Once the code is in, the time limit no longer cuts the exchange short.
    listener->finish();
    // The flow's challenge was derived from this verifier, so the two must come from the same
    // attempt.
    co_return co_await api->exchangeBrowserFlow(flow.flowId, code, codeVerifier, deviceInstallationID);
}

} // namespace tavrel
