/*
 * Builds sessions and account errors and gives them their texts. An AuthError composes its log
 * line once, at construction, from its kind and carried values, while authErrorSentence chooses by
 * kind alone, which keeps carried text off the screens.
 */
#include "Accounts/AuthModel.h"

namespace tavrel {

namespace {

std::string authErrorLogText(AuthError::Kind kind, const QString &text, int status, const std::optional<QString> &code)
{
    std::string log = "auth error: " + rawValue(kind).toStdString();
    // A server error with status 409 and code "conflict" logs as "auth error: server 409
    // conflict"; a network error with text "timeout" as "auth error: network: timeout".
    if (kind == AuthError::Kind::server) {
        log += " " + std::to_string(status);
        if (code)
            log += " " + code->toStdString();
    }
    if (!text.isEmpty())
        log += ": " + text.toStdString();
    return log;
}

} // namespace

AuthTokens AuthTokens::withAccountID(std::optional<QString> id) const
{
    AuthTokens copy = *this;
    copy.accountID = std::move(id);
    return copy;
}

// The members are initialised in declaration order, tokens before account, so account.id is read
// before account is moved from. Swapping the two members would break that.
AuthSession::AuthSession(AuthTokens tokens, Account account)
    : m_tokens(tokens.accountID ? std::move(tokens) : tokens.withAccountID(account.id))
    , m_account(std::move(account))
{
}

QString rawValue(BrowserSignInProvider provider)
{
    switch (provider) {
    case BrowserSignInProvider::apple: return QStringLiteral("apple");
    case BrowserSignInProvider::google: return QStringLiteral("google");
    }
    return {};
}

// The base is built first and reads text and code by reference; only afterwards are they moved
// into the members.
AuthError::AuthError(Kind kind, QString text, int status, std::optional<QString> code)
    : Error(authErrorLogText(kind, text, status, code))
    , m_kind(kind)
    , m_text(std::move(text))
    , m_status(status)
    , m_code(std::move(code))
{
}

AuthError AuthError::server(int status, std::optional<QString> code)
{
    return AuthError(Kind::server, {}, status, std::move(code));
}

QString rawValue(AuthError::Kind kind)
{
    switch (kind) {
    case AuthError::Kind::appleFailed: return QStringLiteral("appleFailed");
    case AuthError::Kind::googleFailed: return QStringLiteral("googleFailed");
    case AuthError::Kind::network: return QStringLiteral("network");
    case AuthError::Kind::server: return QStringLiteral("server");
    case AuthError::Kind::signedOut: return QStringLiteral("signedOut");
    case AuthError::Kind::unauthorized: return QStringLiteral("unauthorized");
    case AuthError::Kind::sessionExpired: return QStringLiteral("sessionExpired");
    case AuthError::Kind::accountDeleted: return QStringLiteral("accountDeleted");
    case AuthError::Kind::appleCanceled: return QStringLiteral("appleCanceled");
    case AuthError::Kind::missingIdentityToken: return QStringLiteral("missingIdentityToken");
    case AuthError::Kind::decoding: return QStringLiteral("decoding");
    }
    return {};
}

QString authErrorSentence(const AuthError &error)
{
    switch (error.kind()) {
    case AuthError::Kind::googleFailed: return QStringLiteral("Google sign-in didn't complete. Please try again.");
    case AuthError::Kind::network:
        return QStringLiteral("Couldn't reach the server. Check your connection and try again.");
    case AuthError::Kind::server: return QStringLiteral("The server couldn't complete the request. Please try again.");
    case AuthError::Kind::appleCanceled: return QStringLiteral("Sign in was cancelled.");
    case AuthError::Kind::missingIdentityToken:
        return QStringLiteral("Apple didn't return a usable credential. Please try again.");
    // Shared by the kinds without a sentence of their own, such as sessionExpired and decoding; a
    // newly added kind lands here too.
    default: return QStringLiteral("Something went wrong. Please try again.");
    }
}

// Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null, as
// std::rethrow_exception requires; an exception of another type gives false.
bool isAuthError(const std::exception_ptr &failure, AuthError::Kind kind)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError &error) {
        return error.kind() == kind;
    } catch (...) {
        return false;
    }
}

} // namespace tavrel
