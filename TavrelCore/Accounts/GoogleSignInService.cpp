/*
 * Sign-in that fails with googleFailed.
 */
#include "Accounts/GoogleSignInService.h"

#include "Accounts/AuthModel.h"

namespace tavrel {

QCoro::Task<QString> UnavailableGoogleSignInService::signIn(QString nonce)
{
    Q_UNUSED(nonce);
    throw AuthError::googleFailed(QStringLiteral("Google sign-in is not configured in this build."));
    // Never reached; makes this a coroutine, so the error surfaces when awaited.
    co_return QString();
}

} // namespace tavrel
