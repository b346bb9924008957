#include "Interchange/InterchangeAssets.h"

#include <QCryptographicHash>

#include <array>
#include <cstring>

namespace tavrel {

QString Sha256Hasher::sha256Hex(const QByteArray &data) const
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

namespace InterchangeAssetFactory {

namespace {

bool beginsWithSignature(const QByteArray &data, std::initializer_list<unsigned char> signature)
{
    if (static_cast<std::size_t>(data.size()) < signature.size())
        return false;
    std::size_t index = 0;
    for (unsigned char byte : signature) {
        if (static_cast<unsigned char>(data[static_cast<qsizetype>(index)]) != byte)
            return false;
        ++index;
    }
    return true;
}

} // namespace

InterchangeMediaType mediaType(const QByteArray &data)
{
    if (beginsWithSignature(data, {0xFF, 0xD8, 0xFF}))
        return {QStringLiteral("image/jpeg"), QStringLiteral("jpg")};
    if (beginsWithSignature(data, {0x89, 0x50, 0x4E, 0x47}))
        return {QStringLiteral("image/png"), QStringLiteral("png")};
    if (beginsWithSignature(data, {0x47, 0x49, 0x46}))
        return {QStringLiteral("image/gif"), QStringLiteral("gif")};
    // Only three letters of the brand count: every "hei…" brand is HEIC, AVIF is not.
    if (data.size() >= 12 && std::memcmp(data.constData() + 4, "ftyp", 4) == 0
        && std::memcmp(data.constData() + 8, "hei", 3) == 0)
        return {QStringLiteral("image/heic"), QStringLiteral("heic")};
    return {QStringLiteral("application/octet-stream"), QStringLiteral("bin")};
}

InterchangeAsset makeAsset(const QByteArray &data, const Sha256Hashing &hasher)
{
    const QString id = hasher.sha256Hex(data);
    InterchangeMediaType type = mediaType(data);
    return InterchangeAsset{id, id + QLatin1Char('.') + type.fileExtension, std::move(type.mimeType), data};
}

} // namespace InterchangeAssetFactory

namespace {

std::string interchangeErrorLogText(InterchangeError::Kind kind, const QString &message, std::int64_t version)
{
    switch (kind) {
    case InterchangeError::Kind::malformed: return "malformed interchange file: " + message.toStdString();
    case InterchangeError::Kind::unsupportedVersion: return "unsupported interchange version " + std::to_string(version);
    case InterchangeError::Kind::unknownFormat: return "unknown interchange format";
    case InterchangeError::Kind::emptyPackage: return "empty interchange package";
    case InterchangeError::Kind::exportRestricted: return "export restricted";
    }
    return "interchange error";
}

} // namespace

InterchangeError::InterchangeError(Kind kind, QString message, std::int64_t version)
    : Error(interchangeErrorLogText(kind, message, version)), m_kind(kind), m_message(std::move(message)), m_version(version)
{
}

InterchangeError InterchangeError::malformed(QString message) { return {Kind::malformed, std::move(message), 0}; }
InterchangeError InterchangeError::unsupportedVersion(std::int64_t version) { return {Kind::unsupportedVersion, {}, version}; }
InterchangeError InterchangeError::unknownFormat() { return {Kind::unknownFormat, {}, 0}; }
InterchangeError InterchangeError::emptyPackage() { return {Kind::emptyPackage, {}, 0}; }
InterchangeError InterchangeError::exportRestricted() { return {Kind::exportRestricted, {}, 0}; }

QString InterchangeError::errorDescription() const
{
    switch (m_kind) {
    case Kind::malformed: return QStringLiteral("This file could not be read: ") + m_message;
    case Kind::unsupportedVersion:
        return QStringLiteral("This file uses a newer format (version ") + QString::number(m_version)
               + QStringLiteral(") than this app supports.");
    case Kind::unknownFormat: return QStringLiteral("This file type isn't supported for import.");
    case Kind::emptyPackage: return QStringLiteral("This file didn't contain any decks to import.");
    case Kind::exportRestricted: return QStringLiteral("Only content you created can be exported.");
    }
    return {};
}

} // namespace tavrel
