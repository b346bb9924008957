#include "App/AppContainer.h"

#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/LibraryLock.h"
#include "LibraryLocation/PersistenceController.h"

#include <QFileInfo>

namespace tavrel {

AppContainer::AppContainer(const QString &storeFile, const QString &mediaFolder,
                           const std::optional<QString> &legacyImagesFolder,
                           const std::optional<QString> &legacySyncStateFile, std::unique_ptr<PersistenceS3Migrator> migrator)
    : m_persistence(std::make_unique<PersistenceController>(false, storeFile, legacySyncStateFile, std::move(migrator))),
      m_mediaFolder(mediaFolder), m_legacyImagesFolder(legacyImagesFolder)
{
}

AppContainer::~AppContainer() = default;

std::optional<LegacyMediaIndexImport> AppContainer::importLegacyMediaIndex(const std::optional<QString> &indexFile)
{
    if (!indexFile)
        return std::nullopt;
    if (!QFileInfo::exists(*indexFile))
        return LegacyMediaIndexImport{0, true};
    return std::nullopt;
}

} // namespace tavrel
