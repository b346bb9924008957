/*
 * Drives the calendar screens: a mode, an anchor day and a selected day determine the visible
 * period, whose day snapshots are loaded into tables by day and by entry identifier. Navigation
 * moves anchor and selection first and then calls refreshVisiblePeriod, which reuses the loaded
 * range when it covers the new period. Changes are written through applyOutcome, which reloads on
 * success and publishes a message on failure. The overloads taking text parse QML's arguments and
 * forward to the typed ones; text that does not parse changes nothing or gives an empty or false
 * answer.
 */
#include "ViewModels/Calendar/CalendarViewModel.h"

#include "Foundation/DateProvider.h"
#include "Foundation/PublishedValue.h"
#include "Foundation/UnicodeText.h"
#include "Library/CalendarRepository.h"
#include "Library/DeckRepository.h"
#include "ViewModels/Calendar/CalendarDateFormatting.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace tavrel {

namespace {

// Month and week periods start on a Monday and span whole weeks, so slices of this length line up
// with calendar weeks as long as each day has a snapshot.
constexpr qsizetype kCalendarDaysPerWeek = 7;

QString calendarZoneIdentifier(const QTimeZone &zone)
{
    return QString::fromUtf8(zone.id());
}

// Malformed text parses to the null UUID, so the null UUID itself is refused as well.
std::optional<QUuid> calendarUuidFromText(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

// Whether a change may put something on the day: the stored days are four-digit years, so a day
// past 9999-12-31 (the last week of a December 9999 grid) could be written but never read back.
bool isStorableCalendarDay(const LocalDate &day)
{
    return isWithin(day, LocalDate::distantPast(), LocalDate::distantFuture());
}

} // namespace

QString rawValue(CalendarViewModel::Mode mode)
{
    switch (mode) {
    case CalendarViewModel::Mode::month:
        return QStringLiteral("month");
    case CalendarViewModel::Mode::week:
        return QStringLiteral("week");
    case CalendarViewModel::Mode::day:
        return QStringLiteral("day");
    }
    return {};
}

std::optional<CalendarViewModel::Mode> calendarModeFromText(QStringView text)
{
    // Comparing with rawValue keeps parsing and printing in step; the match is exact, including
    // case.
    for (const auto mode : {CalendarViewModel::Mode::month, CalendarViewModel::Mode::week, CalendarViewModel::Mode::day}) {
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

// Splits at the first colon: in "deck:<UUID>" the colon is at index 4, so the kind is the first
// four characters and the UUID starts at index 5. A missing colon, an unreadable UUID or another
// kind gives nothing.
std::optional<StudyPlanScope> studyPlanScopeFromText(QStringView text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QStringView kind = text.left(colon);
    const std::optional<QUuid> id = calendarUuidFromText(text.mid(colon + 1).toString());
    if (!id)
        return std::nullopt;
    if (kind == QLatin1String("deck"))
        return StudyPlanScope::deck(*id);
    if (kind == QLatin1String("folder"))
        return StudyPlanScope::folder(*id);
    return std::nullopt;
}

// Members are initialised in the order the class declares them, so m_timeZone must be declared
// before m_today, and m_today before m_anchor and m_selectedDay. The date provider is dereferenced
// at once and must not be null, while the notifier and the streak loader may be missing. Only the
// streak is loaded here; the snapshots wait for the first reload or navigation.
CalendarViewModel::CalendarViewModel(Collaborators collaborators, ProgressRefreshNotifier *notifier, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(collaborators.provider))
    , m_repository(std::move(collaborators.repository))
    , m_deckRepository(std::move(collaborators.deckRepository))
    , m_loadPlan(collaborators.studyPlanStore)
    , m_savePlan(collaborators.studyPlanStore)
    , m_deletePlan(collaborators.studyPlanStore)
    , m_loadStreakSpan(std::move(collaborators.loadStreakSpan))
    , m_timeZone(std::move(collaborators.timeZone))
    , m_today(LocalDate::of(collaborators.dateProvider->now(), m_timeZone))
    , m_anchor(m_today)
    , m_selectedDay(m_today)
{
    if (m_loadStreakSpan)
        m_streakSpan = m_loadStreakSpan->execute();
    if (notifier) {
        // The notifier may publish from any thread; the load runs queued on this one, and only while
        // the view model still exists.
        connect(notifier, &ProgressRefreshNotifier::refreshIDChanged, this,
                [self = QPointer<CalendarViewModel>(this)] {
                    if (self)
                        self->scheduleLoad();
                },
                Qt::QueuedConnection);
    }
}

CalendarViewModel::~CalendarViewModel() = default;

// Queries

std::pair<LocalDate, LocalDate> CalendarViewModel::visiblePeriod() const
{
    // The month grid is widened to whole weeks. A 31-day month that begins on a Sunday takes six
    // days from the month before and, ending on a Tuesday, five from the month after: 6 + 31 + 5 =
    // 42 days, or six rows.
    switch (m_mode) {
    case Mode::month: {
        const LocalDate first = m_anchor.startOfMonth().startOfWeek(Weekday::monday);
        const LocalDate last = m_anchor.endOfMonth().startOfWeek(Weekday::monday).adding(6);
        return {first, last};
    }
    case Mode::week: {
        const LocalDate first = m_anchor.startOfWeek(Weekday::monday);
        return {first, first.adding(6)};
    }
    case Mode::day:
        break;
    }
    return {m_anchor, m_anchor};
}

bool CalendarViewModel::isInVisiblePeriod(const LocalDate &day) const
{
    const auto [first, last] = visiblePeriod();
    return isWithin(day, first, last);
}

bool CalendarViewModel::isTodayInVisiblePeriod() const
{
    return isInVisiblePeriod(m_today);
}

bool CalendarViewModel::isInAnchorMonth(const LocalDate &day) const
{
    return day.year == m_anchor.year && day.month == m_anchor.month;
}

QList<CalendarEntry> CalendarViewModel::entries(const LocalDate &day) const
{
    // A day outside the loaded range gives an empty list, just like a loaded day without entries.
    return m_entriesByDate.value(day);
}

std::optional<CalendarEntry> CalendarViewModel::entry(const QString &id) const
{
    // Knows the entries of the latest load only, so an identifier from an earlier period may no
    // longer be found.
    const auto found = m_entriesByID.constFind(id);
    if (found == m_entriesByID.constEnd())
        return std::nullopt;
    return *found;
}

CalendarDaySnapshot CalendarViewModel::selectedSnapshot() const
{
    // The selected day can lie outside the loaded range; the caller then still gets a snapshot
    // with the right date and no entries.
    const auto found = m_snapshotsByDate.constFind(m_selectedDay);
    if (found != m_snapshotsByDate.constEnd())
        return *found;
    CalendarDaySnapshot empty;
    empty.date = m_selectedDay;
    return empty;
}

bool CalendarViewModel::isInStreak(const LocalDate &day) const
{
    return m_streakSpan && m_streakSpan->contains(day);
}

QString CalendarViewModel::periodTitle() const
{
    // The same zone turns the day into an instant and formats it; with two different zones the
    // text could name a neighbouring day.
    const auto dayText = [this](const LocalDate &day, const QString &formatTemplate) {
        return CalendarDateFormatting::format(formatTemplate, m_timeZone, day.instant(std::nullopt, m_timeZone));
    };
    switch (m_mode) {
    case Mode::month:
        return dayText(m_anchor, QStringLiteral("LLLLyyyy"));
    case Mode::day:
        return dayText(m_anchor, QStringLiteral("EEEEdMMMM"));
    case Mode::week:
        break;
    }
    // A week within one month names the month once, like "9 – 15 Mar" and the year in British
    // English, and one that crosses a month end names both, like "30 Mar – 5 Apr" and the year.
    // The year comes from the last day only.
    const auto [first, last] = visiblePeriod();
    const bool sameMonth = first.year == last.year && first.month == last.month;
    return dayText(first, sameMonth ? QStringLiteral("d") : QStringLiteral("dMMM")) + QStringLiteral(" \u2013 ") +
           dayText(last, QStringLiteral("dMMMyyyy"));
}

// Takes today and the zone as arguments and touches no member; the text overload passes in m_today
// and m_timeZone.
QString CalendarViewModel::selectedDayTitle(const LocalDate &day, const LocalDate &today,
                                            const QString &formatTemplate, const QTimeZone &timeZone)
{
    const QString text =
        CalendarDateFormatting::format(formatTemplate, timeZone, day.instant(std::nullopt, timeZone));
    return day == today ? QStringLiteral("Today \u00b7 ") + text : text;
}

// Built on first use and kept until reload() drops it. The returned reference dies with the cache,
// so it must not be held across a successful change.
const QList<CalendarViewModel::DeckOption> &CalendarViewModel::deckOptions() const
{
    if (!m_cachedDeckOptions) {
        QList<DeckOption> options;
        for (const Deck &deck : m_deckRepository->allDeckMetadata())
            options.append(DeckOption{deck.id, deck.title});
        // The sort is stable, so decks with equal titles stay in the library's order.
        std::stable_sort(options.begin(), options.end(),
                         [](const DeckOption &a, const DeckOption &b) { return codePointLess(a.title, b.title); });
        m_cachedDeckOptions = std::move(options);
    }
    return *m_cachedDeckOptions;
}

const QList<CalendarViewModel::FolderOption> &CalendarViewModel::folderOptions() const
{
    // Cached like the deck options and dropped by the same reload. An optional tells a list not
    // built yet from an empty one, so a library without folders is not asked again on each call.
    if (!m_cachedFolderOptions) {
        QList<FolderOption> options;
        for (const Folder &folder : m_deckRepository->folderSummaries())
            options.append(FolderOption{folder.id, folder.name});
        std::stable_sort(options.begin(), options.end(),
                         [](const FolderOption &a, const FolderOption &b) { return codePointLess(a.name, b.name); });
        m_cachedFolderOptions = std::move(options);
    }
    return *m_cachedFolderOptions;
}

std::optional<ClassSchedule> CalendarViewModel::schedule(const QUuid &id) const
{
    // The first lookup indexes all schedules by identifier; later ones use the index until
    // reload() drops it, so a saved schedule is seen on the next lookup.
    if (!m_schedulesByID) {
        QHash<QUuid, ClassSchedule> index;
        for (const ClassSchedule &schedule : m_repository->classSchedules())
            index.insert(schedule.id, schedule);
        m_schedulesByID = std::move(index);
    }
    const auto found = m_schedulesByID->constFind(id);
    if (found == m_schedulesByID->constEnd())
        return std::nullopt;
    return *found;
}

// Loading

void CalendarViewModel::load(const LocalDate &from, const LocalDate &through)
{
    // The new tables are built in locals before any member is touched, so an exception from the
    // provider leaves the previous load whole.
    QList<CalendarDaySnapshot> loaded = m_provider->snapshots(from, through);
    QHash<LocalDate, CalendarDaySnapshot> byDate;
    QHash<LocalDate, QList<CalendarEntry>> entriesByDate;
    QHash<QString, CalendarEntry> entriesByID;
    byDate.reserve(loaded.size());
    entriesByDate.reserve(loaded.size());
    for (const CalendarDaySnapshot &snapshot : loaded) {
        byDate.insert(snapshot.date, snapshot);
        // Ordered once here; the day lists and records shown later reuse this order instead of
        // sorting again.
        QList<CalendarEntry> dayEntries = CalendarEntry::entries(snapshot);
        for (const CalendarEntry &dayEntry : dayEntries)
            entriesByID.insert(dayEntry.id(), dayEntry);
        entriesByDate.insert(snapshot.date, std::move(dayEntries));
    }
    // The tables must be in place before applySnapshots runs: it builds records through dayRecord,
    // which reads m_entriesByDate, and listeners to its signal may query the other tables too.
    m_loadedRange = std::pair{from, through};
    m_snapshotsByDate = std::move(byDate);
    m_entriesByDate = std::move(entriesByDate);
    m_entriesByID = std::move(entriesByID);
    applySnapshots(std::move(loaded));
    // Sent even when the period's snapshots turn out unchanged, because the selected day can lie
    // outside the period.
    emit selectedSnapshotChanged();
}

void CalendarViewModel::applySnapshots(QList<CalendarDaySnapshot> snapshots)
{
    QList<QList<CalendarDaySnapshot>> weeks;
    QList<CalendarDaySnapshot> withEntries;
    qint64 activeDays = 0;
    QVariantList records;
    records.reserve(snapshots.size());
    // mid() stops at the end of the list, so 42 snapshots give six weeks, while the single
    // snapshot of day mode gives one week of one day.
    for (qsizetype start = 0; start < snapshots.size(); start += kCalendarDaysPerWeek)
        weeks.append(snapshots.mid(start, kCalendarDaysPerWeek));
    // One review is enough to make a day active. In week and day mode there are no neighbouring
    // days to leave out, so each snapshot of the period can count.
    for (const CalendarDaySnapshot &snapshot : snapshots) {
        if (snapshot.hasEntries())
            withEntries.append(snapshot);
        // The grid's days of the neighbouring months do not count towards the month's study days.
        if (snapshot.reviewCount > 0 && (m_mode != Mode::month || isInAnchorMonth(snapshot.date)))
            ++activeDays;
        records.append(QVariant::fromValue(dayRecord(snapshot)));
    }
    m_cachedWeeks = std::move(weeks);
    m_cachedSnapshotsWithEntries = std::move(withEntries);
    m_cachedActiveDaysInPeriod = activeDays;
    // Equal snapshots give equal entries, so the old records still hold, and without the signal
    // QML does not rebuild the grid for nothing.
    if (m_snapshots == snapshots)
        return;
    m_snapshots = std::move(snapshots);
    m_snapshotRecords = std::move(records);
    emit snapshotsChanged();
}

void CalendarViewModel::refreshVisiblePeriod()
{
    const auto [first, last] = visiblePeriod();
    // Only the two end dates are compared, which relies on the snapshots being in day order.
    // Changed content under the same dates goes unnoticed here, which is why a successful change
    // calls reload() instead.
    if (!m_snapshots.isEmpty() && m_snapshots.first().date == first && m_snapshots.last().date == last)
        return;
    // Serves a period inside the last load from the tables, such as one week of a month just
    // shown. The loaded range stays as it was, so going back to that month needs no load either.
    if (m_loadedRange && m_loadedRange->first <= first && last <= m_loadedRange->second &&
        !m_snapshotsByDate.isEmpty()) {
        QList<CalendarDaySnapshot> period;
        for (const LocalDate &day : LocalDate::days(first, last)) {
            const auto found = m_snapshotsByDate.constFind(day);
            if (found != m_snapshotsByDate.constEnd())
                period.append(*found);
        }
        // Unlike load(), this sends no selectedSnapshotChanged: the tables have not changed, and
        // setSelectedDay has already announced a new selection.
        applySnapshots(std::move(period));
        return;
    }
    load(first, last);
}

void CalendarViewModel::reload()
{
    // The lazy caches are dropped first, so the next schedule, deck or folder query reads the
    // repositories again. The load that follows runs even if the period is unchanged, and it
    // narrows the loaded range to the visible period.
    m_schedulesByID.reset();
    m_cachedDeckOptions.reset();
    m_cachedFolderOptions.reset();
    // Without a streak loader the span is published as absent.
    std::optional<StreakSpan> streak = m_loadStreakSpan ? m_loadStreakSpan->execute() : std::nullopt;
    publishValue(this, m_streakSpan, std::move(streak), &CalendarViewModel::streakSpanChanged);
    const auto [first, last] = visiblePeriod();
    load(first, last);
}

// Leaves the decision to the refresh gate, given whether the screen is visible and whether a
// reload is forced; scheduleLoad asks the same gate when the notifier reports a change.
void CalendarViewModel::refreshProgress(bool isOnScreen, bool force)
{
    if (m_refreshGate.shouldReloadOnVisibility(isOnScreen, force))
        reload();
}

void CalendarViewModel::scheduleLoad()
{
    if (m_refreshGate.shouldReloadOnChange())
        reload();
}

// Navigation

void CalendarViewModel::setAnchor(const LocalDate &day)
{
    // The visible period is derived from the anchor, so its signal has to follow each anchor
    // change.
    if (publishValue(this, m_anchor, day, &CalendarViewModel::anchorChanged))
        emit visiblePeriodChanged();
}

void CalendarViewModel::setSelectedDay(const LocalDate &day)
{
    // The selected snapshot is looked up by this day, so its signal goes out together with the new
    // selection.
    if (publishValue(this, m_selectedDay, day, &CalendarViewModel::selectedDayChanged))
        emit selectedSnapshotChanged();
}

void CalendarViewModel::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
    emit visiblePeriodChanged();
    // Day mode shows the selected day, so the anchor follows the selection. In the other modes the
    // anchor stays, and the selection moves only if it is no longer visible: switching from month
    // to week with the anchor on the 10th and the 25th selected selects the 10th.
    if (mode == Mode::day)
        setAnchor(m_selectedDay);
    else if (!isInVisiblePeriod(m_selectedDay))
        setSelectedDay(m_anchor);
    refreshVisiblePeriod();
}

void CalendarViewModel::select(const LocalDate &day)
{
    setSelectedDay(day);
    if (m_mode == Mode::day)
        setAnchor(day);
    if (m_mode != Mode::month || isInAnchorMonth(day))
        return;
    // A grid day of a neighbouring month turns the grid to that month.
    setAnchor(day);
    refreshVisiblePeriod();
}

void CalendarViewModel::move(int step)
{
    // A negative step goes back. The unit depends on the mode, so a step of 2 means two months, 14
    // days or two days.
    switch (m_mode) {
    case Mode::month:
        setAnchor(m_anchor.addingMonths(step));
        break;
    case Mode::week:
        setAnchor(m_anchor.adding(7 * step));
        break;
    case Mode::day:
        setAnchor(m_anchor.adding(step));
        break;
    }
    // A selection that is still visible is kept, such as a day that both month grids show.
    // Otherwise month mode picks the first of the month rather than the first grid cell, which may
    // belong to the month before; week and day mode pick the first day of the period.
    if (!isInVisiblePeriod(m_selectedDay))
        setSelectedDay(m_mode == Mode::month ? m_anchor.startOfMonth() : visiblePeriod().first);
    refreshVisiblePeriod();
}

void CalendarViewModel::showNext()
{
    move(1);
}

void CalendarViewModel::showPrevious()
{
    move(-1);
}

void CalendarViewModel::showToday()
{
    // The mode stays as it is, so this shows the month, the week or the day that holds today.
    setAnchor(m_today);
    setSelectedDay(m_today);
    refreshVisiblePeriod();
}

// Changes

void CalendarViewModel::setMessage(std::optional<QString> message)
{
    publishValue(this, m_persistenceErrorMessage, std::move(message),
                 &CalendarViewModel::persistenceErrorMessageChanged);
}

// The common path of the changes: an exception from the write becomes the message and a false
// result, while success clears an earlier message. The reload stands outside the try block, so
// trouble while loading is not reported as a failed save.
template <typename Write>
bool CalendarViewModel::applyOutcome(Write &&write)
{
    try {
        write();
    } catch (const std::exception &) {
        // One sentence for every failed change; the store kept nothing of it.
        setMessage(QString::fromLatin1(saveFailureMessage));
        return false;
    }
    setMessage(std::nullopt);
    // Runs before returning, so the caller already finds the change in the tables. It also
    // replaces those tables, so entries needed afterwards must be copies.
    reload();
    return true;
}

bool CalendarViewModel::savePersonalEvent(const PersonalCalendarEvent &event)
{
    // A refused event returns false without touching the message, which speaks only of writes that
    // were tried and failed.
    if (!event.isValid() || !isStorableCalendarDay(event.date))
        return false;
    // Capturing by reference works because applyOutcome runs the write before it returns.
    return applyOutcome([&] { m_repository->savePersonalEvent(event); });
}

bool CalendarViewModel::deletePersonalEvent(const QUuid &id)
{
    return applyOutcome([&] { m_repository->deletePersonalEvent(id); });
}

bool CalendarViewModel::saveClassSchedule(const ClassSchedule &schedule)
{
    // Both ends of the schedule must be storable days, and a refusal leaves the message alone here
    // too.
    if (!schedule.isValid() || !isStorableCalendarDay(schedule.startDate) || !isStorableCalendarDay(schedule.endDate))
        return false;
    return applyOutcome([&] { m_repository->saveClassSchedule(schedule); });
}

bool CalendarViewModel::deleteClassSchedule(const QUuid &id)
{
    return applyOutcome([&] { m_repository->deleteClassSchedule(id); });
}

std::optional<DeckStudyPlan> CalendarViewModel::loadPlan(const StudyPlanScope &scope) const
{
    return m_loadPlan.execute(scope);
}

QTimeZone CalendarViewModel::planZone(const DeckStudyPlan &plan) const
{
    // A plan carries the name of its own zone; if that name does not resolve, the view model's
    // zone stands in.
    return timeZoneNamed(plan.timezoneID).value_or(m_timeZone);
}

// Keeps the clock time and replaces only the day: an exam at 09:00 in the plan's zone is again at
// 09:00 there on the new day. The time is read and the instant composed in the same zone, since
// mixing two could shift the hour or even the day.
QDateTime CalendarViewModel::movedExamDate(const DeckStudyPlan &plan, const LocalDate &day) const
{
    const QTimeZone zone = planZone(plan);
    return day.instant(LocalTime::of(plan.examDate, zone), zone);
}

std::optional<LocalDate> CalendarViewModel::examDate(const StudyPlanScope &scope) const
{
    const std::optional<DeckStudyPlan> plan = loadPlan(scope);
    if (!plan)
        return std::nullopt;
    // Read in the plan's zone, the one movedExamDate composes in, so a moved exam reports the day
    // it was moved to even when the view model's zone differs.
    return LocalDate::of(plan->examDate, planZone(*plan));
}

std::optional<LocalDate> CalendarViewModel::examDate(const QUuid &deckID) const
{
    return examDate(StudyPlanScope::deck(deckID));
}

bool CalendarViewModel::savePlan(const DeckStudyPlan &plan)
{
    return applyOutcome([&] { (void)m_savePlan.execute(plan); });
}

// Finds the scheduler that a new plan starts with: the deck's own, or for a folder that of a deck
// in it. No result means that the deck or folder does not exist, which makes saveExam stop; an
// existing folder without decks gets the FSRS-6 default.
std::optional<SchedulerDescriptor> CalendarViewModel::scheduler(const StudyPlanScope &scope) const
{
    if (!scope.isFolder()) {
        const std::optional<Deck> deck = m_deckRepository->deckMetadata(scope.id);
        if (!deck)
            return std::nullopt;
        return deck->scheduler;
    }
    const QList<Folder> folders = m_deckRepository->folderSummaries();
    // An unknown folder would also match no deck below and wrongly receive the default, so its
    // existence is checked first.
    if (std::none_of(folders.begin(), folders.end(), [&](const Folder &folder) { return folder.id == scope.id; }))
        return std::nullopt;
    // Only the decks directly in the folder count; the first in the library's order gives its scheduler.
    for (const Deck &deck : m_deckRepository->allDeckMetadata()) {
        if (deck.folderId == scope.id)
            return deck.scheduler;
    }
    return SchedulerDescriptor::fsrs6();
}

// Moves the exam of a scope that has a plan and creates a plan for one that has none. An
// unstorable day or an unknown scope changes nothing and leaves the message as it was.
void CalendarViewModel::saveExam(const LocalDate &day, const StudyPlanScope &scope, const std::optional<QString> &title)
{
    if (!isStorableCalendarDay(day))
        return;
    const std::optional<DeckStudyPlan> existing = loadPlan(scope);
    if (existing) {
        // The move and the rename go to the one plan read here and are saved together, so the message
        // tells the outcome of the whole change.
        DeckStudyPlan plan = *existing;
        plan.examDate = movedExamDate(plan, day);
        // A missing or blank title keeps the one the plan has; " Finals " is stored as "Finals".
        if (title && !title->trimmed().isEmpty())
            plan.title = title->trimmed();
        savePlan(plan);
        return;
    }
    const std::optional<SchedulerDescriptor> inherited = scheduler(scope);
    if (!inherited)
        return;
    DeckStudyPlan plan(scope);
    plan.schemaVersion = 1;
    plan.id = QUuid::createUuid();
    plan.title = title;
    plan.isEnabled = true;
    // A new exam is given no clock time, only its day. The zone used here is stored next to it, so
    // that examDate reads the same day back.
    plan.examDate = day.instant(std::nullopt, m_timeZone);
    plan.timezoneID = calendarZoneIdentifier(m_timeZone);
    plan.targetRetention = DeckStudyPlan::Defaults::targetRetention;
    plan.maximumNewCardsPerDay = DeckStudyPlan::Defaults::maximumNewCardsPerDay;
    plan.maximumReviewsPerDay = DeckStudyPlan::Defaults::maximumReviewsPerDay;
    plan.restDays.clear();
    plan.scheduler = *inherited;
    savePlan(plan);
}

void CalendarViewModel::saveExam(const LocalDate &day, const QUuid &deckID)
{
    saveExam(day, StudyPlanScope::deck(deckID), std::nullopt);
}

void CalendarViewModel::moveExam(const LocalDate &day, const StudyPlanScope &scope)
{
    if (!isStorableCalendarDay(day))
        return;
    // Unlike saveExam, this does not create a plan; a scope without one is left alone.
    std::optional<DeckStudyPlan> plan = loadPlan(scope);
    if (!plan)
        return;
    plan->examDate = movedExamDate(*plan, day);
    savePlan(*plan);
}

void CalendarViewModel::moveExam(const LocalDate &day, const QUuid &deckID)
{
    moveExam(day, StudyPlanScope::deck(deckID));
}

void CalendarViewModel::renameExam(const QString &title, const StudyPlanScope &scope)
{
    // The stored plan is read, changed in one field and saved as a whole, so its other fields keep
    // their values.
    std::optional<DeckStudyPlan> plan = loadPlan(scope);
    if (!plan)
        return;
    plan->title = title;
    savePlan(*plan);
}

void CalendarViewModel::setExamPlanEnabled(bool isEnabled, const StudyPlanScope &scope)
{
    std::optional<DeckStudyPlan> plan = loadPlan(scope);
    if (!plan)
        return;
    plan->isEnabled = isEnabled;
    savePlan(*plan);
}

void CalendarViewModel::setExamPlanLimits(std::int64_t newCardsPerDay, std::int64_t reviewsPerDay,
                                          const StudyPlanScope &scope)
{
    std::optional<DeckStudyPlan> plan = loadPlan(scope);
    if (!plan)
        return;
    // Saving normalises: no negative new-card cap, at least one review a day.
    plan->maximumNewCardsPerDay = newCardsPerDay;
    plan->maximumReviewsPerDay = reviewsPerDay;
    savePlan(*plan);
}

// Puts a whole set of exam changes into one plan and saves it once. False means an unstorable day,
// a scope without a plan or a failed save, and only the last of these sets the message.
bool CalendarViewModel::saveExamChanges(const CalendarExamChanges &changes, const StudyPlanScope &scope)
{
    if (!isStorableCalendarDay(changes.day))
        return false;
    std::optional<DeckStudyPlan> plan = loadPlan(scope);
    if (!plan)
        return false;
    const QString title = changes.title.trimmed();
    // A blank title clears the stored one here, whereas saveExam ignores it.
    plan->title = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    plan->examDate = movedExamDate(*plan, changes.day);
    plan->isEnabled = changes.isEnabled;
    plan->maximumNewCardsPerDay = changes.newCardsPerDay;
    plan->maximumReviewsPerDay = changes.reviewsPerDay;
    return savePlan(*plan);
}

void CalendarViewModel::deleteExamPlan(const StudyPlanScope &scope)
{
    applyOutcome([&] { m_deletePlan.execute(scope); });
}

void CalendarViewModel::cancelOccurrence(const ClassOccurrence &occurrence)
{
    // A meeting that is already cancelled causes no write and no reload.
    if (occurrence.status == ClassOccurrence::Status::cancelled)
        return;
    saveExceptionFor(occurrence, ClassScheduleException::Cancelled{});
}

void CalendarViewModel::restoreOccurrence(const ClassOccurrence &occurrence)
{
    // Without an exception the meeting already follows its schedule, so there is nothing to
    // delete.
    if (!occurrence.exceptionID)
        return;
    applyOutcome([&] { m_repository->deleteScheduleException(*occurrence.exceptionID); });
}

void CalendarViewModel::changeOccurrence(const ClassOccurrence &occurrence, const LocalDate &day)
{
    if (!isStorableCalendarDay(day))
        return;
    // Compared with the meeting's original day, not the one it shows on now. A Monday meeting
    // moved to Wednesday and then back to Monday loses its exception; moved on to Thursday
    // instead, it has the exception rewritten with the new day.
    if (day == occurrence.originalDate) {
        // Back on its own day: the schedule alone decides the meeting again.
        restoreOccurrence(occurrence);
        return;
    }
    saveExceptionFor(occurrence, ClassScheduleException::Rescheduled{day, std::nullopt, std::nullopt});
}

// The exception records the schedule and the meeting's original day rather than its current one,
// so repeated moves all refer to the same place in the schedule.
void CalendarViewModel::saveExceptionFor(const ClassOccurrence &occurrence, ClassScheduleException::Kind kind)
{
    // Reusing the meeting's exception keeps at most one per meeting: a later change replaces it.
    const ClassScheduleException exception{occurrence.exceptionID.value_or(QUuid::createUuid()), occurrence.scheduleID,
                                           occurrence.originalDate, std::move(kind)};
    applyOutcome([&] { m_repository->saveScheduleException(exception); });
}

// Sends a move to the store that owns the entry's kind: an exam changes its scope's plan, a
// personal event is saved again with the new date, and a meeting gets or loses an exception. A
// move to the same day writes nothing. No result is returned; a failed write shows only in the
// message.
void CalendarViewModel::moveEntry(const CalendarEntry &entry, const LocalDate &day)
{
    if (day == entry.date())
        return;
    if (const ExamMarker *exam = entry.exam()) {
        moveExam(day, exam->scope);
    } else if (const PersonalCalendarEvent *event = entry.personalEvent()) {
        PersonalCalendarEvent moved = *event;
        moved.date = day;
        (void)savePersonalEvent(moved);
    } else if (const ClassOccurrence *occurrence = entry.classOccurrence()) {
        changeOccurrence(*occurrence, day);
    }
}

// QML

QString CalendarViewModel::modeText() const
{
    return rawValue(m_mode);
}

CalendarDayRecord CalendarViewModel::dayRecord(const CalendarDaySnapshot &snapshot) const
{
    // A day that is not loaded gives a record without entries.
    return CalendarDayRecord{snapshot, m_entriesByDate.value(snapshot.date)};
}

CalendarDayRecord CalendarViewModel::selectedSnapshotRecord() const
{
    return dayRecord(selectedSnapshot());
}

QVariantList CalendarViewModel::weekRecords() const
{
    QVariantList weeks;
    // Each week is wrapped in a QVariant because appending the bare list would join its days to
    // the outer list and lose the rows.
    for (qsizetype start = 0; start < m_snapshotRecords.size(); start += kCalendarDaysPerWeek)
        weeks.append(QVariant(m_snapshotRecords.mid(start, kCalendarDaysPerWeek)));
    return weeks;
}

QVariantList CalendarViewModel::snapshotsWithEntriesRecords() const
{
    QVariantList records;
    for (const CalendarDaySnapshot &snapshot : m_cachedSnapshotsWithEntries)
        records.append(QVariant::fromValue(dayRecord(snapshot)));
    return records;
}

std::optional<ClassOccurrence> CalendarViewModel::occurrenceOf(const QString &entryID) const
{
    // Returns a copy, so the meeting stays valid when the change made with it reloads the table it
    // came from. An identifier of an exam or a personal event gives nothing.
    const std::optional<CalendarEntry> found = entry(entryID);
    if (!found || !found->classOccurrence())
        return std::nullopt;
    return *found->classOccurrence();
}

void CalendarViewModel::setMode(const QString &mode)
{
    // An unknown text leaves the mode as it is.
    if (const auto parsed = calendarModeFromText(mode))
        setMode(*parsed);
}

void CalendarViewModel::select(const QString &day)
{
    if (const auto parsed = localDateFromText(day))
        select(*parsed);
}

bool CalendarViewModel::isInVisiblePeriod(const QString &day) const
{
    const auto parsed = localDateFromText(day);
    // Unreadable text counts as a day outside the period.
    return parsed && isInVisiblePeriod(*parsed);
}

bool CalendarViewModel::isInAnchorMonth(const QString &day) const
{
    const auto parsed = localDateFromText(day);
    return parsed && isInAnchorMonth(*parsed);
}

bool CalendarViewModel::isInStreak(const QString &day) const
{
    const auto parsed = localDateFromText(day);
    return parsed && isInStreak(*parsed);
}

QVariantList CalendarViewModel::entriesOn(const QString &day) const
{
    const auto parsed = localDateFromText(day);
    return parsed ? calendarEntryRecords(entries(*parsed)) : QVariantList();
}

QVariant CalendarViewModel::entryRecord(const QString &id) const
{
    const std::optional<CalendarEntry> found = entry(id);
    // An invalid QVariant reaches QML as undefined, so an identifier that is no longer loaded can
    // be recognised there.
    return found ? QVariant::fromValue(CalendarEntryRecord{*found}) : QVariant();
}

QString CalendarViewModel::selectedDayTitle(const QString &day, const QString &formatTemplate) const
{
    const auto parsed = localDateFromText(day);
    return parsed ? selectedDayTitle(*parsed, m_today, formatTemplate, m_timeZone) : QString();
}

QVariantList CalendarViewModel::deckOptionList() const
{
    QVariantList list;
    // The identifiers are bare UUID texts; with "deck:" put in front, one becomes a scope text
    // that studyPlanScopeFromText accepts.
    for (const DeckOption &option : deckOptions())
        list.append(QVariantMap{{QStringLiteral("id"), option.id.toString(QUuid::WithoutBraces).toUpper()},
                                {QStringLiteral("title"), option.title}});
    return list;
}

QVariantList CalendarViewModel::folderOptionList() const
{
    QVariantList list;
    // As with the decks, "folder:" in front of the identifier makes a scope text.
    for (const FolderOption &option : folderOptions())
        list.append(QVariantMap{{QStringLiteral("id"), option.id.toString(QUuid::WithoutBraces).toUpper()},
                                {QStringLiteral("name"), option.name}});
    return list;
}

bool CalendarViewModel::deletePersonalEvent(const QString &id)
{
    const auto parsed = calendarUuidFromText(id);
    // False stands for an unreadable identifier as well as for a failed delete; only the failed
    // delete sets the message.
    return parsed && deletePersonalEvent(*parsed);
}

bool CalendarViewModel::deleteClassSchedule(const QString &id)
{
    const auto parsed = calendarUuidFromText(id);
    return parsed && deleteClassSchedule(*parsed);
}

QString CalendarViewModel::examDateOf(const QString &scope) const
{
    const auto parsed = studyPlanScopeFromText(scope);
    // An unreadable scope and a scope without a plan both end as an empty text.
    const std::optional<LocalDate> day = parsed ? examDate(*parsed) : std::nullopt;
    return day ? day->isoString() : QString();
}

void CalendarViewModel::saveExam(const QString &day, const QString &scope, const QString &title)
{
    const auto parsedDay = localDateFromText(day);
    const auto parsedScope = studyPlanScopeFromText(scope);
    // An empty title counts as none given, so an existing plan keeps its title. If the day or the
    // scope cannot be read, nothing is saved and no message appears.
    if (parsedDay && parsedScope)
        saveExam(*parsedDay, *parsedScope, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
}

void CalendarViewModel::moveExam(const QString &day, const QString &scope)
{
    const auto parsedDay = localDateFromText(day);
    const auto parsedScope = studyPlanScopeFromText(scope);
    if (parsedDay && parsedScope)
        moveExam(*parsedDay, *parsedScope);
}

void CalendarViewModel::renameExam(const QString &title, const QString &scope)
{
    if (const auto parsed = studyPlanScopeFromText(scope))
        renameExam(title, *parsed);
}

void CalendarViewModel::setExamPlanEnabled(bool isEnabled, const QString &scope)
{
    if (const auto parsed = studyPlanScopeFromText(scope))
        setExamPlanEnabled(isEnabled, *parsed);
}

void CalendarViewModel::setExamPlanLimits(qint64 newCardsPerDay, qint64 reviewsPerDay, const QString &scope)
{
    if (const auto parsed = studyPlanScopeFromText(scope))
        setExamPlanLimits(newCardsPerDay, reviewsPerDay, *parsed);
}

bool CalendarViewModel::saveExamChanges(const QString &scope, const QString &title, const QString &day, bool isEnabled,
                                        qint64 newCardsPerDay, qint64 reviewsPerDay)
{
    const auto parsedDay = localDateFromText(day);
    const auto parsedScope = studyPlanScopeFromText(scope);
    // Both texts must parse before the plan is read; the title is passed on as typed, because the
    // typed overload trims it.
    if (!parsedDay || !parsedScope)
        return false;
    return saveExamChanges(CalendarExamChanges{title, *parsedDay, isEnabled, newCardsPerDay, reviewsPerDay},
                           *parsedScope);
}

void CalendarViewModel::deleteExamPlan(const QString &scope)
{
    if (const auto parsed = studyPlanScopeFromText(scope))
        deleteExamPlan(*parsed);
}

void CalendarViewModel::cancelOccurrence(const QString &entryID)
{
    // The identifier is looked up in the latest load, so one from a period no longer loaded does
    // nothing.
    if (const auto occurrence = occurrenceOf(entryID))
        cancelOccurrence(*occurrence);
}

void CalendarViewModel::restoreOccurrence(const QString &entryID)
{
    if (const auto occurrence = occurrenceOf(entryID))
        restoreOccurrence(*occurrence);
}

void CalendarViewModel::changeOccurrence(const QString &entryID, const QString &day)
{
    const auto occurrence = occurrenceOf(entryID);
    const auto parsed = localDateFromText(day);
    // Both lookups must succeed; with an unknown meeting or an unreadable day nothing is written.
    if (occurrence && parsed)
        changeOccurrence(*occurrence, *parsed);
}

void CalendarViewModel::moveEntry(const QString &entryID, const QString &day)
{
    // The entry found is a copy, so it stays valid while the move reloads the tables.
    const std::optional<CalendarEntry> found = entry(entryID);
    const auto parsed = localDateFromText(day);
    if (found && parsed)
        moveEntry(*found, *parsed);
}

} // namespace tavrel
