#pragma once

// Tells the learning status of cards. The learning engine decides it from each card's scheduler-neutral
// state; unstarted cards are new without asking it. Engine failures never reach the caller: a failed batch
// is narrowed down to its failing states within a fixed request budget, a state the engine cannot classify
// takes the legacy SM-2 rule, and every failure is logged.

#include "Library/CardSchedulingState.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Library/ReviewState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

#include <cstddef>
#include <memory>

namespace tavrel {

class LearningEngine;

struct ClassifyCardStatusUseCase {
    // A failed batch of at most this many states is asked again state by state; a larger one is split in
    // halves, each asked as one batch again.
    static constexpr std::size_t singleCallRangeLimit = 32;
    // A failed half of at most this many states is asked state by state; a larger one is split again.
    static constexpr std::size_t narrowedRangeLimit = 4;
    // At most this many engine requests follow a failed batch; the states still unresolved then take the
    // legacy rule. Keeps a failing engine from being asked once per card over a whole library.
    static constexpr std::size_t fallbackRequestBudget = 128;

    std::shared_ptr<LearningEngine> engine;
    double desiredRetention = 0.9;

    ClassifyCardStatusUseCase(std::shared_ptr<LearningEngine> engine, double desiredRetention)
        : engine(std::move(engine)), desiredRetention(desiredRetention)
    {
    }

    // The status of every card by card id; a card id given twice keeps the status of its last started
    // occurrence (new when none is started). One engine request classifies every started card. Never fails.
    [[nodiscard]] QHash<QUuid, CardStatus> execute(const QList<CardSchedulingState> &states,
                                                   const QDateTime &now) const;
    // execute over the scheduling states of the cards.
    [[nodiscard]] QHash<QUuid, CardStatus> classifyDeck(const QList<Flashcard> &cards, const QDateTime &now) const;
    // One card: new when unstarted, else the engine's status, else the legacy rule. Never fails.
    [[nodiscard]] CardStatus classify(const Flashcard &card, const QDateTime &now) const;

    // The legacy rule on the SM-2 fields: never reviewed new, interval of 21 days or more mastered, a lapse
    // failed, otherwise in process.
    [[nodiscard]] static CardStatus legacyStatus(const ReviewState &reviewState);
};

} // namespace tavrel
