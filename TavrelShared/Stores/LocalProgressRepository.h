#pragma once

// The progress figures kept in the object store: the daily goal, the activity feed, review counts per
// local day with the streak and total, card totals from the deck summaries, and the card lists by
// mastery, all in the selected data scope. Reads never fail (a failed read answers empty or default
// values); the two writes save once with their outbox row or roll back and throw the store's error.
//
// Per-day review counts are built from the scope's review counts per quarter hour of UTC (kept by
// triggers beside the records, so a first read after a start is one small aggregate in any time zone)
// and kept in a cache that holds one scope. It is reused while the scope's record tally (count, additions and removals,
// kept by triggers beside the records) and the calendar's time zone are those it was built with; when
// records were only added after its newest instant, just those are read; otherwise it is rebuilt.
//
// Used on the thread that made its context: the application's instance on the main thread, read-only
// instances for background refreshes on their own fresh context with the scope pinned.

#include "Progress/LocalProgressCalendar.h"
#include "Progress/ProgressRepository.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;
class DeckRepository;
class StoredContentOutbox;
enum class S3DomainCommitFaultPoint;

class LocalProgressRepository final : public ProgressRepository {
public:
    using CommitFaultInjector = std::function<void(S3DomainCommitFaultPoint)>;

    struct Collaborators {
        // Writes stage their outbox rows here; none: writes stage nothing and otherwise behave alike.
        StoredContentOutbox *outbox = nullptr;
        CommitFaultInjector commitFaultInjector;
        // Called after every successful save.
        std::function<void()> onSyncWorthyCommit;
    };

    // The outbox, when given, works on the same context, so its rows are saved or rolled back together
    // with the repository's. The scope provider and the outbox outlive the repository.
    LocalProgressRepository(std::shared_ptr<DeckRepository> deckRepository, store::ModelContext context,
                            std::shared_ptr<DateProvider> dateProvider, LocalProgressCalendar calendar,
                            const persistence::SelectedScope &scopeProvider, Collaborators collaborators);
    // Without outbox, fault point or callback: the form of read-only background instances.
    LocalProgressRepository(std::shared_ptr<DeckRepository> deckRepository, store::ModelContext context,
                            std::shared_ptr<DateProvider> dateProvider, LocalProgressCalendar calendar,
                            const persistence::SelectedScope &scopeProvider);
    ~LocalProgressRepository() override;

    [[nodiscard]] const LocalProgressCalendar &progressCalendar() const { return m_calendar; }
    // Days from now on are those of the new calendar; cached counts cut by another zone are rebuilt.
    void setProgressCalendar(LocalProgressCalendar calendar) { m_calendar = std::move(calendar); }

    [[nodiscard]] DailyGoal dailyGoal() const override;
    [[nodiscard]] QList<ActivityEvent> recentActivity(qsizetype limit) const override;
    [[nodiscard]] std::int64_t reviewCount(const QDateTime &on) const override;
    [[nodiscard]] QList<std::int64_t> reviewCounts(const QDateTime &from, const QDateTime &to) const override;
    [[nodiscard]] QList<std::int64_t> weeklyReviewCounts() const override;
    [[nodiscard]] std::int64_t dayStreak(const QDateTime &asOf) const override;
    [[nodiscard]] std::int64_t totalReviewCount() const override;
    [[nodiscard]] ProgressStats stats() const override;
    [[nodiscard]] QList<Flashcard> unmasteredCards(qsizetype limit) const override;
    // Read after the cursor's key through the list's index; a review state without a card never lists.
    [[nodiscard]] MasteryListPage masteryList(MasteryLevel level, qsizetype limit,
                                              const std::optional<MasteryListCursor> &after) const override;
    // From the card scheduling table, decoding only the stored states that are not canonical.
    [[nodiscard]] std::optional<QList<CardSchedulingState>> surveySchedulingStates(const QUuid &deckID) const override;
    void recordActivity(const ActivityEvent &event) override;
    void setDailyGoalTarget(const DailyGoal &goal) override;

    // The per-day counts of one scope: local start of day (ms since the epoch) -> reviews, never below 1.
    using DayCounts = std::map<qint64, std::int64_t>;
    class ReviewCountCache;

private:
    struct CacheEntry;

    [[nodiscard]] QDateTime now() const;
    // The scope's per-day table; when it is not cached current, it is extended or rebuilt, or, with
    // `buildWhenStale` false, none is given.
    [[nodiscard]] std::shared_ptr<const CacheEntry> reviewCountsByDay(bool buildWhenStale = true) const;
    // The reviews of the one local day starting at `dayStart`, counted in the store.
    [[nodiscard]] std::int64_t reviewsOnDay(const QDateTime &dayStart) const;
    [[nodiscard]] std::shared_ptr<const CacheEntry> incrementalEntry(const CacheEntry &cached,
                                                                     const CacheEntry &current) const;
    [[nodiscard]] std::shared_ptr<CacheEntry> rebuiltEntry(const QString &scope, const CacheEntry &current) const;
    // Fills the entry from the scope's quarter-hour counts; false, leaving it empty, when they cannot be read.
    [[nodiscard]] bool quarterHourEntry(CacheEntry &entry) const;
    [[nodiscard]] std::int64_t countOnDay(const CacheEntry &entry, const QDateTime &dayStart) const;
    [[nodiscard]] std::vector<std::int64_t> pagedCardRows(const std::string &sql, qsizetype limit,
                                                          qsizetype offset) const;
    // Saves once, rolling back and passing on a failure of the fault point or the save.
    void commit();

    std::shared_ptr<DeckRepository> m_deckRepository;
    mutable store::ModelContext m_context;
    std::shared_ptr<DateProvider> m_dateProvider;
    LocalProgressCalendar m_calendar;
    const persistence::SelectedScope &m_scope;
    Collaborators m_with;
    std::shared_ptr<ReviewCountCache> m_cache;
};

} // namespace tavrel
