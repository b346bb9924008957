#include "Progress/ProgressPanelModel.h"

#include "Foundation/SentenceText.h"
#include "Progress/ProgressPanelDrawing.h"
#include "ViewModels/Progress/ProgressViewModel.h"

#include <QLocale>
#include <QVariantMap>

namespace tavrel {

QString progressTodayHeadline(const TodayFocus &today)
{
    const std::int64_t planned = today.plannedCount();
    if (planned == 0 && today.reviewedToday == 0)
        return QStringLiteral("Nothing due today");
    if (today.isComplete())
        return QStringLiteral("Today is done");
    return countedNoun(std::max<std::int64_t>(planned - today.reviewedToday, 0), QStringLiteral("card")) + QStringLiteral(" left today");
}

QString progressTodayLine(const TodayFocus &today)
{
    const QString done = QStringLiteral("%1 of %2 done").arg(today.reviewedToday).arg(today.plannedCount());
    const auto minutes = today.remainingMinutes();
    if (!minutes)
        return done;
    return done + QStringLiteral(" · about %1–%2 min left").arg(minutes->first).arg(minutes->second);
}

double progressMasteredShare(const MasteryBreakdown &mastery)
{
    const std::int64_t total = mastery.newCount + mastery.inProcessCount + mastery.failedCount + mastery.masteredCount;
    return total < 1 ? 0.0 : double(mastery.masteredCount) / double(total);
}

bool progressRetentionIsLow(const RetentionSummary &retention)
{
    return retention.recent && *retention.recent < retention.target - 0.05;
}

QStringList progressForecastLabels(const QList<ForecastDay> &forecast)
{
    QStringList labels;
    const QLocale locale;
    for (qsizetype i = 0; i < forecast.size(); ++i)
        labels << (i == 0 ? QStringLiteral("Today") : locale.dayName(forecast[i].date.date().dayOfWeek(), QLocale::ShortFormat));
    return labels;
}

ProgressPanelModel::ProgressPanelModel(QObject *parent) : QObject(parent) {}

QObject *ProgressPanelModel::progressObject() const { return m_progress.data(); }

void ProgressPanelModel::setProgressObject(QObject *progress)
{
    auto *model = qobject_cast<ProgressViewModel *>(progress);
    if (model == m_progress)
        return;
    if (m_progress)
        disconnect(m_progress, nullptr, this, nullptr);
    m_progress = model;
    if (m_progress) {
        connect(m_progress, &ProgressViewModel::snapshotChanged, this, &ProgressPanelModel::figuresChanged);
        connect(m_progress, &ProgressViewModel::analyticsChanged, this, &ProgressPanelModel::figuresChanged);
    }
    emit progressChanged();
    emit figuresChanged();
}

const ProgressAnalytics &ProgressPanelModel::analytics() const
{
    return m_progress ? m_progress->analytics() : ProgressAnalytics::empty();
}

QString ProgressPanelModel::streakValue() const
{
    return QString::number(m_progress ? m_progress->snapshot().stats.dayStreak : 0);
}

QString ProgressPanelModel::masteredValue() const { return percentText(progressMasteredShare(analytics().mastery)); }

QString ProgressPanelModel::recallValue() const
{
    const auto &recent = analytics().retention.recent;
    return recent ? percentText(*recent) : QStringLiteral("—");
}

QString ProgressPanelModel::weakValue() const { return QString::number(analytics().weakSpots.totalWeakCardCount); }

QVariantList ProgressPanelModel::todayCounts() const
{
    const TodayFocus &today = analytics().today;
    const auto block = [](const QString &label, std::int64_t value, const QString &colorKey) {
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), QString::number(value)},
                           {QStringLiteral("colorKey"), colorKey}};
    };
    return {block(QStringLiteral("Due"), today.dueCount, QStringLiteral("warning")),
            block(QStringLiteral("New"), today.newCardsToday(), QStringLiteral("accent")),
            block(QStringLiteral("Failed"), today.failedDueCount, QStringLiteral("danger")),
            block(QStringLiteral("Done"), today.reviewedToday, QStringLiteral("success"))};
}

QString ProgressPanelModel::examTitle() const
{
    return hasExam() ? analytics().examReadiness->title : QString();
}

QString ProgressPanelModel::examDaysText() const
{
    return hasExam() ? QStringLiteral("· %1 to the exam").arg(countedNoun(analytics().examReadiness->daysRemaining, QStringLiteral("day"))) : QString();
}

