#pragma once

// The state of one study plan's sheet: the plan that governs the target, its evaluation against the exam,
// today's queue, and the edits the sheet makes. Every operation is synchronous and never throws; a
// failed save is published as a sentence.

#include "Study/DeckStudyPlan.h"
#include "Study/StudyPlanDay.h"
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"
#include "Study/UseCases/StudyPlanEvaluation.h"
#include "Study/UseCases/StudyPlanResolution.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;
class DeckStudyPlanStore;

// What a plan sheet is about: a deck (with its folder, none outside any folder) or a folder.
struct StudyPlanTarget {
    enum class Kind { deck, folder };
    Kind kind = Kind::deck;
    QUuid id;
    std::optional<QUuid> folderID; // a deck's folder; unused for a folder target

    [[nodiscard]] static StudyPlanTarget deck(const QUuid &deckID, std::optional<QUuid> folderID)
    {
        return {Kind::deck, deckID, std::move(folderID)};
    }
    [[nodiscard]] static StudyPlanTarget folder(const QUuid &folderID) { return {Kind::folder, folderID, std::nullopt}; }

    [[nodiscard]] bool isFolder() const { return kind == Kind::folder; }
    // The target's own scope: the folder, or the deck itself.
    [[nodiscard]] StudyPlanScope ownScope() const
    {
        return isFolder() ? StudyPlanScope::folder(id) : StudyPlanScope::deck(id);
    }

    friend bool operator==(const StudyPlanTarget &, const StudyPlanTarget &) = default;
};

class StudyPlanViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one deck or folder.")
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY stateChanged)
    Q_PROPERTY(bool isPlanEnabled READ isPlanEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool isFolderScoped READ isFolderScoped CONSTANT)
    Q_PROPERTY(bool isPlanFolderScoped READ isPlanFolderScoped NOTIFY stateChanged)
    Q_PROPERTY(bool evaluationFailed READ evaluationFailed NOTIFY stateChanged)
    Q_PROPERTY(bool isExamPassed READ isExamPassed NOTIFY stateChanged)
    Q_PROPERTY(QDateTime examDate READ examDate NOTIFY stateChanged)
    Q_PROPERTY(QDateTime defaultExamDate READ defaultExamDate)
    Q_PROPERTY(qint64 newCardsPerDay READ newCardsPerDay NOTIFY stateChanged)
    Q_PROPERTY(qint64 reviewsPerDay READ reviewsPerDay NOTIFY stateChanged)
    Q_PROPERTY(qint64 cardsAtRisk READ cardsAtRisk NOTIFY stateChanged)
    Q_PROPERTY(qint64 currentStreak READ currentStreak NOTIFY stateChanged)
    // -1 without a simulation.
    Q_PROPERTY(qint64 daysRemainingValue READ daysRemainingValue NOTIFY stateChanged)
    // The pacing's raw text, empty without a simulation.
    Q_PROPERTY(QString pacingText READ pacingText NOTIFY stateChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString persistenceErrorMessage READ persistenceErrorMessageText NOTIFY stateChanged)

