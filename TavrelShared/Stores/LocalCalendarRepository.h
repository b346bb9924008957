#pragma once

// The timetable in the object store: personal events, class schedules and their exceptions as rows of
// the selected data scope. A delete leaves a tombstone (`deletedAt` set), which a later save of the
// same id brings back to life; nothing here removes a row. Each write that goes ahead stages one
// content-outbox entry per touched entity on the shared context and ends in one commit, rolled back
// whole and thrown when it fails. Reads never fail: a failed fetch reads as nothing, and a row whose
// day, time or kind text does not convert is left out. Main thread only, on the context every store
// of the library shares.

#include "Library/CalendarRepository.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Repositories/StoreWriteCommit.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace tavrel {

namespace store {
class LocalizedTextOrder;
}

class StoredContentOutbox;

class LocalCalendarRepository final : public CalendarRepository {
public:
    struct Collaborators {
        // Changes are staged here; none: nothing is staged for sync and everything else works the same.
        StoredContentOutbox *outbox = nullptr;
        StoreCommitHooks hooks;
    };

    // Every instant written comes from `now`. The outbox, when given, works on the same context; it
    // and the scope provider outlive the repository.
    LocalCalendarRepository(store::ModelContext context, std::function<QDateTime()> now,
                            const persistence::SelectedScope &scopeProvider, Collaborators collaborators);
    // Without outbox, fault point or callback.
    LocalCalendarRepository(store::ModelContext context, std::function<QDateTime()> now,
                            const persistence::SelectedScope &scopeProvider)
        : LocalCalendarRepository(std::move(context), std::move(now), scopeProvider, Collaborators())
    {
    }

    // By day, untimed events first, then by time (the query's order), then by title in the user's
    // locale ("Lab 2" before "Lab 10").
    [[nodiscard]] QList<PersonalCalendarEvent> personalEvents(const LocalDate &from,
                                                              const LocalDate &through) const override;
    [[nodiscard]] QList<ClassSchedule> classSchedules() const override;
    // Two queries, one by original day and one by new day, merged so that an exception found by both
    // is listed once.
    [[nodiscard]] QList<ClassScheduleException> scheduleExceptions(const LocalDate &from,
                                                                   const LocalDate &through) const override;

    // A save of a tombstoned id makes its row live again.
    void savePersonalEvent(const PersonalCalendarEvent &event) override;
    // An id without a row in the scope saves and stages nothing; a tombstone is stamped again.
    void deletePersonalEvent(const QUuid &eventID) override;
    void saveClassSchedule(const ClassSchedule &schedule) override;
    // Stages the schedule's delete first, also when it has no row (the server may hold one), then
    // tombstones and stages every live exception of it; always commits.
    void deleteClassSchedule(const QUuid &scheduleID) override;
    void saveScheduleException(const ClassScheduleException &exception) override;
    void deleteScheduleException(const QUuid &exceptionID) override;

private:
    // The scope's row of an id, a tombstone included, or an invalid view (also when the fetch fails).
    [[nodiscard]] persistence::PersistedPersonalCalendarEvent fetchEventRow(const QString &scope, const QUuid &id) const;
    [[nodiscard]] persistence::PersistedClassSchedule fetchScheduleRow(const QString &scope, const QUuid &id) const;
    [[nodiscard]] persistence::PersistedClassScheduleException fetchExceptionRow(const QString &scope,
                                                                               const QUuid &id) const;

    mutable store::ModelContext m_context;
    std::function<QDateTime()> m_now;
    const persistence::SelectedScope &m_scope;
    Collaborators m_with;
    // The order of titles among the events of one day and time, as the store's sort key orders them.
    std::shared_ptr<const store::LocalizedTextOrder> m_titleOrder;
};

} // namespace tavrel
