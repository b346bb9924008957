// The calendar's month turn: 42 days of snapshots (the March 2026 grid) over the stored repositories
// as the container builds them, with 200 weekly classes, 2,000 exceptions, 10,000 personal events and
// 100 study plans beside the progress bench library (100,000 cards, 1,000,000 review events), the review
// counts warm; beside the same provider over the in-memory twins, and the stored repositories' seven
// reads alone, in one run. Goal: under 20 ms.
#include "CalendarBenchRows.h"
#include "ProgressBenchStores.h"

#include "CalendarDays/CalendarDaySnapshotProvider.h"
#include "Stores/LocalCalendarRepository.h"
#include "Stores/StoredDeckStudyPlanStore.h"
#include "Study/DeckStudyPlanStore.h"
#include "BenchScale.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrel;
using namespace tavrel::bench;
using namespace tavrel::bench_support;

namespace {

const int snapshotBenchSchedules = tavrel::bench::benchSize(200);
const int snapshotBenchExceptions = tavrel::bench::benchSize(2'000);
const int snapshotBenchEvents = tavrel::bench::benchSize(10'000);
const int snapshotBenchPlans = tavrel::bench::benchSize(100);
const LocalDate snapshotBenchFrom{2026, 2, 23};
const LocalDate snapshotBenchTo{2026, 4, 5};

// One plan per bench deck, exams every third day from the bench instant; every other plan untitled,
// one in ten in a zone no system knows.
QList<DeckStudyPlan> snapshotBenchPlanList(const QList<Deck> &decks)
{
    QList<DeckStudyPlan> plans;
    for (int i = 0; i < snapshotBenchPlans && i < decks.size(); ++i) {
        DeckStudyPlan plan(StudyPlanScope::deck(decks[i].id));
        plan.id = QUuid::createUuid();
        plan.examDate = progressBenchNow().addDays(3 * i - 30);
        plan.timezoneID = i % 10 == 0 ? QStringLiteral("Mars/Base") : QStringLiteral("Europe/Berlin");
        if (i % 2 == 0)
            plan.title = QStringLiteral("Exam %1").arg(i);
        plans.append(std::move(plan));
    }
    return plans;
}

// A copy of the progress bench library with the calendar and the plans added, so the other benchmarks
// of the process keep their library as it was; and the same calendar and plans in the twins.
struct SnapshotBenchLibrary {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("calendar-snapshots.store"));
    std::shared_ptr<InMemoryCalendarRepository> twinCalendar = std::make_shared<InMemoryCalendarRepository>();
    std::shared_ptr<InMemoryDeckStudyPlanStore> twinPlans;

    SnapshotBenchLibrary()
    {
        ProgressBenchLibrary &library = progressBenchLibrary();
        if (!QFile::copy(library.path, path))
            throw std::runtime_error("the progress bench library could not be copied");
        const CalendarBenchRecords records =
            makeCalendarBenchRecords(snapshotBenchSchedules, snapshotBenchExceptions, snapshotBenchEvents);
        fillCalendarBenchTwin(*twinCalendar, records);
        const QList<DeckStudyPlan> plans = snapshotBenchPlanList(library.twinDecks->deckSummaries());
        twinPlans = std::make_shared<InMemoryDeckStudyPlanStore>(plans);

        auto container = open();
        store::ModelContext context = container->mainContext();
        insertCalendarBenchRows(context, records, progressBenchScope, progressBenchNow());
        context.save();
        persistence::FixedSelectedScope scope{progressBenchScope};
        StoredDeckStudyPlanStore planStore(container->mainContext(), scope);
        for (const DeckStudyPlan &plan : plans)
            planStore.save(plan);
    }

    [[nodiscard]] std::shared_ptr<store::ModelContainer> open() const
    {
        return store::ModelContainer::open(store::StoreLocation::file(path), progressBenchSchema(), nullptr,
                                           progressBenchOptions());
    }
};

SnapshotBenchLibrary &snapshotBenchLibrary()
{
    static SnapshotBenchLibrary library;
    return library;
}

// The stored repositories on one context of the library, as the container builds them.
struct SnapshotBenchStores {
    explicit SnapshotBenchStores(store::ModelContainer &container)
        : progress(container)
        , calendar(std::make_shared<LocalCalendarRepository>(progress.context, progressBenchNow, progress.scope))
        , plans(std::make_shared<StoredDeckStudyPlanStore>(progress.context, progress.scope))
        , provider{calendar, progress.decks, plans, progress.progress, progressBenchZone()}
    {
    }

    ProgressBenchStores progress;
    std::shared_ptr<LocalCalendarRepository> calendar;
    std::shared_ptr<StoredDeckStudyPlanStore> plans;
    CalendarDaySnapshotProvider provider;
};

void snapshotBenchCounters(benchmark::State &state, const QList<CalendarDaySnapshot> &days)
{
    std::size_t exams = 0;
    std::size_t events = 0;
    std::size_t meetings = 0;
    for (const CalendarDaySnapshot &day : days) {
        exams += std::size_t(day.exams.size());
        events += std::size_t(day.personalEvents.size());
        meetings += std::size_t(day.classOccurrences.size());
    }
    state.counters["days"] = double(days.size());
    state.counters["exams"] = double(exams);
    state.counters["events"] = double(events);
    state.counters["meetings"] = double(meetings);
}

void BM_CalendarSnapshots42Days_StoredRepositories(benchmark::State &state)
{
    auto container = snapshotBenchLibrary().open();
    const SnapshotBenchStores stored(*container);
    QList<CalendarDaySnapshot> days = stored.provider.snapshots(snapshotBenchFrom, snapshotBenchTo); // warm
    for (auto _ : state) {
        days = stored.provider.snapshots(snapshotBenchFrom, snapshotBenchTo);
        benchmark::DoNotOptimize(days.data());
    }
    snapshotBenchCounters(state, days);
}
BENCHMARK(BM_CalendarSnapshots42Days_StoredRepositories)->Unit(benchmark::kMillisecond);

void BM_CalendarSnapshots42Days_InMemoryTwins(benchmark::State &state)
{
    SnapshotBenchLibrary &library = snapshotBenchLibrary();
    const CalendarDaySnapshotProvider provider{library.twinCalendar, progressBenchLibrary().twinDecks, library.twinPlans,
                                               progressBenchLibrary().twinProgress, progressBenchZone()};
    QList<CalendarDaySnapshot> days = provider.snapshots(snapshotBenchFrom, snapshotBenchTo);
    for (auto _ : state) {
        days = provider.snapshots(snapshotBenchFrom, snapshotBenchTo);
        benchmark::DoNotOptimize(days.data());
    }
    snapshotBenchCounters(state, days);
}
BENCHMARK(BM_CalendarSnapshots42Days_InMemoryTwins)->Unit(benchmark::kMillisecond);

// The seven reads of one request alone, to tell the stores' share from the provider's own work.
void BM_CalendarSnapshots42Days_StoredReadsOnly(benchmark::State &state)
{
    auto container = snapshotBenchLibrary().open();
    const SnapshotBenchStores stored(*container);
    const QDateTime from = snapshotBenchFrom.instant(std::nullopt, progressBenchZone());
    const QDateTime to = snapshotBenchTo.adding(1).instant(std::nullopt, progressBenchZone());
    (void)stored.provider.snapshots(snapshotBenchFrom, snapshotBenchTo); // warm
    // 0: all six reads; 1 to 6: one of them (review counts, plans, deck titles, events, schedules, exceptions).
    const auto read = state.range(0);
    for (auto _ : state) {
        if (read == 0 || read == 1)
            benchmark::DoNotOptimize(stored.progress.progress->reviewCounts(from, to).data());
        if (read == 0 || read == 2)
            benchmark::DoNotOptimize(stored.plans->allPlans().data());
        if (read == 0 || read == 3)
            benchmark::DoNotOptimize(stored.progress.decks->allDeckMetadata().data());
        if (read == 0 || read == 4)
            benchmark::DoNotOptimize(stored.calendar->personalEvents(snapshotBenchFrom, snapshotBenchTo).data());
        if (read == 0 || read == 5)
            benchmark::DoNotOptimize(stored.calendar->classSchedules().data());
        if (read == 0 || read == 6)
            benchmark::DoNotOptimize(stored.calendar->scheduleExceptions(snapshotBenchFrom, snapshotBenchTo).data());
    }
}
BENCHMARK(BM_CalendarSnapshots42Days_StoredReadsOnly)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace
