#pragma once

// What every part of the interchange code shares: SHA-256 naming of assets, the factory that sniffs
// an asset's image type and names it by its digest, and the interchange failure with its sentences.

#include "Foundation/Error.h"
#include "Foundation/UserDescribedError.h"
#include "Interchange/InterchangePackage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrel {

// Names assets by content. Implementations hold no state and may be used from any thread.
class Sha256Hashing {
public:
    virtual ~Sha256Hashing() = default;
    // The SHA-256 of all the bytes as 64 lower-case hexadecimal digits. Called from several threads
    // at once (the native archive checks its assets so).
    [[nodiscard]] virtual QString sha256Hex(const QByteArray &data) const = 0;
};

// SHA-256 fast enough to name every image of a large package while it is read: the processor's SHA
// instructions where it has them, else a word-at-a-time implementation (the platform's hash takes
// its input a byte at a time, at a tenth of the speed).
class Sha256Hasher final : public Sha256Hashing {
public:
    [[nodiscard]] QString sha256Hex(const QByteArray &data) const override;
    // The same digest without the processor's instructions, so that both ways can be checked on one machine.
    [[nodiscard]] static QString portableSha256Hex(const QByteArray &data);
    // Whether sha256Hex uses the processor's SHA instructions here.
    [[nodiscard]] static bool usesProcessorInstructions();
};

struct InterchangeMediaType {
    QString mimeType;
    QString fileExtension; // without the dot

    friend bool operator==(const InterchangeMediaType &, const InterchangeMediaType &) = default;
};

namespace InterchangeAssetFactory {

// The image type from the first 12 bytes only (never from a name): JPEG, PNG, GIF, HEIC, else
// "application/octet-stream" with "bin".
[[nodiscard]] InterchangeMediaType mediaType(const QByteArray &data);
// The asset of the bytes: id their digest, file name the digest, "." and the sniffed extension, the
// sniffed MIME type, the bytes unchanged.
[[nodiscard]] InterchangeAsset makeAsset(const QByteArray &data, const Sha256Hashing &hasher);

} // namespace InterchangeAssetFactory

// The failure of an import or an export; each case carries the sentence the user sees.
class InterchangeError : public Error, public UserDescribedError {
public:
    enum class Kind { malformed, unsupportedVersion, unknownFormat, emptyPackage, exportRestricted };

    // The file or archive could not be read; `message` says what was wrong.
    [[nodiscard]] static InterchangeError malformed(QString message);
    // Written in a newer format version than this reader knows.
    [[nodiscard]] static InterchangeError unsupportedVersion(std::int64_t version);
    // Not a file type that can be imported, or a format that cannot be written.
    [[nodiscard]] static InterchangeError unknownFormat();
    // Nothing to import, or nothing to export.
    [[nodiscard]] static InterchangeError emptyPackage();
    // The content may not leave the library.
    [[nodiscard]] static InterchangeError exportRestricted();

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString &message() const noexcept { return m_message; }
    [[nodiscard]] std::int64_t version() const noexcept { return m_version; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] std::optional<QString> userDescription() const override { return errorDescription(); }

    friend bool operator==(const InterchangeError &lhs, const InterchangeError &rhs)
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_message == rhs.m_message && lhs.m_version == rhs.m_version;
    }

private:
    InterchangeError(Kind kind, QString message, std::int64_t version);

    Kind m_kind;
    QString m_message;
    std::int64_t m_version;
};

} // namespace tavrel
