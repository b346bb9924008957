#include "LegacyImport/LegacyImportSteps.h"

namespace tavrel::legacy {

void stageLearningJournal(store::ModelContext &, const QString &, int)
{
}

} // namespace tavrel::legacy
