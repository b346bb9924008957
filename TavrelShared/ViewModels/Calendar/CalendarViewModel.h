#pragma once

// The model behind the calendar screens: the month grid with study heat and streak, the week columns
// and the single day. It keeps the display mode, the anchor day that fixes the visible period, the
// selected day, the day snapshots of that period cut into entries, the current streak and the last
// failed change, and it performs every calendar change, each followed by a reload.
//
// Main thread only. Days cross to QML as "yyyy-MM-dd" texts, scopes as "deck:<UUID>" or
// "folder:<UUID>" (an exam entry's identifier without its "exam:"), entries by their identifiers.

#include "CalendarDays/CalendarDaySnapshotProvider.h"
#include "Progress/ProgressSnapshot.h"
#include "Study/UseCases/StudyPlanEvaluation.h"
#include "ViewModels/Calendar/CalendarEntry.h"
#include "ViewModels/Calendar/CalendarEntryRecords.h"
#include "ViewModels/Progress/ProgressRefreshing.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <utility>

namespace tavrel {

class CalendarRepository;
class DateProvider;
class DeckRepository;
class ProgressRefreshNotifier;

// What the exam editor changes of a scope's plan in one save.
struct CalendarExamChanges {
    // As typed: trimmed on save, and blank means the plan has no title of its own.
    QString title;
    LocalDate day;
    bool isEnabled = true;
    std::int64_t newCardsPerDay = DeckStudyPlan::Defaults::maximumNewCardsPerDay;
    std::int64_t reviewsPerDay = DeckStudyPlan::Defaults::maximumReviewsPerDay;
};

class CalendarViewModel : public QObject, public ProgressRefreshing {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    // The six published values, each notifying only when it changed.
    Q_PROPERTY(QString mode READ modeText NOTIFY modeChanged)
    Q_PROPERTY(QString anchor READ anchorText NOTIFY anchorChanged)
    Q_PROPERTY(QString selectedDay READ selectedDayText NOTIFY selectedDayChanged)
    // CalendarDayRecord values, one per day of the visible period.
    Q_PROPERTY(QVariantList snapshots READ snapshotRecords NOTIFY snapshotsChanged)
    Q_PROPERTY(tavrel::CalendarStreakRecord streakSpan READ streakRecord NOTIFY streakSpanChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString persistenceErrorMessage READ persistenceErrorMessageText NOTIFY persistenceErrorMessageChanged)
    // Read from the published values above.
    Q_PROPERTY(QString today READ todayText CONSTANT)
    Q_PROPERTY(QString periodTitle READ periodTitle NOTIFY visiblePeriodChanged)
    Q_PROPERTY(QString visibleFrom READ visibleFromText NOTIFY visiblePeriodChanged)
    Q_PROPERTY(QString visibleThrough READ visibleThroughText NOTIFY visiblePeriodChanged)
    Q_PROPERTY(bool isTodayInVisiblePeriod READ isTodayInVisiblePeriod NOTIFY visiblePeriodChanged)
    // Lists of CalendarDayRecord: rows of seven, and the days with at least one entry.
    Q_PROPERTY(QVariantList weeks READ weekRecords NOTIFY snapshotsChanged)
    Q_PROPERTY(QVariantList snapshotsWithEntries READ snapshotsWithEntriesRecords NOTIFY snapshotsChanged)
    Q_PROPERTY(qint64 activeDaysInPeriod READ cachedActiveDaysInPeriod NOTIFY snapshotsChanged)
    Q_PROPERTY(tavrel::CalendarDayRecord selectedSnapshot READ selectedSnapshotRecord NOTIFY selectedSnapshotChanged)

public:
    enum class Mode { month, week, day };

    static constexpr auto saveFailureMessage = "The calendar change could not be saved. Please try again.";

    struct DeckOption {
        QUuid id;
        QString title;
        friend bool operator==(const DeckOption &, const DeckOption &) = default;
    };
    struct FolderOption {
        QUuid id;
        QString name;
        friend bool operator==(const FolderOption &, const FolderOption &) = default;
    };

    struct Collaborators {
        std::shared_ptr<CalendarDaySnapshotProvider> provider;
        std::shared_ptr<CalendarRepository> repository;
        std::shared_ptr<DeckRepository> deckRepository;
        std::shared_ptr<DeckStudyPlanStore> studyPlanStore;
        // None: the streak stays none.
        std::optional<LoadStreakSpanUseCase> loadStreakSpan;
        // Read once, for today.
        std::shared_ptr<DateProvider> dateProvider;
        QTimeZone timeZone;
    };

