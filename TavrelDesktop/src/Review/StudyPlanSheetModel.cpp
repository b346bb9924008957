/*
 * Backs the study plan sheet: it reads a StudyPlanViewModel, turns its state into texts and
 * numbers for QML, and passes user actions back to it after filtering out invalid or pointless
 * ones. The draft exam date is the one piece of editable state held here; the plan itself is read
 * from the view model on each call. The view model's stateChanged is forwarded as `changed`, which
 * makes QML read the derived properties again. The factory at the end builds a model for a deck or
 * a folder and hands ownership to the caller.
 */
#include "Review/StudyPlanSheetModel.h"

#include "Foundation/SentenceText.h"
#include "App/AppContainer.h"
#include "Foundation/DateProvider.h"
#include "ViewModels/Study/StudyPlanViewModel.h"

#include <QVariantMap>

#include <algorithm>

namespace tavrel {

namespace {

const QString studyPlanIsoDayFormat = QStringLiteral("yyyy-MM-dd");

// Text that does not fit the format gives an invalid date, so callers must test isValid() before
// using the result.
QDate studyPlanDayFromText(const QString &isoDay)
{
    return QDate::fromString(isoDay, studyPlanIsoDayFormat);
}

// The conversion to local time comes before the date is taken, since the two calendars can differ:
// 22:30 UTC on 3 May is already 4 May at UTC+2. An invalid instant gives an empty text.
QString studyPlanDayText(const QDateTime &instant)
{
    return instant.isValid() ? instant.toLocalTime().date().toString(studyPlanIsoDayFormat) : QString();
}

// The day in the local calendar at the time of day the instant already has, as a date picker that
// shows days only keeps it.
QDateTime studyPlanDayAtTimeOf(const QDate &day, const QDateTime &instant)
{
    // The local time of day is kept, not the UTC one. An exam at 16:00 UTC under UTC+2 is at 18:00
    // local; moved to a day under UTC+1 it stays at 18:00 and is stored as 17:00 UTC. Without a
    // valid instant, midnight is used.
    const QTime time = instant.isValid() ? instant.toLocalTime().time() : QTime(0, 0);
    return QDateTime(day, time).toUTC();
}

QVariantMap studyPlanFigure(std::int64_t value, const QString &caption)
{
    const QString number = QString::number(value);
    return {{QStringLiteral("value"), number},
            {QStringLiteral("caption"), caption},
            {QStringLiteral("accessibleName"), number + u' ' + caption}};
}

} // namespace

// Only the sign of `direction` counts, and 0 steps up. For new cards, 3 goes up to 8 and 198 up to
// 200 rather than 203; for reviews, 10 goes down to 1. A value already beyond the range comes back
// to its nearest end, whichever way it is stepped.
std::int64_t StudyPlanSheetModel::StepperRange::stepped(std::int64_t value, int direction) const
{
    const std::int64_t next = value + (direction < 0 ? -step : step);
    return std::clamp(next, lowerBound, upperBound);
}

QString StudyPlanSheetModel::dayCountText(std::int64_t days)
{
    return countedNoun(days, QStringLiteral("day"));
}

StudyPlanSheetModel::StudyPlanSheetModel(std::unique_ptr<StudyPlanViewModel> viewModel, QString subtitle,
                                         std::shared_ptr<DateProvider> clock, QObject *parent)
    : QObject(parent), m_viewModel(std::move(viewModel)), m_subtitle(std::move(subtitle)), m_clock(std::move(clock))
{
    // Needs a view model that is not null. An existing plan's date seeds the draft, so after that
    // plan is removed the create form still proposes its day unless the day has passed.
    m_draftExamDate = planExamDateOr(m_viewModel->defaultExamDate());
    connect(m_viewModel.get(), &StudyPlanViewModel::stateChanged, this, &StudyPlanSheetModel::changed);
}

// Defined here because the header only forward-declares StudyPlanViewModel, and deleting it
// through the unique_ptr needs the full type.
StudyPlanSheetModel::~StudyPlanSheetModel() = default;

// Asked of the clock on every call rather than cached, so a sheet left open past midnight works
// with the new day.
QDate StudyPlanSheetModel::today() const
{
    return m_clock->now().toLocalTime().date();
}

QDateTime StudyPlanSheetModel::planExamDateOr(const QDateTime &fallback) const
{
    const auto &plan = m_viewModel->plan();
    return plan ? plan->examDate : fallback;
}

QString StudyPlanSheetModel::createFooter() const
{
    return m_viewModel->isFolderScoped()
               ? QStringLiteral("Set an exam date and this folder will tell you what to study each day. Every deck "
                                "in it, including the ones in its subfolders, is planned together.")
               : QStringLiteral("Set an exam date and this deck will tell you what to study each day.");
}

int StudyPlanSheetModel::preferredHeight() const
{
    if (m_viewModel->hasPlan())
        return 520;
    return m_viewModel->isFolderScoped() ? 290 : 240;
}

bool StudyPlanSheetModel::showsFolderNote() const
{
    // True only on a deck's sheet; a folder's own sheet has nothing to point out.
    return !m_viewModel->isFolderScoped() && m_viewModel->isPlanFolderScoped();
}

QDateTime StudyPlanSheetModel::draftExamDate() const
{
    // A proposal left in the past (the date of a plan removed since) is replaced by a fresh one.
    if (m_draftExamDate.isValid() && m_draftExamDate.toLocalTime().date() >= today())
        return m_draftExamDate;
    // The replacement is returned but not stored, so code that needs a usable date must call this
    // method instead of reading m_draftExamDate.
    return m_viewModel->defaultExamDate();
}

QString StudyPlanSheetModel::draftExamDay() const { return studyPlanDayText(draftExamDate()); }

QString StudyPlanSheetModel::earliestDraftExamDay() const { return today().toString(studyPlanIsoDayFormat); }

QString StudyPlanSheetModel::examDay() const { return studyPlanDayText(planExamDateOr(draftExamDate())); }

// The order of the tests sets the priority: a failed evaluation hides everything else, and a
// passed exam hides a recommendation that may still be present.
QString StudyPlanSheetModel::todaySummary() const
{
    if (m_viewModel->evaluationFailed())
        return QStringLiteral("failed");
    if (m_viewModel->isExamPassed())
        return QStringLiteral("passed");
    if (m_viewModel->todayRecommendation())
        return QStringLiteral("recommendation");
    return QStringLiteral("none");
}

QVariantList StudyPlanSheetModel::todayFigures() const
{
    const auto today = m_viewModel->todayRecommendation();
    // Follows the same priority as todaySummary(), so there are figures exactly when that returns
    // "recommendation". Change the two together.
    if (m_viewModel->evaluationFailed() || m_viewModel->isExamPassed() || !today)
        return {};
    QVariantList figures{studyPlanFigure(today->newCards, QStringLiteral("New")),
                         studyPlanFigure(today->reviews, QStringLiteral("Due"))};
    if (today->focusedReviews > 0)
        figures << studyPlanFigure(today->focusedReviews, QStringLiteral("Missed"));
    return figures;
}

QString StudyPlanSheetModel::pacingLine() const
{
    const auto pacing = m_viewModel->pacing();
    if (!pacing)
        return {};
    // Has to cover the same cases as the switch in pacingTone(), so that a line never appears
    // without its tone. Both return an empty text when there is no pacing.
    switch (*pacing) {
    case StudyPlanPacing::onTrack:
        return QStringLiteral("On track — %1 to go.").arg(dayCountText(m_viewModel->daysRemaining().value_or(0)));
    case StudyPlanPacing::behind:
        return QStringLiteral("Behind: catch up on missed reviews to get back on track.");
    case StudyPlanPacing::atRisk:
        return QStringLiteral("At risk: %1 will not fit before the exam. Raise the daily limits or move the date.")
            .arg(countedNoun(m_viewModel->cardsAtRisk(), QStringLiteral("card")));
    }
    return {};
}

QString StudyPlanSheetModel::pacingTone() const
{
    const auto pacing = m_viewModel->pacing();
    if (!pacing)
        return {};
    switch (*pacing) {
    case StudyPlanPacing::onTrack:
        return QStringLiteral("secondary");
    case StudyPlanPacing::behind:
        return QStringLiteral("warning");
    case StudyPlanPacing::atRisk:
        return QStringLiteral("danger");
    }
    return {};
}

QString StudyPlanSheetModel::currentStreakText() const { return dayCountText(m_viewModel->currentStreak()); }

// Without a plan this gives 0, and reviewsPerDay() gives 1: the lower bounds of their steppers, so
// neither can be decreased.
int StudyPlanSheetModel::newCardsPerDay() const
{
    const auto &plan = m_viewModel->plan();
    return plan ? static_cast<int>(plan->maximumNewCardsPerDay) : 0;
}

int StudyPlanSheetModel::reviewsPerDay() const
{
    const auto &plan = m_viewModel->plan();
    return plan ? static_cast<int>(plan->maximumReviewsPerDay) : 1;
}

bool StudyPlanSheetModel::canDecreaseNewCards() const { return newCardsPerDay() > newCardsStepper.lowerBound; }
bool StudyPlanSheetModel::canIncreaseNewCards() const { return newCardsPerDay() < newCardsStepper.upperBound; }
bool StudyPlanSheetModel::canDecreaseReviews() const { return reviewsPerDay() > reviewsStepper.lowerBound; }
bool StudyPlanSheetModel::canIncreaseReviews() const { return reviewsPerDay() < reviewsStepper.upperBound; }

void StudyPlanSheetModel::appear() { m_viewModel->reload(); }

void StudyPlanSheetModel::setDraftExamDay(const QString &isoDay)
{
    const QDate day = studyPlanDayFromText(isoDay);
    if (!day.isValid() || day < today())
        return;
    // Builds on draftExamDate(), not the field, so the time of day comes from the proposal being
    // shown, even when that is the fresh default.
    const QDateTime draft = studyPlanDayAtTimeOf(day, draftExamDate());
    if (draft == m_draftExamDate)
        return;
    m_draftExamDate = draft;
    emit changed();
}

// Passes the checked draft, so a stored date that has slipped into the past is not used for a new
// plan.
void StudyPlanSheetModel::createPlan() { m_viewModel->createPlan(draftExamDate(), false); }

void StudyPlanSheetModel::pickExamDay(const QString &isoDay)
{
    const QDate day = studyPlanDayFromText(isoDay);
    const auto &plan = m_viewModel->plan();
    // The plan must be tested before its date is read. Picking the day already set stops here,
    // which avoids an update that changes nothing.
    if (!day.isValid() || !plan || day == plan->examDate.toLocalTime().date())
        return;
    m_viewModel->updateExamDate(studyPlanDayAtTimeOf(day, plan->examDate));
}

void StudyPlanSheetModel::setPlanEnabled(bool isEnabled)
{
    // A control that writes back the value it has just read causes no further update.
    if (m_viewModel->hasPlan() && m_viewModel->isPlanEnabled() != isEnabled)
        m_viewModel->setPlanEnabled(isEnabled);
}

void StudyPlanSheetModel::stepNewCards(int direction)
{
    const int next = static_cast<int>(newCardsStepper.stepped(newCardsPerDay(), direction));
    // At an end of the range the clamped value equals the current one, so 200 stepped up is not
    // sent. The limits are updated as a pair, and the reviews limit is passed along unchanged.
    if (m_viewModel->hasPlan() && next != newCardsPerDay())
        m_viewModel->updateDailyLimits(next, reviewsPerDay());
}

void StudyPlanSheetModel::stepReviews(int direction)
{
    const int next = static_cast<int>(reviewsStepper.stepped(reviewsPerDay(), direction));
    if (m_viewModel->hasPlan() && next != reviewsPerDay())
        m_viewModel->updateDailyLimits(newCardsPerDay(), next);
}

void StudyPlanSheetModel::removePlan() { m_viewModel->removePlan(); }

StudyPlanSheetFactory::StudyPlanSheetFactory(const AppContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

// The empty subtitle is what marks a deck's sheet in the title area; a folder's sheet carries the
// folder's name.
std::unique_ptr<StudyPlanSheetModel> StudyPlanSheetFactory::makeForDeck(const QUuid &deckID) const
{
    return std::make_unique<StudyPlanSheetModel>(m_container.makeStudyPlanViewModelForDeck(deckID), QString(),
                                                 m_container.dateProvider());
}

std::unique_ptr<StudyPlanSheetModel> StudyPlanSheetFactory::makeForFolder(const QUuid &folderID,
                                                                          const QString &name) const
{
    return std::make_unique<StudyPlanSheetModel>(m_container.makeStudyPlanViewModelForFolder(folderID), name,
                                                 m_container.dateProvider());
}

StudyPlanSheetModel *StudyPlanSheetFactory::makeDeckSheet(const QString &deckId) const
{
    // QUuid turns text it cannot parse into a null id, which is refused before any view model is
    // built.
    const QUuid id(deckId);
    // Returned without a parent, the QML engine owns it and frees it with the sheet that holds it.
    return id.isNull() ? nullptr : makeForDeck(id).release();
}

StudyPlanSheetModel *StudyPlanSheetFactory::makeFolderSheet(const QString &folderId, const QString &name) const
{
    const QUuid id(folderId);
    // release() gives up the unique_ptr's ownership, so the new model is freed by whoever receives
    // the pointer, as with makeDeckSheet().
    return id.isNull() ? nullptr : makeForFolder(id, name).release();
}

} // namespace tavrel
