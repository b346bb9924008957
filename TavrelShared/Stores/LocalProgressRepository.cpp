#include "Stores/LocalProgressRepository.h"

#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PendingImports.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ReviewEventTallyTable.h"
#include "Persistence/Models/ReviewQuarterHourTable.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Repositories/LocalDeckRepository.h"
#include "Stores/StoreCommit.h"
#include "Stores/SurveySchedulingStates.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentSyncMapper.h"

#include <array>
#include <chrono>
#include <climits>
#include <mutex>
#include <string>

namespace tavrel {

using namespace persistence;
using store::PropertyType;
using store::Value;

// The one cached per-day table, shared by every holder of the cache.
class LocalProgressRepository::ReviewCountCache {
public:
    std::mutex lock;
    std::shared_ptr<const CacheEntry> cached;
};

// The records of a scope that a cached table was built from: their count, and how many were ever added
// to or removed from the scope. Equal tallies mean no record came, went, moved or changed its instant.
struct ProgressReviewTally {
    std::int64_t eventCount = 0;
    std::int64_t insertions = 0;
    std::int64_t removals = 0;
    friend bool operator==(const ProgressReviewTally &, const ProgressReviewTally &) = default;
};

struct LocalProgressRepository::CacheEntry {
    QString scopeID;
    QByteArray zoneID;                        // the time zone whose local days cut the table
    std::optional<ProgressReviewTally> tally; // none when it could not be read: the entry is never reused
    std::optional<store::Instant> newestOccurredAt;
    DayCounts buckets;
    std::int64_t total = 0;
};

namespace {

const std::string progressEventTable = "\"PersistedReviewEventRecord\"";

std::int64_t progressInteger(const Value &value)
{
    if (const auto *number = value.getIf<std::int64_t>())
        return *number;
    return 0;
}

std::optional<store::Instant> progressInstant(const Value &value)
{
    if (const auto *at = value.getIf<store::Instant>())
        return *at;
    return std::nullopt;
}

// The scope's tally; a scope that never held a record has an all-zero one. None when it cannot be read.
std::optional<ProgressReviewTally> progressTally(store::ModelContext &context, const QString &scope)
{
    static const std::string sql = std::string("SELECT eventCount, insertions, removals FROM \"")
                                   + ReviewEventTallyTable::name + "\" WHERE scopeId = ?1";
    try {
        const auto rows = context.select(sql, {Value(scope)}, {PropertyType::int64, PropertyType::int64, PropertyType::int64});
        if (rows.empty())
            return ProgressReviewTally{};
        return ProgressReviewTally{progressInteger(rows[0][0]), progressInteger(rows[0][1]), progressInteger(rows[0][2])};
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
}

// The local day an instant falls on, kept for the next instant: records come in time order, so most
// share the day before them and skip the time-zone lookup.
class ProgressDayCutter {
public:
    explicit ProgressDayCutter(const LocalProgressCalendar &calendar) : m_calendar(calendar) {}

    // The day's start (ms since the epoch) and the next day's start, none when it cannot be formed.
    struct Day {
        qint64 start = 0;
        std::optional<qint64> end;
    };

    std::optional<Day> dayOf(qint64 ms)
    {
        if (m_day && m_day->start <= ms && (!m_day->end || ms < *m_day->end))
            return m_day;
        const QDateTime start = m_calendar.startOfDay(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
        if (!start.isValid())
            return std::nullopt;
        m_day = Day{start.toMSecsSinceEpoch(), nextDayStart(start)};
        return m_day;
    }

private:
    // The start of the first local day after the one starting at `start`. A day and a half on lies in a
    // later day (days last 23 to 25 hours; one that never was is skipped, one that lasts longer is
    // stepped over); from there back day by day while the day before still starts after `start`.
    [[nodiscard]] std::optional<qint64> nextDayStart(const QDateTime &start) const
    {
        QDateTime next;
        for (const qint64 hours : {36, 60, 84}) {
            next = m_calendar.startOfDay(start.addSecs(hours * 3600));
            if (next.isValid() && next > start)
                break;
            next = QDateTime();
        }
        if (!next.isValid())
            return std::nullopt;
        for (QDateTime before = m_calendar.startOfDay(next.addMSecs(-1)); before.isValid() && before > start;
             before = m_calendar.startOfDay(next.addMSecs(-1)))
            next = before;
        return next.toMSecsSinceEpoch();
    }

    const LocalProgressCalendar &m_calendar;
    std::optional<Day> m_day;
};

qint64 progressMs(store::Instant at)
{
    return std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count();
}

store::Instant progressInstantAtMs(qint64 ms)
{
    return store::Instant(std::chrono::milliseconds(ms));
}

// Adds `count` reviews at `at` to the entry.
void progressRecord(LocalProgressRepository::DayCounts &buckets, std::int64_t &total, ProgressDayCutter &days,
                    store::Instant at, std::int64_t count)
{
    if (const auto day = days.dayOf(progressMs(at))) {
        buckets[day->start] += count;
        total += count;
    }
}

} // namespace

LocalProgressRepository::LocalProgressRepository(std::shared_ptr<DeckRepository> deckRepository,
                                                 store::ModelContext context,
                                                 std::shared_ptr<DateProvider> dateProvider,
                                                 LocalProgressCalendar calendar,
                                                 const SelectedScope &scopeProvider, Collaborators collaborators)
    : m_deckRepository(std::move(deckRepository))
    , m_context(std::move(context))
    , m_dateProvider(std::move(dateProvider))
    , m_calendar(std::move(calendar))
    , m_scope(scopeProvider)
    , m_with(std::move(collaborators))
    , m_cache(std::make_shared<ReviewCountCache>())
{
}

LocalProgressRepository::LocalProgressRepository(std::shared_ptr<DeckRepository> deckRepository,
                                                 store::ModelContext context,
                                                 std::shared_ptr<DateProvider> dateProvider,
                                                 LocalProgressCalendar calendar, const SelectedScope &scopeProvider)
    : LocalProgressRepository(std::move(deckRepository), std::move(context), std::move(dateProvider),
                              std::move(calendar), scopeProvider, Collaborators())
{
}

LocalProgressRepository::~LocalProgressRepository() = default;

QDateTime LocalProgressRepository::now() const
{
    return m_dateProvider ? m_dateProvider->now() : QDateTime::currentDateTimeUtc();
}

// Per-day table

std::shared_ptr<const LocalProgressRepository::CacheEntry> LocalProgressRepository::reviewCountsByDay(bool buildWhenStale) const
{
    // The tally is read before any record, so a record saved meanwhile makes the entry disagree with
    // the next tally rather than pass for one that holds it.
    const QString scope = m_scope.selectedScopeId();
    CacheEntry current;
    current.scopeID = scope;
    current.zoneID = m_calendar.calendar().id();
    current.tally = progressTally(m_context, scope);

    std::shared_ptr<const CacheEntry> cached;
    {
        const std::lock_guard guard(m_cache->lock);
        if (m_cache->cached && m_cache->cached->scopeID == scope)
            cached = m_cache->cached;
    }
    const bool sameCut = cached && cached->zoneID == current.zoneID;
    if (sameCut && current.tally && cached->tally == current.tally)
        return cached;
    if (!buildWhenStale)
        return nullptr;

    std::shared_ptr<const CacheEntry> entry = sameCut ? incrementalEntry(*cached, current) : nullptr;
    if (!entry)
        entry = rebuiltEntry(scope, current);
    const std::lock_guard guard(m_cache->lock);
    m_cache->cached = entry;
    return entry;
}

std::shared_ptr<const LocalProgressRepository::CacheEntry>
LocalProgressRepository::incrementalEntry(const CacheEntry &cached, const CacheEntry &current) const
{
    // Only additions since the entry, each later than everything it holds, extend it.
    if (!cached.tally || !current.tally || !cached.newestOccurredAt || current.tally->removals != cached.tally->removals)
        return nullptr;
    const std::int64_t added = current.tally->insertions - cached.tally->insertions;
    if (added <= 0 || current.tally->eventCount != cached.tally->eventCount + added)
        return nullptr;
    static const std::string later = "SELECT \"occurredAt\" FROM " + progressEventTable
                                     + " WHERE \"scopeId\" = ?1 AND \"occurredAt\" > ?2 ORDER BY \"occurredAt\"";
    std::vector<std::vector<Value>> rows;
    try {
        rows = m_context.select(later, {Value(current.scopeID), Value(*cached.newestOccurredAt)}, {PropertyType::instant});
    } catch (const store::ObjectStoreError &) {
        return nullptr;
    }
    if (std::int64_t(rows.size()) != added)
        return nullptr;
    auto entry = std::make_shared<CacheEntry>(cached);
    entry->tally = current.tally;
    ProgressDayCutter days(m_calendar);
    for (const auto &row : rows) {
        const auto at = progressInstant(row[0]);
        if (!at)
            return nullptr;
        progressRecord(entry->buckets, entry->total, days, *at, 1);
        entry->newestOccurredAt = std::max(*entry->newestOccurredAt, *at);
    }
    return entry;
}

bool LocalProgressRepository::quarterHourEntry(CacheEntry &entry) const
{
    // The scope's reviews per quarter hour of UTC, kept beside the records: a few rows a day however
    // many reviews, each added to the local day it falls on. A quarter hour that a day boundary splits
    // (only an offset off the quarter hours does) counts its part before the boundary from the records.
    static const std::string quarters = std::string("SELECT quarterHour, reviewCount FROM \"")
                                        + persistence::ReviewQuarterHourTable::name
                                        + "\" WHERE scopeId = ?1 ORDER BY quarterHour";
    static const std::string newest = "SELECT max(\"occurredAt\") FROM " + progressEventTable + " WHERE \"scopeId\" = ?1";
    static const std::string within = "SELECT count(*) FROM " + progressEventTable
                                      + " WHERE \"scopeId\" = ?1 AND \"occurredAt\" >= ?2 AND \"occurredAt\" < ?3";
    constexpr qint64 quarterMs = persistence::ReviewQuarterHourTable::quarterHourMicroseconds / 1000;
    try {
        const Value scope(entry.scopeID);
        const auto rows = m_context.select(quarters, {scope}, {PropertyType::int64, PropertyType::int64});
        const auto last = m_context.select(newest, {scope}, {PropertyType::instant});
        entry.newestOccurredAt = last.empty() ? std::nullopt : progressInstant(last[0][0]);
        ProgressDayCutter days(m_calendar);
        for (const auto &row : rows) {
            // A stored instant fits 64 bits in microseconds, so its quarter hour does in milliseconds.
            qint64 at = progressInteger(row[0]) * quarterMs;
            const qint64 end = at + quarterMs;
            std::int64_t remaining = progressInteger(row[1]);
            while (remaining > 0) {
                const auto day = days.dayOf(at);
                if (!day) // an instant without a local day counts nowhere, as one the calendar cannot place
                    break;
                std::int64_t count = remaining;
                if (day->end && *day->end < end) {
                    const auto split = m_context.select(
                        within, {scope, Value(progressInstantAtMs(at)), Value(progressInstantAtMs(*day->end))},
                        {PropertyType::int64});
                    count = std::min(remaining, split.empty() ? 0 : progressInteger(split[0][0]));
                }
                if (count > 0) {
                    entry.buckets[day->start] += count;
                    entry.total += count;
                }
                remaining -= count;
                if (!day->end || *day->end >= end)
                    break;
                at = *day->end;
            }
        }
    } catch (const store::ObjectStoreError &) {
        entry.buckets.clear();
        entry.total = 0;
        entry.newestOccurredAt.reset();
        return false;
    }
    return true;
}

std::shared_ptr<LocalProgressRepository::CacheEntry> LocalProgressRepository::rebuiltEntry(const QString &scope,
                                                                                          const CacheEntry &current) const
{
    auto entry = std::make_shared<CacheEntry>(current);
    if (quarterHourEntry(*entry))
        return entry;
    // A store without the quarter-hour rows is counted day by day: SQLite counts each day's records
    // inside the scope's time index, so no record is loaded and the calendar is asked once per day
    // with reviews, not once per review.
    static const std::string first = "SELECT min(\"occurredAt\"), max(\"occurredAt\") FROM " + progressEventTable
                                     + " WHERE \"scopeId\" = ?1";
    static const std::string countFrom = "SELECT count(*) FROM " + progressEventTable
                                         + " WHERE \"scopeId\" = ?1 AND \"occurredAt\" >= ?2";
    static const std::string countDay = countFrom + " AND \"occurredAt\" < ?3";
    static const std::string nextFrom = "SELECT min(\"occurredAt\") FROM " + progressEventTable
                                        + " WHERE \"scopeId\" = ?1 AND \"occurredAt\" >= ?2";
    try {
        const auto bounds = m_context.select(first, {Value(scope)}, {PropertyType::instant, PropertyType::instant});
        std::optional<store::Instant> at = bounds.empty() ? std::nullopt : progressInstant(bounds[0][0]);
        entry->newestOccurredAt = bounds.empty() ? std::nullopt : progressInstant(bounds[0][1]);
        ProgressDayCutter days(m_calendar);
        while (at) {
            const auto day = days.dayOf(progressMs(*at));
            if (!day) // an instant without a local day counts nowhere, as one the calendar cannot place
                break;
            if (!day->end) {
                const auto rows = m_context.select(countFrom, {Value(scope), Value(*at)}, {PropertyType::int64});
                const std::int64_t count = rows.empty() ? 0 : progressInteger(rows[0][0]);
                if (count > 0) {
                    entry->buckets[day->start] += count;
                    entry->total += count;
                }
                break;
            }
            const Value end(progressInstantAtMs(*day->end));
            const auto rows = m_context.select(countDay, {Value(scope), Value(*at), end}, {PropertyType::int64});
            const std::int64_t count = rows.empty() ? 0 : progressInteger(rows[0][0]);
            if (count > 0) {
                entry->buckets[day->start] += count;
                entry->total += count;
            }
            const auto next = m_context.select(nextFrom, {Value(scope), end}, {PropertyType::instant});
            at = next.empty() ? std::nullopt : progressInstant(next[0][0]);
        }
    } catch (const store::ObjectStoreError &) {
        // A failed read builds an empty table, served until the tally changes.
        entry->buckets.clear();
        entry->total = 0;
        entry->newestOccurredAt.reset();
    }
    return entry;
}

std::int64_t LocalProgressRepository::reviewsOnDay(const QDateTime &dayStart) const
{
    if (!dayStart.isValid())
        return 0;
    static const std::string from = "SELECT count(*) FROM " + progressEventTable
                                    + " WHERE \"scopeId\" = ?1 AND \"occurredAt\" >= ?2";
    static const std::string within = from + " AND \"occurredAt\" < ?3";
    ProgressDayCutter days(m_calendar);
    const auto day = days.dayOf(dayStart.toMSecsSinceEpoch());
    if (!day)
        return 0;
    try {
        const Value scope(m_scope.selectedScopeId());
        const Value start(progressInstantAtMs(day->start));
        const auto rows = day->end ? m_context.select(within, {scope, start, Value(progressInstantAtMs(*day->end))},
                                                      {PropertyType::int64})
                                   : m_context.select(from, {scope, start}, {PropertyType::int64});
        return rows.empty() ? 0 : progressInteger(rows[0][0]);
    } catch (const store::ObjectStoreError &) {
        return 0;
    }
}

std::int64_t LocalProgressRepository::countOnDay(const CacheEntry &entry, const QDateTime &dayStart) const
{
    if (!dayStart.isValid())
        return 0;
    const auto found = entry.buckets.find(dayStart.toMSecsSinceEpoch());
    return found == entry.buckets.end() ? 0 : found->second;
}

// Reads

DailyGoal LocalProgressRepository::dailyGoal() const
{
    std::int64_t target = defaultDailyGoalTarget;
    try {
        if (const auto row = scopeRow<PersistedDailyGoal>(m_context, m_scope.selectedScopeId()))
            target = row.target();
    } catch (const store::ObjectStoreError &) {
        // A goal that cannot be read is the default one.
    }
    // One day needs no table: while none is cached current, today is counted in the store, which a
    // fresh instance (a background refresh) answers far sooner than it builds the table.
    const QDateTime today = m_calendar.startOfDay(now());
    const auto entry = reviewCountsByDay(false);
    return DailyGoal{DailyGoalTargetLimits::clamped(target), entry ? countOnDay(*entry, today) : reviewsOnDay(today)};
}

QList<ActivityEvent> LocalProgressRepository::recentActivity(qsizetype limit) const
{
    // A limit below 1 asks for nothing; passed on, the store would read it as no limit at all.
    if (limit < 1)
        return {};
    QList<ActivityEvent> events;
    try {
        const auto rows = fetchAll<PersistedActivityEvent>(
            m_context, where<PersistedActivityEvent>(PersistedActivityEvent::Property::scopeId, m_scope.selectedScopeId()),
            {store::SortKey{QStringLiteral("date"), false}}, int(std::min<qsizetype>(limit, INT_MAX)));
        for (const auto &row : rows)
            events.append(toDomain(row));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    return events;
}

std::int64_t LocalProgressRepository::reviewCount(const QDateTime &on) const
{
    return countOnDay(*reviewCountsByDay(), m_calendar.startOfDay(on));
}

QList<std::int64_t> LocalProgressRepository::reviewCounts(const QDateTime &from, const QDateTime &to) const
{
    const auto entry = reviewCountsByDay();
    QList<std::int64_t> counts;
    for (const QDateTime &day : m_calendar.days(from, to))
        counts.append(countOnDay(*entry, day));
    return counts;
}

QList<std::int64_t> LocalProgressRepository::weeklyReviewCounts() const
{
    const LocalProgressCalendar::WeekInterval week = m_calendar.weekInterval(now());
    return reviewCounts(week.start, week.end);
}

std::int64_t LocalProgressRepository::dayStreak(const QDateTime &asOf) const
{
    const auto entry = reviewCountsByDay();
    if (entry->buckets.empty())
        return 0;
    return m_calendar.streakEndingAt(asOf, [&](const QDateTime &day) { return countOnDay(*entry, day); });
}

std::int64_t LocalProgressRepository::totalReviewCount() const
{
    return reviewCountsByDay()->total;
}

ProgressStats LocalProgressRepository::stats() const
{
    return progressStatsOfDecks(m_deckRepository.get(), dayStreak(now()));
}

std::optional<QList<CardSchedulingState>> LocalProgressRepository::surveySchedulingStates(const QUuid &deckID) const
{
    return readSurveySchedulingStates(m_context, m_scope.selectedScopeId(), deckID);
}

// Card lists

std::vector<std::int64_t> LocalProgressRepository::pagedCardRows(const std::string &sql, qsizetype limit,
                                                                 qsizetype offset) const
{
    // The page is chosen inside the indexes, LIMIT and OFFSET included; only its cards are loaded.
    // A failed read throws; the callers catch it.
    std::vector<std::int64_t> cards;
    const auto rows = m_context.select(sql,
                                       {Value(m_scope.selectedScopeId()), Value(std::int64_t(limit)),
                                        Value(std::int64_t(std::max<qsizetype>(offset, 0))), pendingImportMarkValue()},
                                       {PropertyType::int64});
    cards.reserve(rows.size());
    for (const auto &row : rows)
        cards.push_back(progressInteger(row[0]));
    return cards;
}

QList<Flashcard> LocalProgressRepository::unmasteredCards(qsizetype limit) const
{
    if (limit < 1)
        return {};
    // The cards of an import not yet published are not listed (?4: its mark).
    static const std::string sql = R"(SELECT c."_pk" FROM "PersistedFlashcard" c WHERE c."scopeId" = ?1
        AND NOT EXISTS (SELECT 1 FROM "PersistedReviewState" r WHERE r."card" = c."_pk"
                        AND r."lastReviewedAt" IS NOT NULL AND r."intervalDays" >= 21)
        AND )" + notPendingImportDeckCondition(R"(c."deckId")", 4) + R"(
        ORDER BY c."order", c."_pk" LIMIT ?2 OFFSET ?3)";
    QList<Flashcard> cards;
    try {
        const int entity = m_context.schema()->requireEntity(PersistedFlashcard::entityName).index;
        for (const std::int64_t pk : pagedCardRows(sql, limit, 0)) {
            const PersistedFlashcard row(m_context.record(store::RecordId{entity, pk}));
            if (row)
                cards.append(toDomain(row));
        }
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    return cards;
}

MasteryListPage LocalProgressRepository::masteryList(MasteryLevel level, qsizetype limit,
                                                     const std::optional<MasteryListCursor> &after) const
{
    if (limit < 1)
        return {};
    // A page starts after the cursor's key inside the index that orders the list, so a deep page
    // passes no row before it. New: the cards of no reviewed state by deck, place and row. Learning
    // and mastered: the reviewed states of a card by due date (none first, as SQLite sorts an absent
    // value), interval, last review and card, from the index holding every column the filter and the
    // order read. A row value compared with an absent due date is never true: after a dated cursor the
    // undated rows before it drop out, and after an undated one the rest of the undated rows are
    // compared without it. The cards of an import not yet published are not listed (?7: its mark).
    enum Start { first, afterDated, afterUndated };
    const auto newCards = [](Start start) {
        return std::string(R"(SELECT c."deckId", c."order", c."_pk" FROM "PersistedFlashcard" c WHERE c."scopeId" = ?1
            AND NOT EXISTS (SELECT 1 FROM "PersistedReviewState" r WHERE r."card" = c."_pk"
                            AND r."lastReviewedAt" IS NOT NULL) AND )")
               + notPendingImportDeckCondition(R"(c."deckId")", 7)
               + (start == first ? "" : R"( AND (c."deckId", c."order", c."_pk") > (?3, ?4, ?5))")
               + R"( ORDER BY c."deckId", c."order", c."_pk" LIMIT ?2)";
    };
    const auto reviewed = [](const char *interval, Start start) {
        const char *from = start == first        ? ""
                           : start == afterDated ? R"( AND (r."dueDate", r."intervalDays", r."lastReviewedAt", r."card") > (?3, ?4, ?5, ?6))"
                                                 : R"( AND (r."dueDate" IS NOT NULL OR (r."intervalDays", r."lastReviewedAt", r."card") > (?4, ?5, ?6)))";
        return std::string(R"(SELECT r."dueDate", r."intervalDays", r."lastReviewedAt", r."card" FROM "PersistedReviewState" r WHERE r."scopeId" = ?1 AND r."lastReviewedAt" IS NOT NULL AND r."card" IS NOT NULL AND r."intervalDays" )")
               + interval + from + R"( AND )"
               + notPendingImportDeckCondition(R"((SELECT c."deckId" FROM "PersistedFlashcard" c WHERE c."_pk" = r."card"))", 7)
               + R"( ORDER BY r."dueDate", r."intervalDays", r."lastReviewedAt", r."card" LIMIT ?2)";
    };
    static const std::array<std::array<std::string, 3>, 3> statements{{
        {newCards(first), newCards(afterDated), newCards(afterUndated)},
        {reviewed("< 21", first), reviewed("< 21", afterDated), reviewed("< 21", afterUndated)},
        {reviewed(">= 21", first), reviewed(">= 21", afterDated), reviewed(">= 21", afterUndated)},
    }};
    const bool isNew = level == MasteryLevel::new_;
    const std::size_t statement = isNew ? 0 : level == MasteryLevel::learning ? 1 : 2;
    const Start start = !after ? first : (isNew || after->dueMicroseconds) ? afterDated : afterUndated;

    std::vector<Value> parameters{Value(m_scope.selectedScopeId()), Value(std::int64_t(limit)), Value(), Value(),
                                  Value(), Value(), pendingImportMarkValue()};
    if (after && isNew) {
        parameters[2] = Value(after->deckID);
        parameters[3] = Value(after->position);
        parameters[4] = Value(after->storedRow);
    } else if (after) {
        parameters[2] = Value(after->dueMicroseconds);
        parameters[3] = Value(after->intervalDays);
        parameters[4] = Value(after->lastReviewedMicroseconds);
        parameters[5] = Value(after->storedRow);
    }
    const std::vector<PropertyType> columns =
        isNew ? std::vector{PropertyType::uuid, PropertyType::int64, PropertyType::int64}
              : std::vector{PropertyType::int64, PropertyType::int64, PropertyType::int64, PropertyType::int64};
    // A page that cannot be read throws the store's error: it is not an empty level.
    const auto rows = m_context.select(statements[statement][start], parameters, columns);

    MasteryListPage page;
    const int entity = m_context.schema()->requireEntity(PersistedFlashcard::entityName).index;
    for (const auto &row : rows) {
        MasteryListCursor cursor;
        if (isNew) {
            if (const auto *deck = row[0].getIf<QUuid>())
                cursor.deckID = *deck;
            cursor.position = progressInteger(row[1]);
            cursor.storedRow = progressInteger(row[2]);
        } else {
            if (const auto *due = row[0].getIf<std::int64_t>())
                cursor.dueMicroseconds = *due;
            cursor.intervalDays = progressInteger(row[1]);
            if (const auto *reviewedAt = row[2].getIf<std::int64_t>())
                cursor.lastReviewedMicroseconds = *reviewedAt;
            cursor.storedRow = progressInteger(row[3]);
        }
        const PersistedFlashcard card(m_context.record(store::RecordId{entity, cursor.storedRow}));
        page.last = std::move(cursor);
        if (!card)
            continue;
        const PersistedDeck deck = card.deck();
        page.entries.append(MasteryListEntry{toDomain(card), deck ? deck.title() : QString()});
    }
    return page;
}

// Writes

void LocalProgressRepository::commit()
{
    commitStoreWrite(m_context, StoreCommitHooks{m_with.commitFaultInjector, m_with.onSyncWorthyCommit});
}

void LocalProgressRepository::recordActivity(const ActivityEvent &event)
{
    try {
        const QString scope = m_scope.selectedScopeId();
        auto row = fetchFirst<PersistedActivityEvent>(
            m_context, where<PersistedActivityEvent>(PersistedActivityEvent::Property::scopedKey,
                                                     ScopedKeys::scopedKey(scope, event.id)));
        if (row) {
            updateActivityEvent(row, event);
        } else {
            row = initActivityEvent(m_context.schema(), event, scope);
            m_context.insert(row.record());
        }
        if (m_with.outbox)
            m_with.outbox->stage({.kind = SyncKind::activityEvent,
                                  .entityId = event.id,
                                  .payload = ContentSyncMapper::activityEventPayload(event)});
    } catch (...) {
        m_context.rollback();
        throw;
    }
    commit();
}

void LocalProgressRepository::setDailyGoalTarget(const DailyGoal &goal)
{
    const std::int64_t target = DailyGoalTargetLimits::clamped(goal.target);
    try {
        const QString scope = m_scope.selectedScopeId();
        // What is done today is always counted from the reviews; the stored figure only restarts.
        if (auto row = scopeRow<PersistedDailyGoal>(m_context, scope)) {
            restartDailyGoal(row, target);
        } else {
            m_context.insert(initDailyGoal(m_context.schema(), scope, target, 0).record());
        }
        // The goal syncs inside the scope's settings document, built from the rows just changed.
        if (m_with.outbox)
            m_with.outbox->stage(StoredContentOutbox::settingsChange());
    } catch (...) {
        m_context.rollback();
        throw;
    }
    commit();
}

} // namespace tavrel
