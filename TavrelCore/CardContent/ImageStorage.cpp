/*
 * Checks data and identifiers in the public, non-virtual calls, then hands the work to virtual
 * hooks that a concrete store fills in. Text that parses as a UUID is rewritten in upper case
 * first, so both letter cases reach the same entry. Saving and loading throw on other text, while
 * deleting and asking for existence treat it as nothing stored. The hash-map store at the end
 * relies on these checks and makes none itself.
 */
#include "CardContent/ImageStorage.h"

#include "Foundation/Uuid.h"

namespace tavrel {

namespace {

// The upper-case form of a canonical identifier; notFound for anything else.
QString checkedIdentifier(const QString &identifier)
{
    const auto uuid = parseUuidText(QStringView(identifier));
    if (!uuid)
        throw ImageStorageError::notFound(identifier);
    return uuidUpperText(*uuid);
}

} // namespace

// The base class is initialised before the members, so the message reads `reference` before it is
// moved into m_reference.
ImageStorageError::ImageStorageError(Kind kind, QString reference)
    : Error(kind == Kind::emptyData ? std::string("image storage: empty data")
                                    : "image storage: not found: " + reference.toStdString())
    , m_kind(kind)
    , m_reference(std::move(reference))
{
}

ImageStorageError ImageStorageError::notFound(QString reference)
{
    return ImageStorageError(Kind::notFound, std::move(reference));
}

ImageStorageError ImageStorageError::emptyData()
{
    return ImageStorageError(Kind::emptyData, {});
}

QString ImageStorage::saveImage(const QByteArray &data)
{
    if (data.isEmpty())
        throw ImageStorageError::emptyData();
    const QString identifier = uuidUpperText(QUuid::createUuid());
    // The overload with a given identifier calls storeImage directly, so an override of this hook
    // does not affect bytes saved that way.
    storeNewImage(data, identifier);
    return identifier;
}

void ImageStorage::saveImage(const QByteArray &data, const QString &identifier)
{
    // Tested before the identifier, so empty data under a bad identifier reports emptyData, not
    // notFound.
    if (data.isEmpty())
        throw ImageStorageError::emptyData();
    storeImage(data, checkedIdentifier(identifier));
}

QByteArray ImageStorage::loadImage(const QString &identifier)
{
    auto data = fetchImage(checkedIdentifier(identifier));
    // The error carries the identifier as the caller wrote it, not the upper-case form used for
    // the lookup.
    if (!data)
        throw ImageStorageError::notFound(identifier);
    return std::move(*data);
}

void ImageStorage::deleteImage(const QString &identifier)
{
    // No image can be stored under other text, so there is nothing to remove; a cleanup over odd
    // names goes on past them.
    const auto uuid = parseUuidText(QStringView(identifier));
    if (!uuid)
        return;
    removeImage(uuidUpperText(*uuid));
}

bool ImageStorage::imageExists(const QString &identifier)
{
    const auto uuid = parseUuidText(QStringView(identifier));
    return uuid && containsImage(uuidUpperText(*uuid));
}

void InMemoryImageStorage::storeImage(const QByteArray &data, const QString &identifier)
{
    // QHash::insert replaces the value of an existing key, which gives saving under a known
    // identifier its overwrite.
    m_images.insert(identifier, data);
}

std::optional<QByteArray> InMemoryImageStorage::fetchImage(const QString &identifier)
{
    const auto found = m_images.constFind(identifier);
    if (found == m_images.constEnd())
        return std::nullopt;
    return *found;
}

void InMemoryImageStorage::removeImage(const QString &identifier)
{
    m_images.remove(identifier);
}

bool InMemoryImageStorage::containsImage(const QString &identifier)
{
    return m_images.contains(identifier);
}

} // namespace tavrel
