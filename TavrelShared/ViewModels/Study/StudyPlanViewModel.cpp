/*
 * Keeps the state of a study plan sheet and carries out its edits. An edit saves through the store
 * and then loads plan, status and queue afresh, so what is shown comes from storage and not from
 * the edit. Changes to the published fields run inside publishChanging(), which compares them
 * before and after and emits stateChanged() at most once. Changing the date, the limits or the
 * enabled state does nothing while no plan is loaded.
 */
#include "ViewModels/Study/StudyPlanViewModel.h"

#include "Foundation/DateProvider.h"
#include "Study/DeckStudyPlanStore.h"

#include <QTimeZone>

#include <exception>
#include <tuple>

namespace tavrel {

StudyPlanViewModel::StudyPlanViewModel(StudyPlanTarget target, SchedulerDescriptor scheduler,
                                       Dependencies dependencies, QObject *parent)
    : QObject(parent), m_target(std::move(target)), m_scheduler(scheduler), m_deps(std::move(dependencies))
{
    // createPlan() calls this without a check, so it must hold a function from here on.
    if (!m_deps.currentTimeZoneID)
        m_deps.currentTimeZoneID = [] { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); };
}

std::int64_t StudyPlanViewModel::cardsAtRisk() const
{
    if (!m_status || !m_status->simulation)
        return 0;
    // Unscheduled new cards and overdue reviews are added: 12 and 5 give 17.
    return m_status->simulation->unscheduledNewCards + m_status->simulation->overdueReviewsAtExam;
}

std::optional<std::int64_t> StudyPlanViewModel::daysRemaining() const
{
    if (!m_status || !m_status->simulation)
        return std::nullopt;
    return m_status->simulation->daysRemaining;
}

std::optional<StudyPlanPacing> StudyPlanViewModel::pacing() const
{
    if (!m_status || !m_status->simulation)
        return std::nullopt;
    return m_status->simulation->pacing;
}

std::optional<StudyPlanTodayRecommendation> StudyPlanViewModel::todayRecommendation() const
{
    if (!m_status || !m_status->simulation)
        return std::nullopt;
    return m_status->simulation->today;
}

QDateTime StudyPlanViewModel::defaultExamDate() const
{
    return m_deps.dateProvider->now().addSecs(defaultExamOffsetSeconds);
}

QString StudyPlanViewModel::pacingText() const
{
    const auto value = pacing();
    return value ? rawValue(*value) : QString();
}

template <typename Change>
void StudyPlanViewModel::publishChanging(Change change)
{
    // std::tie holds references to the members while make_tuple copies them, so calling
    // published() after the change reads the new values and the comparison sets old against new.
    auto published = [this] {
        return std::tie(m_plan, m_status, m_todayQueue, m_evaluationFailed, m_persistenceErrorMessage);
    };
    const auto before = std::make_tuple(m_plan, m_status, m_todayQueue, m_evaluationFailed,
                                        m_persistenceErrorMessage);
    change();
    if (before != published())
        emit stateChanged();
}

std::optional<DeckStudyPlan> StudyPlanViewModel::loadGoverningPlan() const
{
    if (m_target.isFolder())
        return m_deps.store->plan(StudyPlanScope::folder(m_target.id));
    // A deck may be governed by a folder's plan, so the resolver is asked first; the deck's own
    // plan is read when there is no resolver or it finds nothing.
    if (m_deps.resolve) {
        if (auto governing = m_deps.resolve->execute(m_target.id))
            return governing->plan;
    }
    return m_deps.store->plan(StudyPlanScope::deck(m_target.id));
}

std::optional<StudyPlanDay> StudyPlanViewModel::loadTodayQueue() const
{
    if (!m_deps.buildQueue)
        return std::nullopt;
    return m_target.isFolder() ? m_deps.buildQueue->executeForScope(m_target.id)
                               : m_deps.buildQueue->execute(m_target.id);
}

