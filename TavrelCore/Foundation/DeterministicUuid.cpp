/*
 * Hashes a text into a UUID that depends on nothing else.
 */
#include "Foundation/DeterministicUuid.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace tavrel {

QUuid deterministicUUID(const QString &text)
{
    QByteArray bytes = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(16);
    // Keeps the low four bits: 0xAB becomes 0x5B.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x50);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

} // namespace tavrel
