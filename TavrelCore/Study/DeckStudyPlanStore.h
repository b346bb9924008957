#pragma once

// The study-plan store: at most one plan per scope.

#include "Study/DeckStudyPlan.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace tavrel {

class DeckStudyPlanStore {
public:
    virtual ~DeckStudyPlanStore() = default;

    [[nodiscard]] virtual std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const = 0;
    [[nodiscard]] virtual QList<DeckStudyPlan> allPlans() const = 0;
    // The plans scoped to one of the decks, in the order of allPlans(); folder
    // plans never match.
    [[nodiscard]] virtual QList<DeckStudyPlan> load(const QList<QUuid> &deckIDs) const;
    // Inserts the plan, or replaces the plan of the same scope.
    virtual void save(const DeckStudyPlan &plan) = 0;
    // Deletes the plan of the scope; no plan, nothing happens.
    virtual void remove(const StudyPlanScope &scope) = 0;

    [[nodiscard]] std::optional<DeckStudyPlan> load(const QUuid &deckID) const
    {
        return plan(StudyPlanScope::deck(deckID));
    }
    void remove(const QUuid &deckID) { remove(StudyPlanScope::deck(deckID)); }
};

// Keeps the plans in memory in insertion order (a replaced plan keeps its place); never fails.
class InMemoryDeckStudyPlanStore final : public DeckStudyPlanStore {
public:
    using DeckStudyPlanStore::load;
    using DeckStudyPlanStore::remove;

    InMemoryDeckStudyPlanStore() = default;
    // Seeded with plans; of several plans for one scope the first is kept.
    explicit InMemoryDeckStudyPlanStore(const QList<DeckStudyPlan> &plans);

    [[nodiscard]] std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const override;
    [[nodiscard]] QList<DeckStudyPlan> allPlans() const override { return m_plans; }
    void save(const DeckStudyPlan &plan) override;
    void remove(const StudyPlanScope &scope) override;

private:
    QList<DeckStudyPlan> m_plans;
};

} // namespace tavrel
