#pragma once

#include <QString>

#include <optional>

namespace tavrel {

// The library folder and the names of the files in it. Earlier data (a store, images, a media index,
// a sync state) is looked for inside the folder too: the shared data folder beside it belongs to
// other programs as well, and a generic name there is never ours to open.
struct LibraryLocation {
    QString root; // absolute path, no trailing separator

    // The shared data folder plus "Tavrel", or `rootOverride` when given (tests). The data folder is
    // created when missing; the library folder is not. Throws LibraryFileError.
    [[nodiscard]] static LibraryLocation resolve(const std::optional<QString> &rootOverride = std::nullopt);
    // Creates `root` with its missing parents; an existing folder is no error. Throws LibraryFileError.
    void createDirectory() const;

    [[nodiscard]] QString filePath(const QString &name) const { return root + QLatin1Char('/') + name; }
    [[nodiscard]] QString instancesFolder() const { return filePath(QStringLiteral(".instances")); }
    [[nodiscard]] QString lockFile() const { return filePath(QStringLiteral(".library.lock")); }
    [[nodiscard]] QString manifestFile() const { return filePath(QStringLiteral("library.json")); }
    [[nodiscard]] QString storeFile() const { return filePath(QStringLiteral("Tavrel.store")); }
    [[nodiscard]] QString mediaFolder() const { return filePath(QStringLiteral("Media")); }
    [[nodiscard]] QString legacyStoreFile() const { return filePath(QStringLiteral("default.store")); }
    [[nodiscard]] QString legacyImagesFolder() const { return filePath(QStringLiteral("CardImages")); }
    [[nodiscard]] QString legacyMediaIndexFile() const { return filePath(QStringLiteral("CardMediaIndex.json")); }
    [[nodiscard]] QString legacySyncStateFile() const
    {
        return filePath(QStringLiteral("TavrelSync/content-sync-state.v2.json"));
    }

    friend bool operator==(const LibraryLocation &, const LibraryLocation &) = default;
};

// Creates the folder and its missing parents (0755); an existing folder is no error. Throws
// LibraryFileError with the errno of the level that failed.
void createLibraryFolder(const QString &path);

} // namespace tavrel
