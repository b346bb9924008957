/*
 * Supplies the default Google refusal and the preview answers of the account endpoints, all
 * without contacting a server.
 */
#include "Accounts/AuthAPI.h"

namespace tavrel {

namespace {

AuthError unavailableInPreview()
{
    return AuthError::network(QStringLiteral("Unavailable in preview"));
}

} // namespace

QCoro::Task<AuthSession> AuthAPI::signInWithGoogle(GoogleCredential, std::optional<QString>)
{
    throw AuthError::googleFailed(QStringLiteral("Google sign-in is not supported by this client."));
    // Never reached, but its presence makes the function a coroutine: the exception is stored in
    // the task and appears when that is awaited, not at the call. The other throwing operations
    // rely on the same.
    co_return AuthSession(AuthTokens{}, Account{});
}

QCoro::Task<AuthSession> NullAuthAPI::signInWithApple(AppleCredential, std::optional<QString>)
{
    throw unavailableInPreview();
    co_return AuthSession(AuthTokens{}, Account{});
}

QCoro::Task<AuthSession> NullAuthAPI::refresh(QString, std::optional<QString>)
{
    throw unavailableInPreview();
    co_return AuthSession(AuthTokens{}, Account{});
}

QCoro::Task<Account> NullAuthAPI::fetchMe(QString)
{
    throw unavailableInPreview();
    co_return Account{};
}

QCoro::Task<void> NullAuthAPI::logout(QString)
{
    co_return;
}

QCoro::Task<void> NullAuthAPI::deleteAccount(QString)
{
    co_return;
}

} // namespace tavrel