QString ProgressPanelModel::examPacingWord() const
{
    if (!hasExam() || !analytics().examReadiness->pacing)
        return {};
    switch (*analytics().examReadiness->pacing) {
    case StudyPlanPacing::onTrack: return QStringLiteral("On track");
    case StudyPlanPacing::behind: return QStringLiteral("Behind");
    case StudyPlanPacing::atRisk: return QStringLiteral("At risk");
    }
    return {};
}

QString ProgressPanelModel::examPacingColorKey() const
{
    if (!hasExam() || !analytics().examReadiness->pacing)
        return {};
    switch (*analytics().examReadiness->pacing) {
    case StudyPlanPacing::onTrack: return QStringLiteral("success");
    case StudyPlanPacing::behind: return QStringLiteral("warning");
    case StudyPlanPacing::atRisk: return QStringLiteral("danger");
    }
    return {};
}

bool ProgressPanelModel::hasExamCoverage() const
{
    return hasExam() && analytics().examReadiness->projectedCoverage.has_value();
}

double ProgressPanelModel::examCoverage() const
{
    return hasExamCoverage() ? *analytics().examReadiness->projectedCoverage : 0.0;
}

QString ProgressPanelModel::examCoverageText() const
{
    if (!hasExamCoverage())
        return {};
    const ExamReadiness &exam = *analytics().examReadiness;
    QString text = percentText(*exam.projectedCoverage) + QStringLiteral(" ready by exam day if you follow the plan");
    if (exam.requiredDailyWorkload >= 1)
        text += QStringLiteral(" · about %1 a day").arg(countedNoun(exam.requiredDailyWorkload, QStringLiteral("card")));
    return text;
}

qint64 ProgressPanelModel::masteryTotal() const
{
    const MasteryBreakdown &m = analytics().mastery;
    return m.newCount + m.inProcessCount + m.failedCount + m.masteredCount;
}

QString ProgressPanelModel::masteryCaption() const { return QStringLiteral("mastered · %1").arg(countedNoun(masteryTotal(), QStringLiteral("card"))); }

QVariantList ProgressPanelModel::masteryLegend() const
{
    const MasteryBreakdown &m = analytics().mastery;
    const auto entry = [](const char *status, const char *title, std::int64_t count) {
        return QVariantMap{{QStringLiteral("status"), QString::fromLatin1(status)},
                           {QStringLiteral("text"), QStringLiteral("%1 %2").arg(QString::fromLatin1(title)).arg(count)}};
    };
    return {entry("mastered", "Mastered", m.masteredCount), entry("inProcess", "In Process", m.inProcessCount),
            entry("failed", "Failed", m.failedCount), entry("new", "New", m.newCount)};
}

QString ProgressPanelModel::retentionTargetText() const
{
    return QStringLiteral("target ") + percentText(analytics().retention.target);
}

QString ProgressPanelModel::retentionSampleText() const
{
    return QStringLiteral("%1 of cards you had already seen, last 30 days.")
        .arg(countedNoun(analytics().retention.recentSampleSize, QStringLiteral("review")));
}

QString ProgressPanelModel::weakLine() const
{
    return QStringLiteral("%1 you keep forgetting").arg(countedNoun(analytics().weakSpots.totalWeakCardCount, QStringLiteral("card")));
}

QVariantList ProgressPanelModel::weakDecks() const
{
    QVariantList decks;
    if (analytics().weakSpots.totalWeakCardCount == 0)
        return decks;
    for (const WeakDeck &deck : analytics().weakSpots.decks)
        decks.append(QVariantMap{{QStringLiteral("deckID"), deck.deckID.toString(QUuid::WithoutBraces)},
                                 {QStringLiteral("title"), deck.title},
                                 {QStringLiteral("countText"),
                                  QStringLiteral("%1 of %2").arg(deck.weakCardCount).arg(deck.reviewedCardCount)}});
    return decks;
}

QString ProgressPanelModel::forecastTotalText() const
{
    std::int64_t total = 0;
    for (const ForecastDay &day : analytics().forecast)
        total += day.dueCount;
    return QStringLiteral("%1, 7 days").arg(countedNoun(total, QStringLiteral("card")));
}

QVariantList ProgressPanelModel::forecastValues() const
{
    QVariantList values;
    for (const ForecastDay &day : analytics().forecast)
        values.append(qint64(day.dueCount));
    return values;
}

} // namespace tavrel
