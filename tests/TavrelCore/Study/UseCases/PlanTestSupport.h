/*
 * Gives tests a fixed instant, a plan builder, a log capture and a scripted engine. A plan call on
 * the engine stores its arguments, checks the zone, then runs the function the test installed; a
 * classification call does the same without the zone check. Because the record comes first, a call
 * that ends in an exception still leaves its trace. A missing script raises runtime_error and an
 * operation outside the script logic_error, so the two can be told apart. Log entries live in
 * storage shared by the whole process, so captures should not overlap.
 */
#pragma once

// A scripted learning engine for the classification and study-plan tests: each operation these use
// answers through a replaceable function and records what it was asked; the rest throw.

#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Library/LibraryFixtures.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/LearningEngine.h"

#include <QStringList>
#include <QtGlobal>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrel::testing {

// Tuesday 2026-03-10, 16:00 UTC: already Wednesday 01:00 in Tokyo.
inline const QDateTime kNow = instant("2026-03-10T16:00:00.000Z");

// Each call draws a new id, so two plans built from equal arguments still differ. The zone name is
// not checked here, which lets a test pass an unknown one and meet the engine's refusal.
inline DeckStudyPlan planFor(StudyPlanScope scope, const QDateTime &exam, const char *zone = "UTC",
                             bool enabled = true)
{
    DeckStudyPlan plan(scope);
    plan.id = QUuid::createUuid();
    plan.examDate = exam;
    plan.timezoneID = QString::fromLatin1(zone);
    plan.isEnabled = enabled;
    return plan;
}

// Collects the messages logged, with their categories, while it lives.
class CapturedLog {
public:
    // The entries outlive any one capture, so they are cleared here; otherwise messages from an
    // earlier test would be found again.
    CapturedLog() : m_previous(qInstallMessageHandler(&collect)) { entries().clear(); }
    // Puts back the handler that was active at construction, so nested captures have to end in
    // reverse order.
    ~CapturedLog() { qInstallMessageHandler(m_previous); }
    // A copy would reinstall the previous handler on its own destruction, while the first object
    // still expects to collect.
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    // Matches the whole category name and keeps the order of logging; a category that logged
    // nothing gives an empty list.
    [[nodiscard]] QStringList messages(const char *category) const
    {
        QStringList found;
        for (const auto &[entryCategory, message] : entries()) {
            if (entryCategory == QLatin1String(category))
                found.append(message);
        }
        return found;
    }

private:
    // Qt takes a plain function pointer as handler, with no place for an object, so the entries
    // must be reachable without one.
    static std::vector<std::pair<QString, QString>> &entries()
    {
        static std::vector<std::pair<QString, QString>> collected;
        return collected;
    }
    // The severity is dropped, so a warning and a debug message look alike to a test. Messages are
    // not passed on to the previous handler, and a null category is stored as an empty one.
    static void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        entries().emplace_back(QString::fromUtf8(context.category ? context.category : ""), message);
    }

    QtMessageHandler m_previous;
};

class ScriptedEngine final : public LearningEngine {
public:
    // Holds copies, so a test can inspect the arguments after the caller's own objects are gone.
    struct PlanDayCall {
        DeckStudyPlan plan;
        std::vector<StudyPlanCard> cards;
        std::vector<DayCapacity> capacities;
        QDateTime now;
    };
    struct SimulateCall {
        DeckStudyPlan plan;
        std::vector<StudyPlanCard> cards;
        QDateTime now;
    };

    // The script sees only the states; retention and parameters are left in lastRetention and
    // lastParameters. Its answer is returned as it is, even if its length differs from the batch.
    std::function<std::vector<CardStatus>(const std::vector<SchedulerState> &)> onClassifyStates;
    std::function<CardStatus(const SchedulerState &)> onClassifyState;
    std::function<StudyPlanDay(const PlanDayCall &)> onPlanDay;
    std::function<StudyPlanSimulation(const SimulateCall &)> onSimulate;

    // The engine's interface is const, so the records must be mutable to be written during a call.
    mutable std::vector<std::vector<SchedulerState>> batchCalls;
    mutable std::vector<SchedulerState> singleCalls;
    mutable std::vector<PlanDayCall> planDayCalls;
    mutable std::vector<SimulateCall> simulateCalls;
    // Refuses a plan whose zone name is not a known zone, as the real engine does.
    bool refusesUnknownZones = false;
    // The negative start values show that no classification has run yet. Single and batch calls
    // both overwrite these fields, so they describe the latest of either kind.
    mutable double lastRetention = -1.0;
    mutable std::vector<double> lastParameters{-1.0};

    QString engineVersion() const override { return QStringLiteral("scripted"); }
    LearningScheduleResult schedule(const SchedulerState &, ReviewRating, const QDateTime &, const QString &, double,
                                    const std::vector<double> &) const override
    {
        throw std::logic_error("unused");
    }
    PlannedLearningSession planSession(const SessionPlan &, const std::vector<LearningSessionCandidate> &,
                                       const QDateTime &) const override
    {
        throw std::logic_error("unused");
    }
    LearningInteractionDecision decideInteraction(const LearningInteraction &) const override
    {
        throw std::logic_error("unused");
    }
    RecoveredLearningSession recoverSession(const LearningSessionSnapshot &) const override
    {
        throw std::logic_error("unused");
    }
    std::vector<double> optimizeFSRS(const std::vector<FSRSOptimizationHistory> &) const override
    {
        throw std::logic_error("unused");
    }
    StudyPlanSimulation simulateStudyPlan(const DeckStudyPlan &plan, const std::vector<StudyPlanCard> &cards,
                                          const QDateTime &now) const override
    {
        simulateCalls.push_back({plan, cards, now});
        refuseUnknownZone(plan);
        if (!onSimulate)
            throw std::runtime_error("no simulation scripted");
        // The script gets a reference into the vector. It must not keep it, since a later call can
        // reallocate the storage.
        return onSimulate(simulateCalls.back());
    }
    StudyPlanDay planStudyPlanDay(const DeckStudyPlan &plan, const std::vector<StudyPlanCard> &cards,
                                  const std::vector<DayCapacity> &capacities, const QDateTime &now) const override
    {
        planDayCalls.push_back({plan, cards, capacities, now});
        refuseUnknownZone(plan);
        if (!onPlanDay)
            throw std::runtime_error("no day scripted");
        return onPlanDay(planDayCalls.back());
    }
    void refuseUnknownZone(const DeckStudyPlan &plan) const
    {
        // QTimeZone built from an unknown id is invalid rather than throwing, so the refusal has
        // to be raised by hand.
        if (refusesUnknownZones && !QTimeZone(plan.timezoneID.toUtf8()).isValid())
            throw std::runtime_error("unknown Study Plan timezone");
    }
    CardStatus classifyState(const SchedulerState &state, const QDateTime &, double retention,
                             const std::vector<double> &parameters) const override
    {
        singleCalls.push_back(state);
        lastRetention = retention;
        lastParameters = parameters;
        if (!onClassifyState)
            throw std::runtime_error("no single status scripted");
        return onClassifyState(state);
    }
    std::vector<CardStatus> classifyStates(const std::vector<SchedulerState> &states, const QDateTime &,
                                           double retention, const std::vector<double> &parameters) const override
    {
        // Adds one entry per call whatever the batch size, so the length of batchCalls counts
        // round trips, not cards.
        batchCalls.push_back(states);
        lastRetention = retention;
        lastParameters = parameters;
        if (!onClassifyStates)
            throw std::runtime_error("no batch scripted");
        return onClassifyStates(states);
    }
};

} // namespace tavrel::testing
