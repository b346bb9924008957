#include "App/AppContainer.h"

#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/LibraryLock.h"
#include "LibraryLocation/PersistenceController.h"
#include "Media/LocalImageStorage.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaIndex.h"
#include "ObjectStore/ModelContainer.h"

#include <QDateTime>

namespace tavrel {

AppContainer::AppContainer(const QString &storeFile, const QString &mediaFolder,
                           const std::optional<QString> &legacyImagesFolder,
                           const std::optional<QString> &legacySyncStateFile, std::unique_ptr<PersistenceS3Migrator> migrator)
    : m_persistence(std::make_unique<PersistenceController>(false, storeFile, legacySyncStateFile, std::move(migrator))),
      m_mediaFolder(mediaFolder), m_legacyImagesFolder(legacyImagesFolder),
      // The index gets a context of its own: the media store is called from several threads and
      // touches it only under its lock, never the main context.
      m_mediaStore(std::make_unique<LocalMediaStore>(std::make_shared<LocalImageStorage>(mediaFolder, legacyImagesFolder),
                                                     std::make_unique<StoredIndex>(m_persistence->container()->newContext()),
                                                     [] { return QDateTime::currentDateTimeUtc(); }))
{
}

AppContainer::~AppContainer() = default;

std::optional<EarlierMediaIndexImport> AppContainer::importLegacyMediaIndex(const std::optional<QString> &indexFile)
{
    store::ModelContext context = m_persistence->container()->mainContext();
    return runMediaOpenStep(*m_mediaStore, indexFile, context);
}

} // namespace tavrel
