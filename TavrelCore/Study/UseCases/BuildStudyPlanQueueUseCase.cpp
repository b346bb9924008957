/*
 * Builds the study queue for today by gathering the decks a plan covers, turning their cards and
 * the days until the exam into engine input, and asking the engine for the day. A deck request
 * first resolves the governing plan and, for a folder plan, cuts the result down to that deck; a
 * folder request uses the folder's own plan and keeps the whole day. Both meet in planDay, which
 * settles the time zone before any date is compared.
 */
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"

#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/LearningEngine.h"
#include "Study/UseCases/StudyPlanResolution.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <exception>

namespace tavrel {

Q_LOGGING_CATEGORY(lcStudyPlanQueue, "study.plan.queue")

StudyPlanCard studyPlanCard(const Flashcard &card)
{
    return StudyPlanCard{card.memoryUnitID,
                         card.schedulerState ? *card.schedulerState : SchedulerState::legacySM2(card.reviewState),
                         !card.reviewState.lastReviewedAt.has_value()};
}

std::vector<StudyPlanCard> studyPlanCards(const QList<Deck> &decks)
{
    // Counts first so that the reserve covers every card and the vector does not reallocate while
    // it is filled.
    std::size_t count = 0;
    for (const Deck &deck : decks)
        count += static_cast<std::size_t>(deck.cards.size());
    std::vector<StudyPlanCard> cards;
    cards.reserve(count);
    for (const Deck &deck : decks) {
        for (const Flashcard &card : deck.cards)
            cards.push_back(studyPlanCard(card));
    }
    return cards;
}

QTimeZone studyPlanTimeZone(const DeckStudyPlan &plan)
{
    // An empty or unrecognised ID falls through to the system zone. studyPlanInZone then sees that
    // the names differ and puts the system zone's ID into the plan.
    if (!plan.timezoneID.isEmpty()) {
        QTimeZone zone(plan.timezoneID.toUtf8());
        if (zone.isValid())
            return zone;
    }
    return QTimeZone::systemTimeZone();
}

DeckStudyPlan studyPlanInZone(const DeckStudyPlan &plan, const QTimeZone &zone, const QLoggingCategory &log)
{
    const QString zoneID = QString::fromUtf8(zone.id());
    // With a usable ID the plan goes back as it is and nothing is logged. An empty ID on a system
    // set to Europe/Berlin gives a copy that names Europe/Berlin, while the caller's plan keeps
    // its empty ID.
    if (plan.timezoneID == zoneID)
        return plan;
    qCInfo(log).noquote()
        << QStringLiteral("study plan %1 names the unknown time zone \"%2\"; it is planned in the system zone %3")
               .arg(plan.id.toString(QUuid::WithoutBraces), plan.timezoneID, zoneID);
    DeckStudyPlan inZone = plan;
    inZone.timezoneID = zoneID;
    return inZone;
}

std::optional<StudyPlanDay> BuildStudyPlanQueueUseCase::execute(const QUuid &deckID) const
{
    const std::optional<GoverningStudyPlan> governing = ResolveStudyPlanUseCase(store, deckRepository).execute(deckID);
    if (!governing)
        return std::nullopt;
    QList<Deck> decks;
    // A deck that cannot be fetched is skipped, and the plan goes on with the rest.
    for (const QUuid &id : governing->deckIDs) {
        if (std::optional<Deck> deck = deckRepository->fetchDeck(id))
            decks.append(std::move(*deck));
    }
    // All covered decks are planned together, even though one was asked for, so the engine sees
    // the full load of a folder plan. Narrowing before this call would plan the deck as if it were
    // alone.
    std::optional<StudyPlanDay> day = planDay(governing->plan, decks);
    if (!day || !governing->isFolderPlan())
        return day;
    return itemsForDeck(*day, deckID, decks);
}

std::optional<StudyPlanDay> BuildStudyPlanQueueUseCase::executeForScope(const QUuid &folderID) const
{
    const StudyPlanScope scope = StudyPlanScope::folder(folderID);
    const std::optional<DeckStudyPlan> plan = store->plan(scope);
    if (!plan || !plan->isEnabled)
        return std::nullopt;
    const QList<Deck> decks = GoverningStudyPlan::expand(scope, *deckRepository).value_or(QList<Deck>{});
    return planDay(*plan, decks);
}

std::optional<StudyPlanDay> BuildStudyPlanQueueUseCase::planDay(const DeckStudyPlan &plan,
                                                                 const QList<Deck> &decks) const
{
    // The clock is read once, so today and the time given to the engine agree even if midnight
    // passes during the call. Both dates use the plan's zone, since one instant can fall on
    // different days in different zones.
    const QDateTime now = dateProvider->now();
    const QTimeZone zone = studyPlanTimeZone(plan);
    const LocalDate today = LocalDate::of(now, zone);
    const LocalDate examDay = LocalDate::of(plan.examDate, zone);
    // The comparison is strict, so a plan is still made on the exam day itself, with a single
    // capacity entry.
    if (examDay < today)
        return std::nullopt;

    const std::vector<StudyPlanCard> cards = studyPlanCards(decks);
    // The stored Monday-0 rest-day numbers become weekdays here, once.
    const std::vector<DayCapacity> capacities = dayCapacities(today, examDay, plan.restWeekdays());
    try {
        return engine->planStudyPlanDay(studyPlanInZone(plan, zone, lcStudyPlanQueue()), cards, capacities, now);
    } catch (const std::exception &error) {
        qCWarning(lcStudyPlanQueue).noquote() << "planning the day of study plan" << plan.id.toString(QUuid::WithoutBraces)
                                              << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcStudyPlanQueue).noquote() << "planning the day of study plan" << plan.id.toString(QUuid::WithoutBraces)
                                              << "failed with an unknown error";
    }
    return std::nullopt;
}

