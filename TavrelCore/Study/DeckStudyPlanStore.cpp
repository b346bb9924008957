/*
 * Filters plans by deck for a store and keeps a plan list in memory. Plans are matched by scope,
 * not by plan id, and the seeding constructor, save and remove together hold the list to one plan
 * per scope.
 */
#include "Study/DeckStudyPlanStore.h"

#include <QSet>

namespace tavrel {

QList<DeckStudyPlan> DeckStudyPlanStore::load(const QList<QUuid> &deckIDs) const
{
    // With a set, a deck id listed twice still returns its plan once.
    const QSet<QUuid> wanted(deckIDs.cbegin(), deckIDs.cend());
    QList<DeckStudyPlan> result;
    if (wanted.isEmpty())
        return result;
    for (const DeckStudyPlan &candidate : allPlans()) {
        const auto deckID = candidate.scope.deckID();
        if (deckID && wanted.contains(*deckID))
            result.append(candidate);
    }
    return result;
}

InMemoryDeckStudyPlanStore::InMemoryDeckStudyPlanStore(const QList<DeckStudyPlan> &plans)
{
    for (const DeckStudyPlan &candidate : plans) {
        // Searches the plans added so far, which is how a later duplicate is dropped.
        if (!plan(candidate.scope))
            m_plans.append(candidate);
    }
}

std::optional<DeckStudyPlan> InMemoryDeckStudyPlanStore::plan(const StudyPlanScope &scope) const
{
    for (const DeckStudyPlan &stored : m_plans) {
        if (stored.scope == scope)
            return stored;
    }
    return std::nullopt;
}

void InMemoryDeckStudyPlanStore::save(const DeckStudyPlan &plan)
{
    for (DeckStudyPlan &stored : m_plans) {
        if (stored.scope == plan.scope) {
            // Overwrites the whole plan, its id included.
            stored = plan;
            return;
        }
    }
    m_plans.append(plan);
}

void InMemoryDeckStudyPlanStore::remove(const StudyPlanScope &scope)
{
    m_plans.removeIf([&](const DeckStudyPlan &stored) { return stored.scope == scope; });
}

} // namespace tavrel
