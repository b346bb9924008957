#pragma once

// What the progress panel shows, derived from the progress view model's published snapshot and
// analytics each time either changes: the four tiles, today's plan, the exam readiness, mastery,
// retention, the weak decks and the seven-day forecast. Holds no figures of its own and loads nothing.

#include "Progress/ProgressAnalytics.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class ProgressViewModel;

// "Nothing due today", "Today is done" or "{n} cards left today".
[[nodiscard]] QString progressTodayHeadline(const TodayFocus &today);
// "{r} of {t} done", with " · about {low}–{high} min left" while an estimate exists.
[[nodiscard]] QString progressTodayLine(const TodayFocus &today);
// Mastered over the four statuses; 0 for an empty breakdown.
[[nodiscard]] double progressMasteredShare(const MasteryBreakdown &mastery);
// Whether the retention meter takes the warning colour: recent below target − 0.05.
[[nodiscard]] bool progressRetentionIsLow(const RetentionSummary &retention);
// "Today" for the first day, the abbreviated weekday of the others.
[[nodiscard]] QStringList progressForecastLabels(const QList<ForecastDay> &forecast);

class ProgressPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *progress READ progressObject WRITE setProgressObject NOTIFY progressChanged)
    // The tiles' values.
    Q_PROPERTY(QString streakValue READ streakValue NOTIFY figuresChanged)
    Q_PROPERTY(QString masteredValue READ masteredValue NOTIFY figuresChanged)
    Q_PROPERTY(QString recallValue READ recallValue NOTIFY figuresChanged)
    Q_PROPERTY(QString weakValue READ weakValue NOTIFY figuresChanged)
    // Today's plan.
    Q_PROPERTY(QString todayHeadline READ todayHeadline NOTIFY figuresChanged)
    Q_PROPERTY(QString todayLine READ todayLine NOTIFY figuresChanged)
    Q_PROPERTY(double todayFraction READ todayFraction NOTIFY figuresChanged)
    // [{label, value, colorKey}] for Due, New, Failed, Done.
    Q_PROPERTY(QVariantList todayCounts READ todayCounts NOTIFY figuresChanged)
    // The exam readiness card.
    Q_PROPERTY(bool hasExam READ hasExam NOTIFY figuresChanged)
    Q_PROPERTY(QString examTitle READ examTitle NOTIFY figuresChanged)
    Q_PROPERTY(QString examDaysText READ examDaysText NOTIFY figuresChanged)
    Q_PROPERTY(QString examPacingWord READ examPacingWord NOTIFY figuresChanged)
    // "success", "warning", "danger", or empty without a word.
    Q_PROPERTY(QString examPacingColorKey READ examPacingColorKey NOTIFY figuresChanged)
    Q_PROPERTY(bool hasExamCoverage READ hasExamCoverage NOTIFY figuresChanged)
    Q_PROPERTY(double examCoverage READ examCoverage NOTIFY figuresChanged)
    Q_PROPERTY(QString examCoverageText READ examCoverageText NOTIFY figuresChanged)
    // Mastery.
    Q_PROPERTY(qint64 masteryTotal READ masteryTotal NOTIFY figuresChanged)
    Q_PROPERTY(QString masteryCaption READ masteryCaption NOTIFY figuresChanged)
    Q_PROPERTY(qint64 newCount READ newCount NOTIFY figuresChanged)
    Q_PROPERTY(qint64 inProcessCount READ inProcessCount NOTIFY figuresChanged)
    Q_PROPERTY(qint64 failedCount READ failedCount NOTIFY figuresChanged)
    Q_PROPERTY(qint64 masteredCount READ masteredCount NOTIFY figuresChanged)
    // [{status, text}] in the order mastered, in process, failed, new: "Mastered 12".
    Q_PROPERTY(QVariantList masteryLegend READ masteryLegend NOTIFY figuresChanged)
    // Retention.
    Q_PROPERTY(bool hasRetention READ hasRetention NOTIFY figuresChanged)
    Q_PROPERTY(double retentionRecent READ retentionRecent NOTIFY figuresChanged)
    Q_PROPERTY(QString retentionTargetText READ retentionTargetText NOTIFY figuresChanged)
    Q_PROPERTY(bool retentionIsLow READ retentionIsLow NOTIFY figuresChanged)
    Q_PROPERTY(QString retentionSampleText READ retentionSampleText NOTIFY figuresChanged)
    // Weak decks.
    Q_PROPERTY(qint64 weakCardCount READ weakCardCount NOTIFY figuresChanged)
    Q_PROPERTY(QString weakLine READ weakLine NOTIFY figuresChanged)
    // [{deckID, title, countText}].
    Q_PROPERTY(QVariantList weakDecks READ weakDecks NOTIFY figuresChanged)
    // Forecast.
    Q_PROPERTY(QString forecastTotalText READ forecastTotalText NOTIFY figuresChanged)
    Q_PROPERTY(QVariantList forecastValues READ forecastValues NOTIFY figuresChanged)
    Q_PROPERTY(QStringList forecastLabels READ forecastLabels NOTIFY figuresChanged)

