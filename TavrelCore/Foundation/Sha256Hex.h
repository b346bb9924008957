#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

namespace tavrel {

// The SHA-256 digest of the bytes as lower-case hexadecimal, two digits per byte (64 characters).
[[nodiscard]] inline QString sha256HexString(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace tavrel
