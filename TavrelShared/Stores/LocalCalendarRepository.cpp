#include "Stores/LocalCalendarRepository.h"

#include "ObjectStore/LocalizedTextOrder.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/CalendarRowColumns.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentRecordPayloads.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>

namespace tavrel {

using namespace persistence;

namespace {

using StoredCalendarEvent = PersistedPersonalCalendarEvent;
using StoredClassSchedule = PersistedClassSchedule;
using StoredScheduleException = PersistedClassScheduleException;

// The scope's row of an id, tombstones included. The scoped key is built from the scope and the id
// alone, so its unique index finds the one row there is.
template <typename Row>
Row calendarRowOf(store::ModelContext &context, const QString &scope, const QUuid &id)
{
    try {
        return fetchFirst<Row>(context, where<Row>(Row::Property::scopedKey, ScopedKeys::scopedKey(scope, id)));
    } catch (const store::ObjectStoreError &) {
        return Row();
    }
}

// The scope's live rows matching `extra`, in no set order; a failed fetch reads as none.
template <typename Row>
std::vector<Row> liveCalendarRows(store::ModelContext &context, const QString &scope, store::Predicate extra)
{
    try {
        return fetchAll<Row>(context,
                             store::Predicate::allOf({where<Row>(Row::Property::scopeId, scope),
                                                      store::Predicate::isNull(Row::propertyName(Row::Property::deletedAt)),
                                                      std::move(extra)}));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// A delete's two stamps: the tombstone instant, then the instant of the local change.
template <typename Row>
void tombstoneCalendarRow(Row &row, const QDateTime &now)
{
    row.setDeletedAt(now);
    row.setClientUpdatedAt(now);
}

// The scope and the two ends of a day range. Day texts are "yyyy-MM-dd", so their text order is the
// calendar order and both ends are included by comparing texts. That holds for four-digit years
// only: the ends are held to the days that can be stored, so a grid running into year 10000
// ("10000-01-02" sorts before "9999-12-01") still reads the days it shows.
// A range that holds no storable day gives none.
std::optional<std::vector<store::Value>> calendarRangeParameters(const QString &scope, const LocalDate &from,
                                                                 const LocalDate &through)
{
    if (through < from || through < LocalDate::distantPast() || LocalDate::distantFuture() < from)
        return std::nullopt;
    const LocalDate first = std::clamp(from, LocalDate::distantPast(), LocalDate::distantFuture());
    const LocalDate last = std::clamp(through, LocalDate::distantPast(), LocalDate::distantFuture());
    return std::vector<store::Value>{store::Value(scope), store::Value(first.isoString()), store::Value(last.isoString())};
}

// A short stored text of a row (a day, a time, a kind) as UTF-16, without making a string of it: ASCII,
// as these texts are, is widened into a buffer of its own; anything else is read as select reads text.
class CalendarShortText {
public:
    CalendarShortText(const store::SelectedRow &row, int column)
    {
        const std::optional<QByteArrayView> stored = row.presentBytes(column);
        if (!stored)
            return;
        m_present = true;
        const bool ascii = std::all_of(stored->begin(), stored->end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii && stored->size() <= qsizetype(std::size(m_buffer))) {
            std::copy(stored->begin(), stored->end(), m_buffer);
            m_view = QStringView(m_buffer, stored->size());
        } else {
            m_decoded = row.text(column).value_or(QString());
            m_view = m_decoded;
        }
    }
    CalendarShortText(const CalendarShortText &) = delete;
    CalendarShortText &operator=(const CalendarShortText &) = delete;

    [[nodiscard]] QStringView view() const { return m_view; }
    [[nodiscard]] std::optional<QStringView> present() const
    {
        return m_present ? std::optional(m_view) : std::nullopt;
    }

private:
    char16_t m_buffer[16] = {};
    QString m_decoded;
    QStringView m_view;
    bool m_present = false;
};

std::string calendarExceptionQuery(const char *dayColumn)
{
    return std::string(R"(SELECT "id", "scheduleId", "originalDateISO", "kindRaw", "newDateISO", "newStartTimeISO",
            "newEndTimeISO" FROM "PersistedClassScheduleException"
        WHERE "scopeId" = ?1 AND "deletedAt" IS NULL AND ")")
        + dayColumn + R"(" BETWEEN ?2 AND ?3)";
}

} // namespace

LocalCalendarRepository::LocalCalendarRepository(store::ModelContext context, std::function<QDateTime()> now,
                                                 const persistence::SelectedScope &scopeProvider,
                                                 Collaborators collaborators)
    : m_context(std::move(context))
    , m_now(std::move(now))
    , m_scope(scopeProvider)
    , m_with(std::move(collaborators))
    , m_titleOrder(std::make_shared<const store::LocalizedTextOrder>())
{
}

StoredCalendarEvent LocalCalendarRepository::fetchEventRow(const QString &scope, const QUuid &id) const
{
    return calendarRowOf<StoredCalendarEvent>(m_context, scope, id);
}

StoredClassSchedule LocalCalendarRepository::fetchScheduleRow(const QString &scope, const QUuid &id) const
{
    return calendarRowOf<StoredClassSchedule>(m_context, scope, id);
}

StoredScheduleException LocalCalendarRepository::fetchExceptionRow(const QString &scope, const QUuid &id) const
{
    return calendarRowOf<StoredScheduleException>(m_context, scope, id);
}

QList<PersonalCalendarEvent> LocalCalendarRepository::personalEvents(const LocalDate &from,
                                                                     const LocalDate &through) const
{
    const auto range = calendarRangeParameters(m_scope.selectedScopeId(), from, through);
    if (!range)
        return {};
    // Day and time texts are fixed-width runs of digits ("yyyy-MM-dd", "HH:mm"), whose byte order is
    // their localized order, and a missing time sorts first, as a null sorts before every value: the
    // index of the days gives that order, so the query sorts nothing. Only the title takes the
    // locale's order, among the events of one day and time, sorted here by the store's collator.
    // The index holds every column read.
    static const std::string eventsOfDays = R"(SELECT "id", "title", "dateISO", "timeISO", "typeRaw",
            "colorTokenRaw", "deckId", "folderId" FROM "PersistedPersonalCalendarEvent"
        WHERE "scopeId" = ?1 AND "deletedAt" IS NULL AND "dateISO" BETWEEN ?2 AND ?3
        ORDER BY "dateISO", "timeISO")";
    QList<PersonalCalendarEvent> events;
    // Where each run of one day and time begins in `events`.
    std::vector<qsizetype> runStarts;
    QByteArray runDay;
    std::optional<QByteArray> runTime;
    try {
        m_context.selectEach(eventsOfDays, *range, 8,
                             [&](const store::SelectedRow &row) {
                                 const CalendarShortText day(row, 2);
                                 const CalendarShortText time(row, 3);
                                 const CalendarShortText type(row, 4);
                                 const CalendarShortText color(row, 5);
                                 auto event = toDomain(CalendarEventColumns{
                                     row.uuid(0).value_or(QUuid()), row.text(1).value_or(QString()), day.view(),
                                     time.present(), type.view(), color.view(), row.uuid(6), row.uuid(7)});
                                 if (!event)
                                     return;
                                 const QByteArrayView dayText = row.bytes(2);
                                 const std::optional<QByteArrayView> timeText = row.presentBytes(3);
                                 const bool sameTime = timeText ? (runTime && *runTime == *timeText) : !runTime;
                                 if (runStarts.empty() || runDay != dayText || !sameTime) {
                                     runStarts.push_back(events.size());
                                     runDay = dayText.toByteArray();
                                     runTime = timeText ? std::optional(timeText->toByteArray()) : std::nullopt;
                                 }
                                 events.append(std::move(*event));
                             });
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    runStarts.push_back(events.size());
    // Each title of a run meets several others: its sort key once is cheaper than comparing texts.
    std::vector<std::pair<QByteArray, PersonalCalendarEvent>> keyed;
    for (std::size_t run = 0; run + 1 < runStarts.size(); ++run) {
        const auto begin = events.begin() + runStarts[run];
        const auto end = events.begin() + runStarts[run + 1];
        if (end - begin < 2)
            continue;
        keyed.clear();
        for (auto event = begin; event != end; ++event)
            keyed.emplace_back(m_titleOrder->sortKey(event->title), std::move(*event));
        std::sort(keyed.begin(), keyed.end(), [](const auto &lhs, const auto &rhs) { return lhs.first < rhs.first; });
        std::transform(keyed.begin(), keyed.end(), begin, [](auto &entry) { return std::move(entry.second); });
    }
    return events;
}

QList<ClassSchedule> LocalCalendarRepository::classSchedules() const
{
    // The columns of the values alone, in the order a fetch of the rows gives, without making a
    // record of each row: every calendar reload lists all schedules.
    static const std::string liveSchedules = R"(SELECT "id", "title", "weekdaysRaw", "startTimeISO", "endTimeISO",
            "startDateISO", "endDateISO", "timeZoneIdentifier", "colorTokenRaw", "deckId", "folderId"
        FROM "PersistedClassSchedule" WHERE "scopeId" = ?1 AND "deletedAt" IS NULL ORDER BY "_pk")";
    using Type = store::PropertyType;
    static const std::vector<Type> columnTypes{Type::uuid, Type::text, Type::int64Array, Type::text, Type::text, Type::text,
                                               Type::text, Type::text,  Type::text,       Type::uuid, Type::uuid};
    std::vector<std::vector<store::Value>> rows;
    try {
        rows = m_context.select(liveSchedules, {store::Value(m_scope.selectedScopeId())}, columnTypes);
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    const auto text = [](const store::Value &value) {
        const QString *present = value.getIf<QString>();
        return present ? *present : QString();
    };
    const auto uuid = [](const store::Value &value) {
        const QUuid *present = value.getIf<QUuid>();
        return present ? std::optional(*present) : std::nullopt;
    };
    QList<ClassSchedule> schedules;
    schedules.reserve(qsizetype(rows.size()));
    for (const std::vector<store::Value> &row : rows) {
        const QString startTime = text(row[3]);
        const QString endTime = text(row[4]);
        const QString startDate = text(row[5]);
        const QString endDate = text(row[6]);
        const QString color = text(row[8]);
        if (auto schedule = toDomain(ClassScheduleColumns{uuid(row[0]).value_or(QUuid()), text(row[1]),
                                                          row[2].getIf<std::vector<std::int64_t>>(), startTime, endTime,
                                                          startDate, endDate, text(row[7]), color, uuid(row[9]),
                                                          uuid(row[10])}))
            schedules.append(std::move(*schedule));
    }
    return schedules;
}

QList<ClassScheduleException> LocalCalendarRepository::scheduleExceptions(const LocalDate &from,
                                                                          const LocalDate &through) const
{
    const auto range = calendarRangeParameters(m_scope.selectedScopeId(), from, through);
    if (!range)
        return {};
    // One query by original day, one by new day; a missing new day never lies in a range of day
    // texts, so the range alone leaves those rows out of the second.
    static const std::string byOriginalDay = calendarExceptionQuery("originalDateISO");
    static const std::string byNewDay = calendarExceptionQuery("newDateISO");
    const std::vector<store::Value> &parameters = *range;
    QList<ClassScheduleException> exceptions;
    QSet<QUuid> listed;
    for (const std::string *query : {&byOriginalDay, &byNewDay}) {
        QList<std::pair<QUuid, std::optional<ClassScheduleException>>> found;
        try {
            m_context.selectEach(*query, parameters, 7, [&](const store::SelectedRow &row) {
                const QUuid id = row.uuid(0).value_or(QUuid());
                const CalendarShortText original(row, 2);
                const CalendarShortText kind(row, 3);
                const CalendarShortText newDay(row, 4);
                const CalendarShortText newStart(row, 5);
                const CalendarShortText newEnd(row, 6);
                found.append({id, toDomain(CalendarExceptionColumns{id, row.uuid(1).value_or(QUuid()), original.view(),
                                                                    kind.view(), newDay.present(), newStart.present(),
                                                                    newEnd.present()})});
            });
        } catch (const store::ObjectStoreError &) {
            continue; // a failed query counts as finding nothing
        }
        // A row found by both queries is listed once.
        for (auto &[id, exception] : found) {
            if (listed.contains(id))
                continue;
            listed.insert(id);
            if (exception)
                exceptions.append(std::move(*exception));
        }
    }
    return exceptions;
}

void LocalCalendarRepository::savePersonalEvent(const PersonalCalendarEvent &event)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        StoredCalendarEvent row = fetchEventRow(scope, event.id);
        const QDateTime now = m_now();
        if (row)
            updatePersonalCalendarEvent(row, event, now);
        else
            m_context.insert(initPersonalCalendarEvent(m_context.schema(), event, now, scope).record());
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::calendarEvent,
                                  .entityId = event.id,
                                  .payload = ContentSyncMapper::calendarEventPayload(event)});
        return true;
    });
}

