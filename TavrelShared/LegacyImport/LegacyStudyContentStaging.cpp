#include "LegacyImport/LegacyImportSteps.h"

namespace tavrel::legacy {

void stageLegacyStudyContent(store::ModelContext &, const QString &)
{
}

} // namespace tavrel::legacy
