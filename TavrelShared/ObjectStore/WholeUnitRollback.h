#pragma once

// For a batch written all or nothing: the caller rolls the whole unit of work back when any of its
// changes fails, so the changes need no savepoint each.

#include "ObjectStore/ModelContext.h"

namespace tavrel::store {

// Until the unit of work under way is saved or rolled back, a change of several statements runs
// without a savepoint of its own, and a failed one leaves its earlier statements for the caller's
// rollback of the unit. Changes nothing stored.
void expectWholeUnitRollback(ModelContext &context);

// Saves the unit of work; a failed save rolls the whole unit back before its error goes on, so the
// context is never left holding half of it.
inline void saveOrRollBack(ModelContext &context)
{
    try {
        context.save();
    } catch (...) {
        context.rollback();
        throw;
    }
}

} // namespace tavrel::store
