/*
 * Gives each failure kind a fixed log text and passes it to the base error, while callers tell the
 * failures apart by the kind alone.
 */
#include "Accounts/BrowserSignInError.h"

namespace tavrel {

namespace {

const char *browserSignInErrorLogText(BrowserSignInError::Kind kind)
{
    switch (kind) {
    case BrowserSignInError::Kind::callbackUnavailable:
        return "browser sign-in: no usable callback";
    case BrowserSignInError::Kind::browserUnavailable:
        return "browser sign-in: the default browser could not be opened";
    case BrowserSignInError::Kind::timedOut:
        return "browser sign-in: timed out";
    case BrowserSignInError::Kind::providerFailed:
        return "browser sign-in: the provider reported an error";
    case BrowserSignInError::Kind::randomUnavailable:
        return "browser sign-in: the secure random generator failed";
    }
    // Reached only for a value outside the listed cases; a kind added without its own case would
    // get this general text.
    return "browser sign-in failed";
}

} // namespace

BrowserSignInError::BrowserSignInError(Kind kind)
    : Error(browserSignInErrorLogText(kind)), m_kind(kind)
{
}

} // namespace tavrel