    // Reads the streak once and follows the notifier's later values; loads no snapshots (the first
    // load comes from refreshProgress, the refresh signal or a navigation call).
    explicit CalendarViewModel(Collaborators collaborators, ProgressRefreshNotifier *notifier = nullptr,
                               QObject *parent = nullptr);
    ~CalendarViewModel() override;

    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] const LocalDate &anchor() const { return m_anchor; }
    [[nodiscard]] const LocalDate &selectedDay() const { return m_selectedDay; }
    [[nodiscard]] const QList<CalendarDaySnapshot> &snapshots() const { return m_snapshots; }
    [[nodiscard]] const std::optional<StreakSpan> &streakSpan() const { return m_streakSpan; }
    [[nodiscard]] const std::optional<QString> &persistenceErrorMessage() const { return m_persistenceErrorMessage; }
    [[nodiscard]] const LocalDate &today() const { return m_today; }
    [[nodiscard]] const QTimeZone &timeZone() const { return m_timeZone; }
    [[nodiscard]] const ProgressRefreshGate &refreshGate() const { return m_refreshGate; }
    [[nodiscard]] const std::optional<std::pair<LocalDate, LocalDate>> &loadedRange() const { return m_loadedRange; }

    // Queries; none reads the store except the option lists and schedule lookup on first use.
    [[nodiscard]] std::pair<LocalDate, LocalDate> visiblePeriod() const;
    [[nodiscard]] bool isInVisiblePeriod(const LocalDate &day) const;
    [[nodiscard]] bool isTodayInVisiblePeriod() const;
    [[nodiscard]] bool isInAnchorMonth(const LocalDate &day) const;
    [[nodiscard]] QList<CalendarEntry> entries(const LocalDate &day) const;
    [[nodiscard]] std::optional<CalendarEntry> entry(const QString &id) const;
    [[nodiscard]] CalendarDaySnapshot selectedSnapshot() const;
    [[nodiscard]] bool isInStreak(const LocalDate &day) const;
    [[nodiscard]] const QList<QList<CalendarDaySnapshot>> &cachedWeeks() const { return m_cachedWeeks; }
    [[nodiscard]] const QList<CalendarDaySnapshot> &cachedSnapshotsWithEntries() const
    {
        return m_cachedSnapshotsWithEntries;
    }
    [[nodiscard]] qint64 cachedActiveDaysInPeriod() const { return m_cachedActiveDaysInPeriod; }
    [[nodiscard]] QString periodTitle() const;
    // The day formatted with the template in the zone, after "Today · " when it is today.
    [[nodiscard]] static QString selectedDayTitle(const LocalDate &day, const LocalDate &today,
                                                  const QString &formatTemplate, const QTimeZone &timeZone);
    // Sorted by title (name) in code-point order; read once until the next reload.
    [[nodiscard]] const QList<DeckOption> &deckOptions() const;
    [[nodiscard]] const QList<FolderOption> &folderOptions() const;
    [[nodiscard]] std::optional<ClassSchedule> schedule(const QUuid &id) const;

    // Navigation and refresh.
    void setMode(Mode mode);
    void select(const LocalDate &day);
    Q_INVOKABLE void showNext();
    Q_INVOKABLE void showPrevious();
    Q_INVOKABLE void showToday();
    Q_INVOKABLE void refreshVisiblePeriod();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void refreshProgress(bool isOnScreen, bool force) override;

