/*
 * Checks the Google sign-in service for builds without a configuration: signing in fails with a
 * reason, and signing out changes nothing.
 */
#include "Accounts/GoogleSignInService.h"

#include "Accounts/AuthModel.h"

#include "TaskWaiting.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(UnavailableGoogleSignInService, IsNeverConfiguredAndEverySignInFailsWithWhy)
{
    UnavailableGoogleSignInService service;
    EXPECT_FALSE(service.isConfigured());
    const std::optional<AuthError> failure = testing::taskFailure<AuthError>(service.signIn(QStringLiteral("nonce")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, AuthError::googleFailed(QStringLiteral("Google sign-in is not configured in this build.")));
    // The reason stays inside the error; the sentence shown is the fixed one for googleFailed.
    EXPECT_EQ(authErrorSentence(*failure), QStringLiteral("Google sign-in didn't complete. Please try again."));
    service.signOut();
    EXPECT_FALSE(service.isConfigured());
}

} // namespace
} // namespace tavrel
