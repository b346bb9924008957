#pragma once

// The image files of a library: one file per image, named by the image's upper-case identifier and
// ".img", directly in the library's media folder. Files of the earlier image folder are taken over
// on demand (hard link, else copy); that folder is only read.
//
// Every name reaching a path is an identifier the base class has parsed strictly and written in
// upper case; no symlink is followed, in the media folder or the earlier one. Writes are atomic
// (temporary file renamed into place), so concurrent callers at worst both find a file present.

#include "CardContent/ImageStorage.h"
#include "Foundation/Error.h"

#include <QString>

#include <optional>

namespace tavrel {

// A file-system failure of the image files, passed to the caller.
class ImageFileError : public Error {
public:
    enum class Kind { createFolder, write, read, remove };
    ImageFileError(Kind kind, QString path, int systemError);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString &path() const noexcept { return m_path; }
    [[nodiscard]] int systemError() const noexcept { return m_systemError; }

private:
    Kind m_kind;
    QString m_path;
    int m_systemError;
};

class LocalImageStorage final : public ImageStorage {
public:
    // Creates the media folder with its missing parents; ImageFileError (createFolder) when it cannot.
    explicit LocalImageStorage(QString directoryPath, std::optional<QString> legacyDirectoryPath = std::nullopt);

    [[nodiscard]] const QString &directoryPath() const noexcept { return m_directory; }
    [[nodiscard]] const std::optional<QString> &legacyDirectoryPath() const noexcept { return m_legacyDirectory; }

    // Takes over every regular "<UUID>.img" file of the earlier folder that the media folder lacks,
    // under its identifier's upper-case name; answers how many. Never fails.
    int adoptLegacyImages();

protected:
    void storeImage(const QByteArray &data, const QString &identifier) override;
    // New images are normalised (large ones re-encoded) before they are written.
    void storeNewImage(const QByteArray &data, const QString &identifier) override;
    std::optional<QByteArray> fetchImage(const QString &identifier) override;
    void removeImage(const QString &identifier) override;
    bool containsImage(const QString &identifier) override;

private:
    [[nodiscard]] QString filePath(const QString &identifier) const;
    bool adoptLegacyFile(const QString &sourcePath, const QString &identifier);

    QString m_directory;
    std::optional<QString> m_legacyDirectory;
};

} // namespace tavrel
