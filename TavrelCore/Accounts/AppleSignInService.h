#pragma once

#include <QString>

namespace tavrel {

// The nonce material of a sign-in: a fresh raw nonce, and the digest of one that goes into a
// provider's request in its place. Both operations are synchronous and safe on any thread.
class AppleSignInService {
public:
    virtual ~AppleSignInService() = default;

    // 32 random characters of "0-9A-Za-z-._".
    [[nodiscard]] virtual QString makeRawNonce() const = 0;
    // The lower-case hexadecimal SHA-256 digest of the text's UTF-8 bytes (64 characters).
    [[nodiscard]] virtual QString sha256Hex(const QString &text) const = 0;
};

} // namespace tavrel
