#include "LegacyImport/LegacyImportSteps.h"

namespace tavrel::legacy {

void stageLibraryForUpload(store::ModelContext &, const QString &)
{
}

} // namespace tavrel::legacy
