/*
 * Derives a day key from a date in the given time zone and finds or makes a scope's sync state
 * row, both by delegating to shared outbox and persistence helpers.
 */
#include "LegacyImport/LegacyImportSteps.h"

#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Outbox/LearningOutbox.h"

#include <QDateTime>
#include <QTimeZone>

namespace tavrel::legacy {

QString dayKey(const QDateTime &date, const QTimeZone &calendar)
{
    // The learning outbox dates its own events the same way.
    return LearningOutboxEnvelopes::activityLocalDate(date, calendar);
}

persistence::PersistedSyncState syncStateRow(store::ModelContext &context, const QString &scope)
{
    // The initializer holds the scope by reference, so it must run before this call returns.
    return persistence::scopeRowCreating<persistence::PersistedSyncState>(
        context, scope, [&scope](const auto &schema) { return persistence::initSyncState(schema, scope); });
}

} // namespace tavrel::legacy