public:
    explicit ProgressPanelModel(QObject *parent = nullptr);

    [[nodiscard]] QObject *progressObject() const;
    void setProgressObject(QObject *progress);

    [[nodiscard]] QString streakValue() const;
    [[nodiscard]] QString masteredValue() const;
    [[nodiscard]] QString recallValue() const;
    [[nodiscard]] QString weakValue() const;
    [[nodiscard]] QString todayHeadline() const { return progressTodayHeadline(analytics().today); }
    [[nodiscard]] QString todayLine() const { return progressTodayLine(analytics().today); }
    [[nodiscard]] double todayFraction() const { return analytics().today.progress(); }
    [[nodiscard]] QVariantList todayCounts() const;
    [[nodiscard]] bool hasExam() const { return analytics().examReadiness.has_value(); }
    [[nodiscard]] QString examTitle() const;
    [[nodiscard]] QString examDaysText() const;
    [[nodiscard]] QString examPacingWord() const;
    [[nodiscard]] QString examPacingColorKey() const;
    [[nodiscard]] bool hasExamCoverage() const;
    [[nodiscard]] double examCoverage() const;
    [[nodiscard]] QString examCoverageText() const;
    [[nodiscard]] qint64 masteryTotal() const;
    [[nodiscard]] QString masteryCaption() const;
    [[nodiscard]] qint64 newCount() const { return analytics().mastery.newCount; }
    [[nodiscard]] qint64 inProcessCount() const { return analytics().mastery.inProcessCount; }
    [[nodiscard]] qint64 failedCount() const { return analytics().mastery.failedCount; }
    [[nodiscard]] qint64 masteredCount() const { return analytics().mastery.masteredCount; }
    [[nodiscard]] QVariantList masteryLegend() const;
    [[nodiscard]] bool hasRetention() const { return analytics().retention.recent.has_value(); }
    [[nodiscard]] double retentionRecent() const { return analytics().retention.recent.value_or(0); }
    [[nodiscard]] QString retentionTargetText() const;
    [[nodiscard]] bool retentionIsLow() const { return progressRetentionIsLow(analytics().retention); }
    [[nodiscard]] QString retentionSampleText() const;
    [[nodiscard]] qint64 weakCardCount() const { return analytics().weakSpots.totalWeakCardCount; }
    [[nodiscard]] QString weakLine() const;
    [[nodiscard]] QVariantList weakDecks() const;
    [[nodiscard]] QString forecastTotalText() const;
    [[nodiscard]] QVariantList forecastValues() const;
    [[nodiscard]] QStringList forecastLabels() const { return progressForecastLabels(analytics().forecast); }

signals:
    void progressChanged();
    void figuresChanged();

private:
    [[nodiscard]] const ProgressAnalytics &analytics() const;

    QPointer<ProgressViewModel> m_progress;
};

} // namespace tavrel