    // Changes. Each stored change clears the message and reloads; a store failure publishes
    // saveFailureMessage and changes nothing else.
    // False with the message unchanged when the value fails its validation.
    bool savePersonalEvent(const PersonalCalendarEvent &event);
    bool deletePersonalEvent(const QUuid &id);
    bool saveClassSchedule(const ClassSchedule &schedule);
    bool deleteClassSchedule(const QUuid &id);
    [[nodiscard]] std::optional<DeckStudyPlan> loadPlan(const StudyPlanScope &scope) const;
    // The exam day in the plan's zone; none without a plan.
    [[nodiscard]] std::optional<LocalDate> examDate(const StudyPlanScope &scope) const;
    [[nodiscard]] std::optional<LocalDate> examDate(const QUuid &deckID) const;
    // A new plan (the defaults, midnight of the day in this zone, the scope's scheduler) when the scope
    // has none and its deck or folder exists; otherwise the one plan moved to the day (its time of day
    // kept in its zone) and, for a title not blank, renamed, in one save.
    void saveExam(const LocalDate &day, const StudyPlanScope &scope, const std::optional<QString> &title);
    void saveExam(const LocalDate &day, const QUuid &deckID);
    // Without a plan these change nothing.
    void moveExam(const LocalDate &day, const StudyPlanScope &scope);
    void moveExam(const LocalDate &day, const QUuid &deckID);
    void renameExam(const QString &title, const StudyPlanScope &scope);
    void setExamPlanEnabled(bool isEnabled, const StudyPlanScope &scope);
    void setExamPlanLimits(std::int64_t newCardsPerDay, std::int64_t reviewsPerDay, const StudyPlanScope &scope);
    // The exam editor's save: title, day, switch and limits applied to the one loaded plan, saved once.
    // False without a plan (nothing happens) or when the store failed.
    bool saveExamChanges(const CalendarExamChanges &changes, const StudyPlanScope &scope);
    // A scope without a plan deletes nothing and succeeds.
    void deleteExamPlan(const StudyPlanScope &scope);
    void cancelOccurrence(const ClassOccurrence &occurrence);
    void restoreOccurrence(const ClassOccurrence &occurrence);
    // A move to another day reschedules it without new times; back to its own day drops its exception.
    void changeOccurrence(const ClassOccurrence &occurrence, const LocalDate &day);
    void moveEntry(const CalendarEntry &entry, const LocalDate &day);

    // The scheduler a new plan of the scope takes; none when its deck or folder does not exist.
    [[nodiscard]] std::optional<SchedulerDescriptor> scheduler(const StudyPlanScope &scope) const;

    // The same for QML, over day texts, scope texts and entry identifiers. A text that reads as no day,
    // scope or loaded entry changes nothing and answers false, empty or nothing.
    Q_INVOKABLE void setMode(const QString &mode);
    Q_INVOKABLE void select(const QString &day);
    Q_INVOKABLE bool isInVisiblePeriod(const QString &day) const;
    Q_INVOKABLE bool isInAnchorMonth(const QString &day) const;
    Q_INVOKABLE bool isInStreak(const QString &day) const;
    // CalendarEntryRecord values.
    Q_INVOKABLE QVariantList entriesOn(const QString &day) const;
    // A CalendarEntryRecord, or nothing.
    Q_INVOKABLE QVariant entryRecord(const QString &id) const;
    Q_INVOKABLE QString selectedDayTitle(const QString &day, const QString &formatTemplate) const;
    // Lists of {"id", "title"} and {"id", "name"}.
    Q_INVOKABLE QVariantList deckOptionList() const;
    Q_INVOKABLE QVariantList folderOptionList() const;
    Q_INVOKABLE bool deletePersonalEvent(const QString &id);
    Q_INVOKABLE bool deleteClassSchedule(const QString &id);
    // The exam day's text, empty without a plan.
    Q_INVOKABLE QString examDateOf(const QString &scope) const;
    Q_INVOKABLE void saveExam(const QString &day, const QString &scope, const QString &title);
    Q_INVOKABLE void moveExam(const QString &day, const QString &scope);
    Q_INVOKABLE void renameExam(const QString &title, const QString &scope);
    Q_INVOKABLE void setExamPlanEnabled(bool isEnabled, const QString &scope);
    Q_INVOKABLE void setExamPlanLimits(qint64 newCardsPerDay, qint64 reviewsPerDay, const QString &scope);
    Q_INVOKABLE bool saveExamChanges(const QString &scope, const QString &title, const QString &day, bool isEnabled,
                                     qint64 newCardsPerDay, qint64 reviewsPerDay);
    Q_INVOKABLE void deleteExamPlan(const QString &scope);
    // By a class entry's identifier.
    Q_INVOKABLE void cancelOccurrence(const QString &entryID);
    Q_INVOKABLE void restoreOccurrence(const QString &entryID);
    Q_INVOKABLE void changeOccurrence(const QString &entryID, const QString &day);
    // The drop of a chip: the dragged entry's identifier and the day it was dropped on.
    Q_INVOKABLE void moveEntry(const QString &entryID, const QString &day);

signals:
    void modeChanged();
    void anchorChanged();
    void selectedDayChanged();
    void snapshotsChanged();
    void streakSpanChanged();
    void persistenceErrorMessageChanged();
    // After a change of the mode or the anchor.
    void visiblePeriodChanged();
    // After a change of the selected day or of the snapshots.
    void selectedSnapshotChanged();

private:
    void load(const LocalDate &from, const LocalDate &through);
    void applySnapshots(QList<CalendarDaySnapshot> snapshots);
    void move(int step);
    void scheduleLoad();
    // Publishes the outcome of one write: cleared and reloaded after a success, the failure message
    // after a throw. True when the write succeeded.
    template <typename Write>
    bool applyOutcome(Write &&write);
    [[nodiscard]] QTimeZone planZone(const DeckStudyPlan &plan) const;
    [[nodiscard]] QDateTime movedExamDate(const DeckStudyPlan &plan, const LocalDate &day) const;
    bool savePlan(const DeckStudyPlan &plan);
    void saveExceptionFor(const ClassOccurrence &occurrence, ClassScheduleException::Kind kind);

