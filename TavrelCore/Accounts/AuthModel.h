#pragma once

// The session values of the account side: the token pair, the account, a signed-in session, the
// session as screens see it, the credentials of the two in-app sign-ins, the identity providers of
// the browser sign-in, and AuthError, the failure of every account and authorised backend operation.
// Plain values, safe to hand between threads.

#include "Foundation/Enumerations.h"
#include "Foundation/Error.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <span>

namespace tavrel {

struct AuthTokens {
    QString accessToken;
    QDateTime accessTokenExpiresAt;
    QString refreshToken;
    QDateTime refreshTokenExpiresAt;
    std::optional<QString> accountID;

    // A copy with the account identifier replaced; the other four fields unchanged.
    [[nodiscard]] AuthTokens withAccountID(std::optional<QString> id) const;

    friend bool operator==(const AuthTokens &, const AuthTokens &) = default;
};

struct Account {
    QString id;
    std::optional<QString> email;

    friend bool operator==(const Account &, const Account &) = default;
};

// What a sign-in, browser exchange or token refresh yields. Tokens without an account identifier
// take the account's; tokens with one keep it, even when it differs from the account's.
class AuthSession {
public:
    AuthSession(AuthTokens tokens, Account account);

    [[nodiscard]] const AuthTokens &tokens() const { return m_tokens; }
    [[nodiscard]] const Account &account() const { return m_account; }

    friend bool operator==(const AuthSession &, const AuthSession &) = default;

private:
    AuthTokens m_tokens;
    Account m_account;
};

// The session as the screens see it: signed in with an account, being restored at start, or none.
class AuthSessionState {
public:
    enum class Kind { signedIn, restoring, signedOut };

    [[nodiscard]] static AuthSessionState signedIn(Account account) { return AuthSessionState(std::move(account)); }
    [[nodiscard]] static AuthSessionState restoring() { return AuthSessionState(Kind::restoring); }
    [[nodiscard]] static AuthSessionState signedOut() { return AuthSessionState(Kind::signedOut); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isSignedIn() const { return m_kind == Kind::signedIn; }
    // The account of signedIn; nothing for the other two.
    [[nodiscard]] const std::optional<Account> &account() const { return m_account; }

    friend bool operator==(const AuthSessionState &, const AuthSessionState &) = default;

private:
    explicit AuthSessionState(Kind kind) : m_kind(kind) {}
    explicit AuthSessionState(Account account) : m_kind(Kind::signedIn), m_account(std::move(account)) {}

    Kind m_kind;
    std::optional<Account> m_account;
};

struct AppleCredential {
    QString identityToken; // never empty
    std::optional<QString> rawNonce;
    std::optional<QString> authorizationCode;

    friend bool operator==(const AppleCredential &, const AppleCredential &) = default;
};

struct GoogleCredential {
    QString idToken; // never empty
    std::optional<QString> rawNonce;

    friend bool operator==(const GoogleCredential &, const GoogleCredential &) = default;
};

// The identity provider the user picks for a browser sign-in; raw texts "apple" and "google".
enum class BrowserSignInProvider { apple, google };

template <>
inline std::span<const BrowserSignInProvider> allCases<BrowserSignInProvider>()
{
    static constexpr std::array values{BrowserSignInProvider::apple, BrowserSignInProvider::google};
    return values;
}

[[nodiscard]] QString rawValue(BrowserSignInProvider provider);

// The failure of the account and backend-authorisation operations. The carried texts are for logs:
// screens show authErrorSentence.
class AuthError : public Error {
public:
    enum class Kind {
        appleFailed,          // text: the platform error's description
        googleFailed,         // text: why
        network,              // text: the transport's description
        server,               // status and optional error code of a refused request (not 401)
        signedOut,            // an authorised request was asked for without a session
        unauthorized,         // the backend answered 401
        sessionExpired,       // the session can no longer be renewed; its tokens were dropped
        accountDeleted,       // 401 with the error code "account_deleted"
        appleCanceled,        // the user cancelled Sign in with Apple
        missingIdentityToken, // the Apple credential had no usable identity token
        decoding,             // a successful answer could not be read or was not acceptable
    };

    [[nodiscard]] static AuthError appleFailed(QString text) { return AuthError(Kind::appleFailed, std::move(text)); }
    [[nodiscard]] static AuthError googleFailed(QString text) { return AuthError(Kind::googleFailed, std::move(text)); }
    [[nodiscard]] static AuthError network(QString text) { return AuthError(Kind::network, std::move(text)); }
    [[nodiscard]] static AuthError server(int status, std::optional<QString> code);
    [[nodiscard]] static AuthError signedOut() { return AuthError(Kind::signedOut); }
    [[nodiscard]] static AuthError unauthorized() { return AuthError(Kind::unauthorized); }
    [[nodiscard]] static AuthError sessionExpired() { return AuthError(Kind::sessionExpired); }
    [[nodiscard]] static AuthError accountDeleted() { return AuthError(Kind::accountDeleted); }
    [[nodiscard]] static AuthError appleCanceled() { return AuthError(Kind::appleCanceled); }
    [[nodiscard]] static AuthError missingIdentityToken() { return AuthError(Kind::missingIdentityToken); }
    [[nodiscard]] static AuthError decoding() { return AuthError(Kind::decoding); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The carried text of appleFailed, googleFailed and network; empty for the others.
    [[nodiscard]] const QString &text() const { return m_text; }
    // The status and code of server; 0 and nothing for the others.
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const std::optional<QString> &code() const { return m_code; }

    // Same case and equal carried values.
    friend bool operator==(const AuthError &a, const AuthError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_status == b.m_status && a.m_code == b.m_code;
    }

private:
    explicit AuthError(Kind kind, QString text = {}, int status = 0, std::optional<QString> code = std::nullopt);

    Kind m_kind;
    QString m_text;
    int m_status = 0;
    std::optional<QString> m_code;
};

// Whether a caught error is an AuthError of this kind.
[[nodiscard]] bool isAuthError(const std::exception_ptr &failure, AuthError::Kind kind);

// The case's name ("network", "sessionExpired"), for logs and test output.
[[nodiscard]] QString rawValue(AuthError::Kind kind);

// The one fixed sentence shown for a failed account operation; never the carried text.
[[nodiscard]] QString authErrorSentence(const AuthError &error);

} // namespace tavrel