std::vector<DayCapacity> BuildStudyPlanQueueUseCase::dayCapacities(const LocalDate &today, const LocalDate &examDay,
                                                                   const std::set<Weekday> &restDays)
{
    // Today counts as the first day, hence the minus one: 3653 days end at today plus 3652.
    const LocalDate horizonEnd = today.adding(studyPlanHorizonDays - 1);
    const LocalDate last = std::min(examDay, horizonEnd);
    if (last < examDay)
        qCInfo(lcStudyPlanQueue).noquote() << "exam day" << examDay.isoString() << "lies beyond the planning horizon;"
                                           << "capacities end on" << last.isoString();
    std::vector<DayCapacity> capacities;
    // With today a Monday, the exam on Wednesday and Tuesday a rest day, the capacities are 1.0,
    // 0.0, 1.0. A rest day keeps its entry, so the list has no gaps.
    for (const LocalDate &day : LocalDate::days(today, last))
        capacities.push_back(DayCapacity::forDay(day, restDays.contains(weekday(day)) ? 0.0 : 1.0));
    return capacities;
}

StudyPlanDay BuildStudyPlanQueueUseCase::itemsForDeck(const StudyPlanDay &day, const QUuid &deckID,
                                                      const QList<Deck> &decks)
{
    const auto deck = std::find_if(decks.begin(), decks.end(), [&](const Deck &d) { return d.id == deckID; });
    if (deck == decks.end())
        return day;
    // Items are matched by memoryUnitID, and the set makes each lookup cheap however many cards
    // the deck has.
    QSet<QUuid> units;
    units.reserve(deck->cards.size());
    for (const Flashcard &card : deck->cards)
        units.insert(card.memoryUnitID);
    // Copying the whole day first carries its other figures over; then only the items are
    // replaced. copy_if keeps the engine's order.
    StudyPlanDay narrowed = day;
    narrowed.items.clear();
    std::copy_if(day.items.begin(), day.items.end(), std::back_inserter(narrowed.items),
                 [&](const StudyPlanItem &item) { return units.contains(item.memoryUnitID); });
    return narrowed;
}

} // namespace tavrel
