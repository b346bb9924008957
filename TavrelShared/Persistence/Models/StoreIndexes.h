#pragma once

// The secondary indexes the stores of the current schema query by: the sync journal by status in
// apply order, the outboxes in push order, the learning journal by subject and time, the calendar by
// day, and every scoped class by scope. Handed to the object store at open.

#include "ObjectStore/IndexDeclaration.h"

#include <vector>

namespace tavrel::persistence {

[[nodiscard]] std::vector<store::IndexDeclaration> currentIndexDeclarations();

} // namespace tavrel::persistence
