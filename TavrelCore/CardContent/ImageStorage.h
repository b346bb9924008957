#pragma once

#include "Foundation/Error.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace tavrel {

class ImageStorageError : public Error {
public:
    enum class Kind { notFound, emptyData };

    // Nothing is stored under `reference`, or the store refuses it.
    [[nodiscard]] static ImageStorageError notFound(QString reference);
    // An attempt to store zero bytes.
    [[nodiscard]] static ImageStorageError emptyData();

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString &reference() const noexcept { return m_reference; }

    friend bool operator==(const ImageStorageError &lhs, const ImageStorageError &rhs)
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_reference == rhs.m_reference;
    }

private:
    ImageStorageError(Kind kind, QString reference);

    Kind m_kind;
    QString m_reference;
};

// Image bytes addressed by identifiers. Identifiers are canonical UUID text
// (either letter case, read as the same image): every operation refuses any
// other text with notFound before an implementation sees it (a delete does
// nothing instead), so a name taken from card content can never become a path
// or key of its own making.
// Implementations receive the identifier as upper-case canonical UUID text.
class ImageStorage {
public:
    virtual ~ImageStorage() = default;

    // Stores the bytes under a fresh random identifier and returns it (upper case).
    QString saveImage(const QByteArray &data);
    // Stores the bytes under `identifier`, replacing what was there.
    void saveImage(const QByteArray &data, const QString &identifier);
    // The stored bytes; notFound when nothing is stored.
    [[nodiscard]] QByteArray loadImage(const QString &identifier);
    // Removes what is stored; nothing stored, or text that is no identifier, is not an error and
    // touches nothing.
    void deleteImage(const QString &identifier);
    // Whether bytes are stored; false for any identifier that is not UUID text.
    [[nodiscard]] bool imageExists(const QString &identifier);

protected:
    virtual void storeImage(const QByteArray &data, const QString &identifier) = 0;
    // Stores bytes saved under a fresh identifier; an implementation may prepare them first (the
    // media folder re-encodes large images). By default they are stored as they are.
    virtual void storeNewImage(const QByteArray &data, const QString &identifier) { storeImage(data, identifier); }
    [[nodiscard]] virtual std::optional<QByteArray> fetchImage(const QString &identifier) = 0;
    virtual void removeImage(const QString &identifier) = 0;
    [[nodiscard]] virtual bool containsImage(const QString &identifier) = 0;
};

// The in-memory twin, for previews and tests.
class InMemoryImageStorage : public ImageStorage {
protected:
    void storeImage(const QByteArray &data, const QString &identifier) override;
    std::optional<QByteArray> fetchImage(const QString &identifier) override;
    void removeImage(const QString &identifier) override;
    bool containsImage(const QString &identifier) override;

private:
    QHash<QString, QByteArray> m_images;
};

} // namespace tavrel