void StudyPlanViewModel::loadState()
{
    m_plan = loadGoverningPlan();
    if (!m_plan) {
        m_status.reset();
        m_todayQueue.reset();
        m_evaluationFailed = false;
        return;
    }
    try {
        // The scope is the plan's, not the target's: a deck under a folder's plan is evaluated
        // with the folder's scope. Without an evaluator the status is empty, which is not a
        // failure.
        m_status = m_deps.evaluate ? m_deps.evaluate->execute(m_plan->scope) : std::nullopt;
        m_evaluationFailed = false;
    } catch (const std::exception &) {
        // The sheet shows the plan without figures and says the forecast is unavailable.
        m_status.reset();
        m_evaluationFailed = true;
    }
    m_todayQueue = loadTodayQueue();
}

void StudyPlanViewModel::reload()
{
    publishChanging([this] { loadState(); });
}

void StudyPlanViewModel::publishSaveOutcome(bool saved)
{
    publishChanging([this, saved] {
        if (!saved) {
            m_persistenceErrorMessage = saveFailureMessage;
            return;
        }
        m_persistenceErrorMessage.reset();
        loadState();
    });
}

void StudyPlanViewModel::savePlan(const DeckStudyPlan &plan)
{
    bool saved = true;
    try {
        m_deps.store->save(plan.normalized());
    } catch (const std::exception &) {
        saved = false;
    }
    // Publishing stays outside the try, so only a failing save sets the error message.
    publishSaveOutcome(saved);
}

void StudyPlanViewModel::createPlan(const QDateTime &examDate, bool planOverFolder)
{
    StudyPlanScope scope = m_target.ownScope();
    // The folder is used only for a deck that has one; otherwise the flag has no effect and the
    // plan gets the target's own scope.
    if (!m_target.isFolder() && planOverFolder && m_target.folderID)
        scope = StudyPlanScope::folder(*m_target.folderID);

    DeckStudyPlan plan(scope);
    plan.schemaVersion = 1;
    plan.id = QUuid::createUuid();
    plan.title = std::nullopt;
    plan.isEnabled = true;
    plan.examDate = examDate;
    plan.timezoneID = m_deps.currentTimeZoneID();
    plan.targetRetention = DeckStudyPlan::Defaults::targetRetention;
    plan.maximumNewCardsPerDay = DeckStudyPlan::Defaults::maximumNewCardsPerDay;
    plan.maximumReviewsPerDay = DeckStudyPlan::Defaults::maximumReviewsPerDay;
    plan.restDays.clear();
    plan.scheduler = m_scheduler;
    savePlan(plan);
}

void StudyPlanViewModel::removePlan()
{
    // The governing plan is what goes: on a deck's sheet under a folder's plan, that is the
    // folder's plan.
    const StudyPlanScope scope = m_plan ? m_plan->scope : m_target.ownScope();
    bool removed = true;
    try {
        m_deps.store->remove(scope);
    } catch (const std::exception &) {
        removed = false;
    }
    publishSaveOutcome(removed);
}

void StudyPlanViewModel::updateExamDate(const QDateTime &examDate)
{
    if (!m_plan)
        return;
    // The edit works on a copy, so m_plan keeps the stored values if the save fails.
    DeckStudyPlan plan = *m_plan;
    plan.examDate = examDate;
    savePlan(plan);
}

void StudyPlanViewModel::setPlanEnabled(bool isEnabled)
{
    if (!m_plan)
        return;
    DeckStudyPlan plan = *m_plan;
    plan.isEnabled = isEnabled;
    savePlan(plan);
}

void StudyPlanViewModel::updateDailyLimits(qint64 maximumNewCardsPerDay, qint64 maximumReviewsPerDay)
{
    if (!m_plan)
        return;
    DeckStudyPlan plan = *m_plan;
    plan.maximumNewCardsPerDay = maximumNewCardsPerDay;
    plan.maximumReviewsPerDay = maximumReviewsPerDay;
    savePlan(plan);
}

} // namespace tavrel
