#pragma once

// The composition root of one opened library. This is its persistence part: the store container
// built first, and the library lock it keeps for the run; the stores, clients and controllers join it
// as their subsystems land.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tavrel {

class LibraryLock;
class PersistenceController;
class PersistenceS3Migrator;

struct LegacyMediaIndexImport {
    std::int64_t count = 0;
    bool hadTrouble = false;
    friend bool operator==(const LegacyMediaIndexImport &, const LegacyMediaIndexImport &) = default;
};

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

    // Kept, never used: the library lock stays held while the container lives.
    std::shared_ptr<LibraryLock> libraryLock;

    // Brings in an earlier media index once. No index given: nothing. A missing index: count 0 with
    // the trouble flag (nothing to import). An index that exists: nothing until the media store can
    // take it, so the bootstrap tries again at the next start.
    [[nodiscard]] std::optional<LegacyMediaIndexImport> importLegacyMediaIndex(const std::optional<QString> &indexFile);

private:
    std::unique_ptr<PersistenceController> m_persistence;
    QString m_mediaFolder;
    std::optional<QString> m_legacyImagesFolder;
};

} // namespace tavrel
