/*
 * Makes the random nonce for a sign-in, one accepted byte per character, and the hex SHA-256 of a
 * text's UTF-8 bytes.
 */
#include "Accounts/SignInServices/LiveAppleSignInService.h"

#include "Foundation/Sha256Hex.h"

#include <QRandomGenerator>

namespace tavrel {

QStringView LiveAppleSignInService::nonceAlphabet()
{
    return u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._";
}

// An empty function is replaced here, so makeRawNonce can call m_secureByte without testing it.
LiveAppleSignInService::LiveAppleSignInService(SecureRandomByte secureByte)
    : m_secureByte(secureByte ? std::move(secureByte)
                              : SecureRandomByte([]() -> std::optional<unsigned char> {
                                    return static_cast<unsigned char>(QRandomGenerator::system()->generate() & 0xffu);
                                }))
{
}

QString LiveAppleSignInService::makeRawNonce() const
{
    const QStringView alphabet = nonceAlphabet();
    QString nonce;
    nonce.reserve(rawNonceLength);
    while (nonce.size() < rawNonceLength) {
        const std::optional<unsigned char> secure = m_secureByte();
        const unsigned char byte =
            secure ? *secure : static_cast<unsigned char>(QRandomGenerator::global()->generate64() & 0xffu);
        // The alphabet has 65 characters: byte 64 gives "_", byte 65 is dropped. Taking the
        // remainder instead would favour the first 61 characters, as 256 is 3 * 65 + 61.
        if (byte < alphabet.size())
            nonce.append(alphabet[byte]);
    }
    return nonce;
}

QString LiveAppleSignInService::sha256Hex(const QString &text) const
{
    return sha256HexString(text.toUtf8());
}

} // namespace tavrel