public:
    struct Dependencies {
        std::shared_ptr<DeckStudyPlanStore> store;
        std::shared_ptr<DateProvider> dateProvider;
        std::optional<EvaluateDeckStudyPlanUseCase> evaluate;
        std::optional<BuildStudyPlanQueueUseCase> buildQueue;
        std::optional<ResolveStudyPlanUseCase> resolve;
        // The zone a new plan counts its days in; the system's current zone unless replaced.
        std::function<QString()> currentTimeZoneID;
    };

    static inline const QString saveFailureMessage =
        QStringLiteral("The study plan could not be saved. Please try again.");
    // How far ahead a new plan's exam is proposed: 30 days.
    static constexpr qint64 defaultExamOffsetSeconds = 2'592'000;

    // Loads nothing: the container calls reload() before handing the view model over.
    StudyPlanViewModel(StudyPlanTarget target, SchedulerDescriptor scheduler, Dependencies dependencies,
                       QObject *parent = nullptr);

    [[nodiscard]] const StudyPlanTarget &target() const { return m_target; }
    [[nodiscard]] const SchedulerDescriptor &scheduler() const { return m_scheduler; }
    [[nodiscard]] const std::optional<DeckStudyPlan> &plan() const { return m_plan; }
    [[nodiscard]] const std::optional<DeckStudyPlanStatus> &status() const { return m_status; }
    [[nodiscard]] const std::optional<StudyPlanDay> &todayQueue() const { return m_todayQueue; }
    [[nodiscard]] bool evaluationFailed() const { return m_evaluationFailed; }
    [[nodiscard]] const std::optional<QString> &persistenceErrorMessage() const { return m_persistenceErrorMessage; }

    [[nodiscard]] bool hasPlan() const { return m_plan.has_value(); }
    [[nodiscard]] bool isPlanEnabled() const { return m_plan && m_plan->isEnabled; }
    [[nodiscard]] bool isFolderScoped() const { return m_target.isFolder(); }
    [[nodiscard]] bool isPlanFolderScoped() const { return m_plan && m_plan->scope.isFolder(); }
    [[nodiscard]] bool isExamPassed() const { return m_status && m_status->isExamPassed; }
    [[nodiscard]] std::int64_t currentStreak() const { return m_status ? m_status->currentStreak : 0; }
    [[nodiscard]] std::int64_t cardsAtRisk() const;
    [[nodiscard]] std::optional<std::int64_t> daysRemaining() const;
    [[nodiscard]] std::optional<StudyPlanPacing> pacing() const;
    [[nodiscard]] std::optional<StudyPlanTodayRecommendation> todayRecommendation() const;
    [[nodiscard]] QDateTime defaultExamDate() const;

    Q_INVOKABLE void reload();
    // `planOverFolder`: for a deck inside a folder, a plan over that folder instead of the deck.
    Q_INVOKABLE void createPlan(const QDateTime &examDate, bool planOverFolder = false);
    Q_INVOKABLE void removePlan();
    Q_INVOKABLE void updateExamDate(const QDateTime &examDate);
    Q_INVOKABLE void setPlanEnabled(bool isEnabled);
    Q_INVOKABLE void updateDailyLimits(qint64 maximumNewCardsPerDay, qint64 maximumReviewsPerDay);

signals:
    // Emitted only when a published value changed.
    void stateChanged();

private:
    [[nodiscard]] std::optional<DeckStudyPlan> loadGoverningPlan() const;
    [[nodiscard]] std::optional<StudyPlanDay> loadTodayQueue() const;
    void loadState();
    // Normalises and saves, then publishes the outcome.
    void savePlan(const DeckStudyPlan &plan);
    // Success clears the message and reloads; failure publishes the message and keeps the rest.
    void publishSaveOutcome(bool saved);
    template <typename Change>
    void publishChanging(Change change);

    [[nodiscard]] QDateTime examDate() const { return m_plan ? m_plan->examDate : QDateTime(); }
    [[nodiscard]] qint64 newCardsPerDay() const { return m_plan ? m_plan->maximumNewCardsPerDay : 0; }
    [[nodiscard]] qint64 reviewsPerDay() const { return m_plan ? m_plan->maximumReviewsPerDay : 0; }
    [[nodiscard]] qint64 daysRemainingValue() const { return daysRemaining().value_or(-1); }
    [[nodiscard]] QString pacingText() const;
    [[nodiscard]] QString persistenceErrorMessageText() const { return m_persistenceErrorMessage.value_or(QString()); }

    StudyPlanTarget m_target;
    SchedulerDescriptor m_scheduler;
    Dependencies m_deps;

    std::optional<DeckStudyPlan> m_plan;
    std::optional<DeckStudyPlanStatus> m_status;
    std::optional<StudyPlanDay> m_todayQueue;
    bool m_evaluationFailed = false;
    std::optional<QString> m_persistenceErrorMessage;
};

} // namespace tavrel
