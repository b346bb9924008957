#pragma once

// Shared by the provider's source files: its log category and the end of a failed scope operation.

#include "ObjectStore/ModelContext.h"

#include <QLoggingCategory>

namespace tavrel {

Q_DECLARE_LOGGING_CATEGORY(scopeProviderLog)

// A failed scope operation ends here: its unsaved changes go; a rollback that fails too is only
// logged, since the operation already answers false.
void rollBackScopeWork(store::ModelContext &context);

} // namespace tavrel
