/*
 * Maps each store nonce to an installation identifier kept in a JSON file, with an in-memory cache
 * in front. A lookup tries the cache, then the file; a nonce found in neither gets a new
 * identifier, which is written out and read back before it is cached. One lock is held for the
 * whole lookup, file access included, so threads sharing a provider cannot make two identifiers
 * for the same nonce.
 */
#include "Sync/Http/FileInstallationIdentityProvider.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/PersistenceJSON.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>
#include <span>
#include <string_view>

namespace tavrel {

// The file keeps its instants as seconds since 2001, the persistence coder's form.
template <>
struct JSONInstantPaths<InstallationIdentityDocument> {
    static std::span<const std::string_view> paths()
    {
        static constexpr std::array<std::string_view, 1> members{"records.*.createdAt"};
        return members;
    }
};

TAVREL_CODED_RECORD_JSON(InstallationIdentityRecord, "records")
TAVREL_CODED_RECORD_JSON(InstallationIdentityDocument, "installationIdentity")

namespace {

// Searches from the back, so the record appended last wins when a nonce occurs twice: with A→1,
// B→2, A→3 the answer for A is 3.
std::optional<QUuid> lastIdentifierOf(const InstallationIdentityDocument &document, const QUuid &nonce)
{
    for (auto record = document.records.rbegin(); record != document.records.rend(); ++record) {
        if (record->nonce == nonce)
            return record->installationID;
    }
    return std::nullopt;
}

std::string installationIdentityText(const QString &text)
{
    return text.toStdString();
}

} // namespace

// The base class is initialized first, so the message copies the text before it is moved into the
// member.
InstallationIdentityError::InstallationIdentityError(Kind kind, QString underlying)
    : Error(kind == Kind::write ? "the installation identity could not be written: " + installationIdentityText(underlying)
                                : std::string("the installation identity has no file"))
    , m_kind(kind)
    , m_underlying(std::move(underlying))
{
}

FileInstallationIdentityProvider::FileInstallationIdentityProvider(std::optional<QString> filePath,
                                                                   std::function<QUuid()> makeUUID,
                                                                   std::function<QDateTime()> now)
    : m_filePath(std::move(filePath))
    , m_makeUUID(std::move(makeUUID))
    , m_now(std::move(now))
{
}

FileInstallationIdentityProvider::FileInstallationIdentityProvider(std::optional<QString> filePath)
    : FileInstallationIdentityProvider(
          std::move(filePath), [] { return QUuid::createUuid(); }, [] { return QDateTime::currentDateTimeUtc(); })
{
}

std::optional<QString> FileInstallationIdentityProvider::defaultFilePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return QDir(data).filePath(QStringLiteral("TavrelSync/installation-identity.v1.json"));
}

// Needs a file path, which the caller checks first. A file that does not open gives an empty
// document, so a first run simply starts without records.
InstallationIdentityDocument FileInstallationIdentityProvider::readDocument() const
{
    QFile file(*m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    try {
        return PersistenceJSON::decoder().decode<InstallationIdentityDocument>(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const DecodingError &) {
        // Unreadable content loses its records: the next new nonce starts the file again.
        return {};
    }
}

QUuid FileInstallationIdentityProvider::installationID(const QUuid &storeInstanceNonce) const
{
    const std::lock_guard hold(m_lock);
    if (const auto cached = m_cache.constFind(storeInstanceNonce); cached != m_cache.cend())
        return *cached;
    // The cache is filled only after this check, so a provider without a path throws instead of
    // handing out an identifier it could not keep.
    if (!m_filePath)
        throw InstallationIdentityError(InstallationIdentityError::Kind::storageUnavailable, {});

    InstallationIdentityDocument document = readDocument();
    if (const std::optional<QUuid> known = lastIdentifierOf(document, storeInstanceNonce)) {
        m_cache.insert(storeInstanceNonce, *known);
        return *known;
    }

    const QUuid made = m_makeUUID();
    document.records.push_back(InstallationIdentityRecord{storeInstanceNonce, made, m_now()});
    // Records are in order of appending, so cutting from the front drops the oldest and keeps the
    // one just added; one record over the limit removes exactly the first. A dropped nonce that is
    // no longer cached gets a new identifier when next asked for.
    if (document.records.size() > maximumRecords)
        document.records.erase(document.records.begin(),
                               document.records.end() - static_cast<std::ptrdiff_t>(maximumRecords));

    const QString folder = QFileInfo(*m_filePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw InstallationIdentityError(InstallationIdentityError::Kind::write,
                                        QStringLiteral("could not create the folder ") + folder);
    std::string text;
    try {
        text = PersistenceJSON::encoder().encode(document);
    } catch (const EncodingError &error) {
        throw InstallationIdentityError(InstallationIdentityError::Kind::write, QString::fromUtf8(error.what()));
    }
    // The old file is replaced only on commit, so a failed or short write leaves it as it was.
    // Nothing has been cached by then, and the next call starts over with a newly made identifier.
    QSaveFile file(*m_filePath);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                         file.commit();
    if (!written)
        throw InstallationIdentityError(InstallationIdentityError::Kind::write, file.errorString());

    // Another process may have written between our read and our write: the file has the last word.
    const QUuid answer = lastIdentifierOf(readDocument(), storeInstanceNonce).value_or(made);
    // When the file read back lacks the nonce, the identifier made here is used. Once cached, the
    // answer stays the same for this provider even if the file changes later.
    m_cache.insert(storeInstanceNonce, answer);
    return answer;
}

} // namespace tavrel
