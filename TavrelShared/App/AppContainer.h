#pragma once

// The composition root of one opened library: the store container built first, the library lock it
// keeps for the run, and the media store over the library's "Media" folder; the other stores, clients
// and controllers join it as their subsystems land.

#include "Media/MediaOpenStep.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrel {

class LibraryLock;
class LocalMediaStore;
class PersistenceController;
class PersistenceS3Migrator;

class AppContainer {
public:
    // Builds the store container on the store file (never in memory) and then everything on its main
    // context. Throws what building the store container throws.
    AppContainer(const QString &storeFile, const QString &mediaFolder, const std::optional<QString> &legacyImagesFolder,
                 const std::optional<QString> &legacySyncStateFile, std::unique_ptr<PersistenceS3Migrator> migrator = nullptr);
    ~AppContainer();
    AppContainer(const AppContainer &) = delete;
    AppContainer &operator=(const AppContainer &) = delete;

    [[nodiscard]] PersistenceController &persistence() const { return *m_persistence; }
    [[nodiscard]] const QString &mediaFolder() const { return m_mediaFolder; }
    // Its index lives in the store; it is read once here, so a store whose index cannot be read keeps
    // the media store read-only for the run.
    [[nodiscard]] LocalMediaStore &mediaStore() const { return *m_mediaStore; }

    // Kept, never used: the library lock stays held while the container lives.
    std::shared_ptr<LibraryLock> libraryLock;

    // The media step of every open: the earlier image folder's files come over, the earlier index is
    // merged when a path is given (answered only then), and every image that cards and study notes
    // show is recorded under its owner. Never fails.
    [[nodiscard]] std::optional<EarlierMediaIndexImport> importLegacyMediaIndex(const std::optional<QString> &indexFile);

private:
    std::unique_ptr<PersistenceController> m_persistence;
    QString m_mediaFolder;
    std::optional<QString> m_legacyImagesFolder;
    std::unique_ptr<LocalMediaStore> m_mediaStore;
};

} // namespace tavrel
