/*
 * Loads, stores, removes and evaluates study plans through the plan store. An evaluation goes
 * through plan, covered decks, streak and exam day in turn, and each step can end it early; the
 * engine is asked last, because it is needed only for an enabled plan with an exam inside the
 * horizon. Deck overloads wrap the id in a deck scope or use the store's deck lookup, so they
 * never look at folder plans above the deck. Pacing runs the same evaluation and turns its
 * exceptions into an empty result.
 */
#include "Study/UseCases/StudyPlanEvaluation.h"

#include "Calendar/LocalDate.h"
#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "Study/DayStreakReading.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/LearningEngine.h"
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"
#include "Study/UseCases/StudyPlanResolution.h"

#include <QLoggingCategory>

#include <exception>

namespace tavrel {

Q_LOGGING_CATEGORY(lcStudyPlanEvaluation, "study.plan.evaluation")

size_t qHash(const DeckStudyPlanStatus &status, size_t seed) noexcept
{
    // The plan and the streak tell statuses apart well enough; equal statuses hash alike.
    seed = qHash(GoverningStudyPlan{status.plan, {}}, seed);
    seed = qHashMulti(seed, status.currentStreak, status.isExamPassed, status.simulation.has_value());
    if (status.simulation) {
        const StudyPlanSimulation &simulation = *status.simulation;
        // Only the number of simulated days is hashed, not their contents. Two simulations that
        // differ just inside a day share a hash, and operator== tells them apart.
        seed = qHashMulti(seed, simulation.scheduler, static_cast<int>(simulation.pacing),
                          simulation.unscheduledNewCards, simulation.overdueReviewsAtExam,
                          simulation.overdueReviewsToday, simulation.totalNewCards, simulation.daysRemaining,
                          simulation.days.size());
        seed = qHashMulti(seed, simulation.today.localDate, simulation.today.newCards, simulation.today.reviews,
                          simulation.today.focusedReviews);
    }
    return seed;
}

std::optional<DeckStudyPlan> LoadDeckStudyPlanUseCase::execute(const StudyPlanScope &scope) const
{
    return store->plan(scope);
}

std::optional<DeckStudyPlan> LoadDeckStudyPlanUseCase::execute(const QUuid &deckID) const
{
    return store->load(deckID);
}

DeckStudyPlan SaveDeckStudyPlanUseCase::execute(const DeckStudyPlan &plan) const
{
    // The same normalised copy is stored and returned, so the caller should go on with the result
    // rather than with the plan it passed in.
    DeckStudyPlan normalized = plan.normalized();
    store->save(normalized);
    return normalized;
}

void DeleteDeckStudyPlanUseCase::execute(const StudyPlanScope &scope) const
{
    store->remove(scope);
}

void DeleteDeckStudyPlanUseCase::execute(const QUuid &deckID) const
{
    store->remove(StudyPlanScope::deck(deckID));
}

std::optional<DeckStudyPlanStatus> EvaluateDeckStudyPlanUseCase::execute(const StudyPlanScope &scope) const
{
    std::optional<DeckStudyPlan> plan = store->plan(scope);
    if (!plan)
        return std::nullopt;
    // A missing deck or folder gives no status although its plan is still stored. An existing
    // folder without decks gives an empty list, and the evaluation goes on.
    const std::optional<QList<Deck>> decks = GoverningStudyPlan::expand(plan->scope, *deckRepository);
    if (!decks)
        return std::nullopt;

    // One instant serves the streak, today's date and the simulation, so midnight cannot fall
    // between them.
    const QDateTime now = dateProvider->now();
    const std::int64_t streak = progressRepository->dayStreak(now);
    const QTimeZone zone = studyPlanTimeZone(*plan);
    const LocalDate today = LocalDate::of(now, zone);
    const LocalDate examDay = LocalDate::of(plan->examDate, zone);
    // Whole days in the plan's zone are compared, so the exam day itself does not count as passed,
    // even after the exam's hour; the day after is the first that does.
    const bool examPassed = examDay < today;
    if (!plan->isEnabled || examPassed)
        return DeckStudyPlanStatus{std::move(*plan), std::nullopt, streak, examPassed};

    // Today is the first day of the horizon. With a horizon of 10 days the last day covered is
    // today plus 9: an exam on that day is simulated, one a day later is not.
    if (today.adding(studyPlanHorizonDays - 1) < examDay) {
        qCWarning(lcStudyPlanEvaluation).noquote()
            << QStringLiteral("study plan %1 has its exam on %2, beyond the planning horizon; it is not simulated")
                   .arg(plan->id.toString(QUuid::WithoutBraces), examDay.isoString());
        return DeckStudyPlanStatus{std::move(*plan), std::nullopt, streak, false};
    }

    // The status keeps the plan as stored; only the engine gets the zone actually used.
    StudyPlanSimulation simulation =
        engine->simulateStudyPlan(studyPlanInZone(*plan, zone, lcStudyPlanEvaluation()), studyPlanCards(*decks), now);
    // The plan may be moved from only here, because the engine call above still reads it.
    return DeckStudyPlanStatus{std::move(*plan), std::move(simulation), streak, false};
}

std::optional<DeckStudyPlanStatus> EvaluateDeckStudyPlanUseCase::execute(const QUuid &deckID) const
{
    return execute(StudyPlanScope::deck(deckID));
}

std::optional<StudyPlanPacing> EvaluateDeckStudyPlanUseCase::pacing(const QUuid &deckID) const
{
    try {
        const std::optional<DeckStudyPlanStatus> status = execute(deckID);
        // A status without a simulation (disabled, passed or beyond the horizon) is no error and
        // falls through to the empty result at the end.
        if (status && status->simulation)
            return status->simulation->pacing;
    } catch (const std::exception &error) {
        qCWarning(lcStudyPlanEvaluation).noquote()
            << QStringLiteral("evaluating the study plan of deck %1 failed, no pacing: %2")
                   .arg(deckID.toString(QUuid::WithoutBraces), QString::fromUtf8(error.what()));
    } catch (...) {
        qCWarning(lcStudyPlanEvaluation).noquote()
            << QStringLiteral("evaluating the study plan of deck %1 failed with an unknown error, no pacing")
                   .arg(deckID.toString(QUuid::WithoutBraces));
    }
    return std::nullopt;
}

} // namespace tavrel
