#pragma once

// The object-store calendar repository over an in-memory store of the current schema, with a live
// content outbox, a fixed scope, a settable clock, an injectable commit fault and a counted
// sync-worthy callback, for the calendar store tests.

#include "Persistence/Models/RecordLookup.h"
#include "SettingsStoreFixture.h"
#include "Stores/LocalCalendarRepository.h"

#include <QDateTime>

#include <optional>

namespace tavrel::testing {

class StoredCalendarFixture : public SettingsStoreFixture {
public:
    // The pending outbox row of an entity in the selected scope, or an invalid view.
    [[nodiscard]] persistence::PersistedContentOutboxEntry calendarOutboxRow(const QString &kind, const QUuid &entityID)
    {
        using Entry = persistence::PersistedContentOutboxEntry;
        return persistence::fetchFirst<Entry>(context, persistence::where<Entry>(Entry::Property::kind, kind)
                                                           && persistence::where<Entry>(Entry::Property::entityId, entityID)
                                                           && persistence::where<Entry>(Entry::Property::scopeId,
                                                                                        scope.selectedScopeId()));
    }
    [[nodiscard]] std::size_t calendarOutboxRows()
    {
        using Entry = persistence::PersistedContentOutboxEntry;
        std::size_t count = 0;
        for (const QString &kind : {QStringLiteral("calendarEvent"), QStringLiteral("classSchedule"),
                                   QStringLiteral("classScheduleException")})
            count += persistence::fetchAll<Entry>(context, persistence::where<Entry>(Entry::Property::kind, kind)).size();
        return count;
    }
    // The row of an id in the selected scope, tombstones included.
    template <typename Row>
    [[nodiscard]] Row calendarRow(const QUuid &id)
    {
        return persistence::fetchFirst<Row>(context, persistence::where<Row>(Row::Property::id, id)
                                                         && persistence::where<Row>(Row::Property::scopeId,
                                                                                    scope.selectedScopeId()));
    }
    template <typename Row>
    [[nodiscard]] std::size_t calendarRowCount()
    {
        return persistence::fetchAll<Row>(context).size();
    }

    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'770'000'000'000, Qt::UTC);
    LocalCalendarRepository repository{context, [this] { return now; }, scope, {&outbox, hooks()}};
};

} // namespace tavrel::testing
