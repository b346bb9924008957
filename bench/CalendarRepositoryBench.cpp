// The stored calendar's read of a month view (42 days: six weeks) among 10,000 events and 5,000
// schedule exceptions over one year, one in twenty of each a tombstone: the events of the range in
// order (day and time from the index, then title in the locale's order), and its exceptions by
// original and by new day, beside raw SQLite running the same three queries, sorting titles the same
// way and turning the rows into the same values, in one run.
#include "BenchStore.h"
#include "CalendarBenchRows.h"

#include "Library/CalendarRepository.h"
#include "ObjectStore/LocalizedTextOrder.h"
#include "ObjectStore/StoreInternals.h"
#include "Persistence/Models/RecordInit.h"
#include "Stores/LocalCalendarRepository.h"
#include "BenchScale.h"

#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::bench;

namespace {

// With the full 10,000 events each day of the month below gets 28 of them, as 27 whole rounds of
// 365 days leave 145 more, for day offsets 0 to 144, and the range is offsets 88 to 129. Of those
// 1,176 rows 56 are tombstones, so a read gives 1,120 events.
const int calendarBenchEvents = tavrel::bench::benchSize(10'000);
const int calendarBenchExceptions = tavrel::bench::benchSize(5'000);
// Must stay above zero while there are exceptions, since the generator picks the class of
// exception i as i % schedules.
const int calendarBenchSchedules = tavrel::bench::benchSize(100);
// Both ends count: 2 days of March, 30 of April and 10 of May make the 42.
const LocalDate calendarBenchFrom{2026, 3, 30};
const LocalDate calendarBenchThrough{2026, 5, 10};

// The members build on each other from top to bottom, so their order matters: the path needs the
// directory, the container the path, the repository the container and the scope. Destruction runs
// the other way, so the directory is removed only after the container's reference is dropped.
struct CalendarBenchStore {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("calendar.store"));
    std::shared_ptr<store::ModelContainer> container = openBenchStore(path);
    FixedSelectedScope scope{benchStoreScope};
    LocalCalendarRepository repository{container->mainContext(), benchStoreNow, scope};

    CalendarBenchStore()
    {
        store::ModelContext context = container->mainContext();
        insertCalendarBenchRows(context,
                                makeCalendarBenchRecords(calendarBenchSchedules, calendarBenchExceptions,
                                                         calendarBenchEvents),
                                benchStoreScope, benchStoreNow());
        // The raw baseline reads the same file over a second connection, which can't see rows that
        // were never saved.
        context.save();
    }
};

// Built at the first call and shared by both benchmarks, which therefore read the same rows
// although the ids are random. Each calls it ahead of its loop, so filling the store is not timed.
CalendarBenchStore &calendarBenchStore()
{
    static CalendarBenchStore store;
    return store;
}

void BM_CalendarMonthRead_10kEvents_5kExceptions(benchmark::State &state)
{
    const CalendarRepository &repository = calendarBenchStore().repository;
    std::size_t events = 0;
    std::size_t exceptions = 0;
    for (auto _ : state) {
        const auto readEvents = repository.personalEvents(calendarBenchFrom, calendarBenchThrough);
        const auto readExceptions = repository.scheduleExceptions(calendarBenchFrom, calendarBenchThrough);
        events = std::size_t(readEvents.size());
        exceptions = std::size_t(readExceptions.size());
        benchmark::DoNotOptimize(readEvents.data());
        benchmark::DoNotOptimize(readExceptions.data());
    }
    // Counts of the last iteration, reported under the same names as in the baseline so that the
    // two results can be compared.
    state.counters["events"] = double(events);
    state.counters["exceptions"] = double(exceptions);
}
BENCHMARK(BM_CalendarMonthRead_10kEvents_5kExceptions)->Unit(benchmark::kMillisecond);

// ---- Raw SQLite: the same queries on a connection of its own, rows made into the same values.

QString calendarBenchText(sqlite3_stmt *s, int column)
{
    // A NULL column yields a null pointer and zero bytes, hence an empty string. The text is
    // copied into the QString, as SQLite's pointer holds only until the next step or reset.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
}

std::optional<QString> calendarBenchOptionalText(sqlite3_stmt *s, int column)
{
    // Asked before the text is fetched, because the column's type is no longer defined once SQLite
    // has converted the value.
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return std::nullopt;
    return calendarBenchText(s, column);
}

std::optional<QUuid> calendarBenchUuid(sqlite3_stmt *s, int column)
{
    // An id is a blob of exactly 16 bytes. NULL has zero bytes and so ends here too.
    if (sqlite3_column_bytes(s, column) != 16)
        return std::nullopt;
    return QUuid::fromRfc4122(QByteArrayView(static_cast<const char *>(sqlite3_column_blob(s, column)), 16));
}

// Binds ?1 to ?3 of any of the three queries. SQLITE_STATIC makes SQLite keep the pointers without
// copying, so the arrays must outlive the stepping; the caller holds them outside its loop.
void calendarBenchBindRange(sqlite3_stmt *s, const QByteArray &scope, const QByteArray &from, const QByteArray &through)
{
    sqlite3_bind_text(s, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, from.constData(), int(from.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, through.constData(), int(through.size()), SQLITE_STATIC);
}

void BM_CalendarMonthRead_10kEvents_5kExceptionsRawSqliteBaseline(benchmark::State &state)
{
    BenchRawDatabase raw(calendarBenchStore().path);
    // SQL functions belong to a single connection, so this one gets its own registration before
    // anything is prepared on it.
    store::detail::registerFunctions(raw.db);
    // ISO dates sort as text in calendar order, so BETWEEN works on them and includes both ends.
    // NULL sorts first in SQLite, which puts a day's untimed events ahead of its timed ones.
    sqlite3_stmt *eventQuery = benchPrepare(raw.db, "SELECT \"id\", \"title\", \"dateISO\", \"timeISO\", \"typeRaw\", \"colorTokenRaw\", \"deckId\", "
                       "\"folderId\" FROM \"PersistedPersonalCalendarEvent\" WHERE \"scopeId\" = ?1 AND \"deletedAt\" IS "
                       "NULL AND \"dateISO\" BETWEEN ?2 AND ?3 ORDER BY \"dateISO\", \"timeISO\"");
    const char *exceptionColumns = "SELECT \"id\", \"scheduleId\", \"originalDateISO\", \"kindRaw\", \"newDateISO\", "
                                   "\"newStartTimeISO\", \"newEndTimeISO\" FROM \"PersistedClassScheduleException\" "
                                   "WHERE \"scopeId\" = ?1 AND \"deletedAt\" IS NULL AND ";
    sqlite3_stmt *byOriginal = benchPrepare(raw.db, (std::string(exceptionColumns) + "\"originalDateISO\" BETWEEN ?2 AND ?3").c_str());
    // A NULL new date never satisfies BETWEEN, so only exceptions with a new day can match here.
    sqlite3_stmt *byNew = benchPrepare(raw.db, (std::string(exceptionColumns) + "\"newDateISO\" BETWEEN ?2 AND ?3").c_str());
    const QByteArray scope = benchStoreScope.toUtf8();
    const QByteArray from = calendarBenchFrom.isoString().toUtf8();
    const QByteArray through = calendarBenchThrough.isoString().toUtf8();

    const store::LocalizedTextOrder titleOrder;
    std::size_t events = 0;
    std::size_t exceptions = 0;
    for (auto _ : state) {
        QList<PersonalCalendarEvent> readEvents;
        calendarBenchBindRange(eventQuery, scope, from, through);
        while (benchStepRow(eventQuery)) {
            const auto date = localDateFromText(calendarBenchText(eventQuery, 2));
            if (!date)
                continue;
            PersonalCalendarEvent event;
            event.id = calendarBenchUuid(eventQuery, 0).value_or(QUuid());
            event.title = calendarBenchText(eventQuery, 1);
            event.date = *date;
            if (const auto time = calendarBenchOptionalText(eventQuery, 3))
                event.time = localTimeFromText(*time);
            event.type = fromRawValue<PersonalCalendarEventType>(calendarBenchText(eventQuery, 4))
                             .value_or(PersonalCalendarEventType::general);
            event.colorToken = fromRawValue<CalendarColorToken>(calendarBenchText(eventQuery, 5)).value_or(CalendarColorToken::blue);
            event.deckID = calendarBenchUuid(eventQuery, 6);
            event.folderID = calendarBenchUuid(eventQuery, 7);
            readEvents.append(std::move(event));
        }
        // Parameters can't be bound again on a statement that is still in use, so each pass resets
        // it for the next.
        sqlite3_reset(eventQuery);
        // The titles of each day and time in the locale's order.
        for (auto run = readEvents.begin(); run != readEvents.end();) {
            // Rows arrive ordered by day and time, so equal ones are neighbours, and a run always
            // holds at least its first event. In this data no two timed events share a day and
            // time, while the 14 untimed events of a day form one run at full size.
            const auto end = std::find_if(run, readEvents.end(), [&](const PersonalCalendarEvent &event) {
                return event.date != run->date || event.time != run->time;
            });
            std::sort(run, end, [&](const PersonalCalendarEvent &lhs, const PersonalCalendarEvent &rhs) {
                return titleOrder.precedes(lhs.title, rhs.title);
            });
            run = end;
        }

        QList<ClassScheduleException> readExceptions;
        QSet<QUuid> listed;
        // Two queries can return the same exception. Number 15 moves from April 16 to April 19,
        // matches both and is kept once through the set; number 273 moves from March 28 to March
        // 31 and is found only by its new day.
        for (sqlite3_stmt *query : {byOriginal, byNew}) {
            calendarBenchBindRange(query, scope, from, through);
            while (benchStepRow(query)) {
                const QUuid id = calendarBenchUuid(query, 0).value_or(QUuid());
                if (listed.contains(id))
                    continue;
                listed.insert(id);
                const auto original = localDateFromText(calendarBenchText(query, 2));
                const QString kind = calendarBenchText(query, 3);
                // Rows with an unreadable original day or an unknown kind are left out rather than
                // given a default, unlike an event's type and colour above.
                if (!original || (kind != u"cancelled" && kind != u"rescheduled"))
                    continue;
                ClassScheduleException exception{id, calendarBenchUuid(query, 1).value_or(QUuid()), *original,
                                                 ClassScheduleException::Cancelled{}};
                if (kind == u"rescheduled") {
                    const auto newDate = calendarBenchOptionalText(query, 4);
                    const auto newStart = calendarBenchOptionalText(query, 5);
                    const auto newEnd = calendarBenchOptionalText(query, 6);
                    // Day, start and end are each optional on their own, so a column that is NULL
                    // leaves just that part unset.
                    exception.kind = ClassScheduleException::Rescheduled{
                        newDate ? localDateFromText(*newDate) : std::nullopt,
                        newStart ? localTimeFromText(*newStart) : std::nullopt,
                        newEnd ? localTimeFromText(*newEnd) : std::nullopt};
                }
                readExceptions.append(std::move(exception));
            }
            sqlite3_reset(query);
        }
        events = std::size_t(readEvents.size());
        exceptions = std::size_t(readExceptions.size());
        benchmark::DoNotOptimize(readEvents.data());
        benchmark::DoNotOptimize(readExceptions.data());
    }
    // SQLite won't fully close a connection that still has statements, so they go before raw
    // leaves scope.
    sqlite3_finalize(eventQuery);
    sqlite3_finalize(byOriginal);
    sqlite3_finalize(byNew);
    state.counters["events"] = double(events);
    state.counters["exceptions"] = double(exceptions);
}
BENCHMARK(BM_CalendarMonthRead_10kEvents_5kExceptionsRawSqliteBaseline)->Unit(benchmark::kMillisecond);

} // namespace
