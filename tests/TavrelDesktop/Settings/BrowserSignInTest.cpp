/*
 * Checks when a browser sign-in leads to a sync. BrowserSignIn is given a session and a sync
 * source, start() passes the request to the session, and the states published afterwards decide
 * the rest. A sync is requested once, when an attempt begun through start() reaches signedIn; an
 * attempt that was cancelled, failed or never accepted must not claim a later sign-in.
 */
#include "Settings/AccountServices.h"

#include <gtest/gtest.h>

namespace {

using tavrel::BrowserSignIn;
using tavrel::InMemoryAccountSession;
using tavrel::InMemorySyncStatusSource;

const QString browserSignedOut = QStringLiteral("signedOut");

// signIn is declared last and so destroyed first, while the session and sync source it was given
// still exist.
struct BrowserSignInParts {
    InMemoryAccountSession session;
    InMemorySyncStatusSource sync;
    BrowserSignIn signIn;
    BrowserSignInParts()
    {
        signIn.setSession(&session);
        signIn.setSyncStatus(&sync);
    }
    void waitForBrowser() { session.setPublished(browserSignedOut, {}, true, true, {}); }
};

TEST(BrowserSignIn, ASuccessfulSignInAsksForExactlyOneSync)
{
    BrowserSignInParts parts;
    parts.signIn.start(QStringLiteral("google"));
    EXPECT_EQ(parts.session.signInRequests, 1);
    parts.waitForBrowser();
    parts.session.setPublished(browserSignedOut, {}, true, false, {}); // the browser answered
    EXPECT_EQ(parts.sync.syncRequests, 0) << "not before the session is signed in";
    parts.session.setPublished(QStringLiteral("signedIn"), QStringLiteral("a@example.com"), false, false, {});
    EXPECT_EQ(parts.sync.syncRequests, 1);
    // The session turns busy and idle again while signed in. The attempt was used up by the first
    // signedIn, so the count stays at 1.
    parts.session.setPublished(QStringLiteral("signedIn"), QStringLiteral("a@example.com"), true, false, {});
    parts.session.setPublished(QStringLiteral("signedIn"), QStringLiteral("a@example.com"), false, false, {});
    EXPECT_EQ(parts.sync.syncRequests, 1) << "later changes of the session ask for nothing";
}

TEST(BrowserSignIn, ACancelledFailedOrIgnoredSignInAsksForNoSync)
{
    {
        BrowserSignInParts cancelled;
        cancelled.signIn.start(QStringLiteral("apple"));
        cancelled.waitForBrowser();
        cancelled.session.cancelBrowserSignIn();
        cancelled.session.setPublished(QStringLiteral("signedIn"), {}, false, false, {}); // signed in some other way
        EXPECT_EQ(cancelled.sync.syncRequests, 0);
    }
    {
        BrowserSignInParts failed;
        failed.signIn.start(QStringLiteral("google"));
        failed.waitForBrowser();
        // Idle, signed out and with an error: this ends the attempt, so the signedIn that follows
        // belongs to no start().
        failed.session.setPublished(browserSignedOut, {}, false, false, QStringLiteral("Browser sign-in expired. Start sign-in again."));
        failed.session.setPublished(QStringLiteral("signedIn"), {}, false, false, {});
        EXPECT_EQ(failed.sync.syncRequests, 0);
    }
    {
        BrowserSignInParts busy;
        // The session is busy before start() is called, so no attempt begins and the later
        // signedIn has nothing to complete.
        busy.session.setPublished(browserSignedOut, {}, true, true, {});
        busy.signIn.start(QStringLiteral("google"));
        EXPECT_EQ(busy.session.signInRequests, 0) << "the session ignores a press while busy";
        busy.session.setPublished(QStringLiteral("signedIn"), {}, false, false, {});
        EXPECT_EQ(busy.sync.syncRequests, 0);
    }
}

} // namespace
