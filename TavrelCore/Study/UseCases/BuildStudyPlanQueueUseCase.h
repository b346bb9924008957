#pragma once

// Today's study-plan queue, as the learning engine plans it from the plan, the cards it covers and the
// capacity of each day left until the exam. Nothing here throws: every miss, a passed exam and an engine
// failure (logged) give no queue.

#include "Calendar/LocalDate.h"
#include "Library/LibraryEntities.h"
#include "Study/DeckStudyPlan.h"
#include "Study/StudyPlanDay.h"
#include "Study/StudyPlanSimulation.h"

#include <QList>
#include <QLoggingCategory>
#include <QTimeZone>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavrel {

class DateProvider;
class DeckRepository;
class DeckStudyPlanStore;
class LearningEngine;

// How many calendar days, today included, a plan is planned and simulated over. An exam further away would
// make the capacity list (one entry per day) and the engine's simulation (one row per day) grow without
// bound: the capacities stop after this many days (the engine counts the days past them as full study
// days), and the evaluation does not simulate such a plan. Ten years.
inline constexpr std::int64_t studyPlanHorizonDays = 3653;

// The card as the study-plan engine sees it: its scheduler state, or the SM-2 state of its legacy review
// state; new exactly when the legacy review state was never reviewed, whatever the scheduler state says.
[[nodiscard]] StudyPlanCard studyPlanCard(const Flashcard &card);
// The cards of the decks, deck after deck and each deck's cards in their stored order.
[[nodiscard]] std::vector<StudyPlanCard> studyPlanCards(const QList<Deck> &decks);

// The zone the plan's days are counted in: the one its timezoneID names, else the system's current zone.
[[nodiscard]] QTimeZone studyPlanTimeZone(const DeckStudyPlan &plan);
// The plan as the engine is asked with it: the engine refuses a zone name it does not know, so a plan
// whose days are counted in the system zone (`zone`, from studyPlanTimeZone) names that zone instead.
// The substitution is logged to `log`.
[[nodiscard]] DeckStudyPlan studyPlanInZone(const DeckStudyPlan &plan, const QTimeZone &zone,
                                            const QLoggingCategory &log);

struct BuildStudyPlanQueueUseCase {
    std::shared_ptr<DeckStudyPlanStore> store;
    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<LearningEngine> engine;
    std::shared_ptr<DateProvider> dateProvider;

    BuildStudyPlanQueueUseCase(std::shared_ptr<DeckStudyPlanStore> store,
                               std::shared_ptr<DeckRepository> deckRepository, std::shared_ptr<LearningEngine> engine,
                               std::shared_ptr<DateProvider> dateProvider)
        : store(std::move(store)), deckRepository(std::move(deckRepository)), engine(std::move(engine)),
          dateProvider(std::move(dateProvider))
    {
    }

    // The day of the plan governing the deck, narrowed to the deck's cards when that plan covers a folder;
    // none without a governing plan or a planned day.
    [[nodiscard]] std::optional<StudyPlanDay> execute(const QUuid &deckID) const;
    // The day of the folder's own enabled plan over its whole subtree; plans of enclosing folders are not
    // consulted. A folder that no longer exists is planned with no cards.
    [[nodiscard]] std::optional<StudyPlanDay> executeForScope(const QUuid &folderID) const;
    // The engine's day for the decks' cards; none when the exam day lies before today in the plan's zone
    // (the engine is not asked) or the engine fails.
    [[nodiscard]] std::optional<StudyPlanDay> planDay(const DeckStudyPlan &plan, const QList<Deck> &decks) const;

    // One capacity per day from today through the exam day (at most studyPlanHorizonDays of them), in
    // order: 0.0 on a rest day, 1.0 otherwise. Empty when the exam day lies before today.
    [[nodiscard]] static std::vector<DayCapacity> dayCapacities(const LocalDate &today, const LocalDate &examDay,
                                                                const std::set<Weekday> &restDays);
    // The day with only the items of the deck's cards, in their order; every other figure stays the whole
    // day's. A deck not among `decks` leaves the day unchanged.
    [[nodiscard]] static StudyPlanDay itemsForDeck(const StudyPlanDay &day, const QUuid &deckID,
                                                   const QList<Deck> &decks);
};

} // namespace tavrel
