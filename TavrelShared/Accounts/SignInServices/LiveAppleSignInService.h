#pragma once

#include "Accounts/AppleSignInService.h"

#include <functional>
#include <optional>

namespace tavrel {

class LiveAppleSignInService final : public AppleSignInService {
public:
    // One byte from the secure random generator, or nothing when the generator failed.
    using SecureRandomByte = std::function<std::optional<unsigned char>()>;

    static constexpr int rawNonceLength = 32;
    [[nodiscard]] static QStringView nonceAlphabet();

    // The system's secure generator unless another byte source is given.
    explicit LiveAppleSignInService(SecureRandomByte secureByte = {});

    // A byte the secure generator fails to give is drawn from the general system random source, so
    // this never fails; bytes of 65 or more are drawn again, which keeps every character equally likely.
    [[nodiscard]] QString makeRawNonce() const override;
    [[nodiscard]] QString sha256Hex(const QString &text) const override;

private:
    SecureRandomByte m_secureByte;
};

} // namespace tavrel