    void setAnchor(const LocalDate &day);
    void setSelectedDay(const LocalDate &day);
    void setMessage(std::optional<QString> message);

    [[nodiscard]] QString modeText() const;
    [[nodiscard]] QString anchorText() const { return m_anchor.isoString(); }
    [[nodiscard]] QString selectedDayText() const { return m_selectedDay.isoString(); }
    [[nodiscard]] QString todayText() const { return m_today.isoString(); }
    [[nodiscard]] QString visibleFromText() const { return visiblePeriod().first.isoString(); }
    [[nodiscard]] QString visibleThroughText() const { return visiblePeriod().second.isoString(); }
    [[nodiscard]] QVariantList snapshotRecords() const { return m_snapshotRecords; }
    [[nodiscard]] QVariantList weekRecords() const;
    [[nodiscard]] QVariantList snapshotsWithEntriesRecords() const;
    [[nodiscard]] CalendarStreakRecord streakRecord() const { return {m_streakSpan}; }
    [[nodiscard]] QString persistenceErrorMessageText() const { return m_persistenceErrorMessage.value_or(QString()); }
    [[nodiscard]] CalendarDayRecord selectedSnapshotRecord() const;
    [[nodiscard]] CalendarDayRecord dayRecord(const CalendarDaySnapshot &snapshot) const;
    [[nodiscard]] std::optional<ClassOccurrence> occurrenceOf(const QString &entryID) const;

    std::shared_ptr<CalendarDaySnapshotProvider> m_provider;
    std::shared_ptr<CalendarRepository> m_repository;
    std::shared_ptr<DeckRepository> m_deckRepository;
    LoadDeckStudyPlanUseCase m_loadPlan;
    SaveDeckStudyPlanUseCase m_savePlan;
    DeleteDeckStudyPlanUseCase m_deletePlan;
    std::optional<LoadStreakSpanUseCase> m_loadStreakSpan;
    QTimeZone m_timeZone;
    LocalDate m_today;

    Mode m_mode = Mode::month;
    LocalDate m_anchor;
    LocalDate m_selectedDay;
    QList<CalendarDaySnapshot> m_snapshots;
    std::optional<StreakSpan> m_streakSpan;
    std::optional<QString> m_persistenceErrorMessage;

    ProgressRefreshGate m_refreshGate;
    std::optional<std::pair<LocalDate, LocalDate>> m_loadedRange;
    QHash<LocalDate, CalendarDaySnapshot> m_snapshotsByDate;
    QHash<LocalDate, QList<CalendarEntry>> m_entriesByDate;
    QHash<QString, CalendarEntry> m_entriesByID;
    QList<QList<CalendarDaySnapshot>> m_cachedWeeks;
    QList<CalendarDaySnapshot> m_cachedSnapshotsWithEntries;
    qint64 m_cachedActiveDaysInPeriod = 0;
    QVariantList m_snapshotRecords;
    mutable std::optional<QHash<QUuid, ClassSchedule>> m_schedulesByID;
    mutable std::optional<QList<DeckOption>> m_cachedDeckOptions;
    mutable std::optional<QList<FolderOption>> m_cachedFolderOptions;
};

[[nodiscard]] QString rawValue(CalendarViewModel::Mode mode);
[[nodiscard]] std::optional<CalendarViewModel::Mode> calendarModeFromText(QStringView text);
// "deck:<UUID>" or "folder:<UUID>" (any case), as an exam marker's identifier reads.
[[nodiscard]] std::optional<StudyPlanScope> studyPlanScopeFromText(QStringView text);

} // namespace tavrel