void LocalCalendarRepository::deletePersonalEvent(const QUuid &eventID)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        StoredCalendarEvent row = fetchEventRow(m_scope.selectedScopeId(), eventID);
        if (!row)
            return false;
        tombstoneCalendarRow(row, m_now());
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::calendarEvent, .entityId = eventID, .op = SyncOp::remove});
        return true;
    });
}

void LocalCalendarRepository::saveClassSchedule(const ClassSchedule &schedule)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        StoredClassSchedule row = fetchScheduleRow(scope, schedule.id);
        const QDateTime now = m_now();
        if (row)
            updateClassSchedule(row, schedule, now);
        else
            m_context.insert(initClassSchedule(m_context.schema(), schedule, now, scope).record());
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::classSchedule,
                                  .entityId = schedule.id,
                                  .payload = ContentSyncMapper::classSchedulePayload(schedule)});
        return true;
    });
}

void LocalCalendarRepository::deleteClassSchedule(const QUuid &scheduleID)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        const QDateTime now = m_now();
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::classSchedule, .entityId = scheduleID, .op = SyncOp::remove});
        if (StoredClassSchedule row = fetchScheduleRow(scope, scheduleID))
            tombstoneCalendarRow(row, now);
        for (StoredScheduleException &exception : liveCalendarRows<StoredScheduleException>(
                 m_context, scope, where<StoredScheduleException>(StoredScheduleException::Property::scheduleId, scheduleID))) {
            tombstoneCalendarRow(exception, now);
            if (m_with.outbox)
                m_with.outbox->stage({.kind = SyncKind::classScheduleException,
                                      .entityId = exception.id(),
                                      .op = SyncOp::remove,
                                      .parentId = scheduleID});
        }
        return true;
    });
}

void LocalCalendarRepository::saveScheduleException(const ClassScheduleException &exception)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        StoredScheduleException row = fetchExceptionRow(scope, exception.id);
        const QDateTime now = m_now();
        if (row)
            updateClassScheduleException(row, exception, now);
        else
            m_context.insert(initClassScheduleException(m_context.schema(), exception, now, scope).record());
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::classScheduleException,
                                  .entityId = exception.id,
                                  .parentId = exception.scheduleID,
                                  .payload = ContentSyncMapper::classScheduleExceptionPayload(exception)});
        return true;
    });
}

void LocalCalendarRepository::deleteScheduleException(const QUuid &exceptionID)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        StoredScheduleException row = fetchExceptionRow(m_scope.selectedScopeId(), exceptionID);
        if (!row)
            return false;
        tombstoneCalendarRow(row, m_now());
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::classScheduleException,
                                  .entityId = exceptionID,
                                  .op = SyncOp::remove,
                                  .parentId = row.scheduleId()});
        return true;
    });
}

} // namespace tavrel
