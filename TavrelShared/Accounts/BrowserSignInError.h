#pragma once

#include "Foundation/Error.h"

namespace tavrel {

// The failures of a browser sign-in. The cases carry no values; the account session controller
// words each as one sentence.
class BrowserSignInError : public Error {
public:
    enum class Kind {
        callbackUnavailable, // the loopback could not listen, stopped, or no usable callback came
        browserUnavailable,  // the default browser could not be asked to open the sign-in page
        timedOut,            // the time limit ran out, or the provider reported the flow expired
        providerFailed,      // the provider's callback reported another error
        randomUnavailable,   // the secure random generator failed
    };

    explicit BrowserSignInError(Kind kind);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }

    friend bool operator==(const BrowserSignInError &a, const BrowserSignInError &b)
    {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

} // namespace tavrel
