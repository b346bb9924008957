/*
 * Gives each card a learning status, preferring the learning engine and falling back to a local
 * rule. Trivially new cards are answered directly; the others go to the engine in one batch. If
 * that request throws or returns the wrong number of statuses, the fallback classifier splits the
 * batch to isolate the failing states, spending a limited number of further requests. States the
 * engine still cannot answer take the legacy status, computed from the review state alone.
 */
#include "Study/UseCases/ClassifyCardStatusUseCase.h"

#include "Study/LearningEngine.h"

#include "Foundation/Error.h"

#include <QLoggingCategory>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

Q_LOGGING_CATEGORY(lcCardStatus, "study.classification")

namespace {

// The started cards that go to the engine: their ids and engine states, in input order.
struct Batch {
    // The three vectors run in parallel: index i means the same card in each, and statuses are
    // matched back to cards by that index alone.
    std::vector<QUuid> cardIDs;
    std::vector<SchedulerState> states;
    // Points into the caller's state list, so the batch must not outlive it.
    std::vector<const ReviewState *> reviewStates;
};

// Narrows a failed batch down to the states the engine cannot classify, within the request budget.
class FallbackClassifier {
    // A half-open range of batch indices. `knownToFail` is set only for the initial full range,
    // which was already asked before this class is used.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool knownToFail = false;
    };

public:
    // The engine, batch and instant are held by reference, so the object must be used while they
    // are alive; execute runs it as a temporary within one statement.
    FallbackClassifier(const LearningEngine &engine, const Batch &batch, const QDateTime &now,
                       double desiredRetention)
        : m_engine(engine), m_batch(batch), m_now(now), m_retention(desiredRetention),
          m_statuses(batch.states.size())
    {
    }

    std::vector<CardStatus> run()
    {
        // The whole batch has already failed: a small one is asked state by state, a larger one split in
        // halves. A half is first asked as one batch; when it fails it is split again, down to a few states
        // asked one by one.
        const std::size_t count = m_batch.states.size();
        std::vector<Range> pending{{0, count, true}}; // the next one on top
        while (!pending.empty()) {
            const Range range = pending.back();
            pending.pop_back();
            // Skipping the request for a range known to fail saves one unit of the budget. A true
            // answer from askBatch means the range is completely filled.
            if (!range.knownToFail && askBatch(range.begin, range.end))
                continue;
            const std::size_t singleLimit = range.begin == 0 && range.end == count
                ? ClassifyCardStatusUseCase::singleCallRangeLimit
                : ClassifyCardStatusUseCase::narrowedRangeLimit;
            if (range.end - range.begin <= singleLimit) {
                for (std::size_t i = range.begin; i < range.end; ++i)
                    m_statuses[i] = classifyOne(i);
                continue;
            }
            // The range [4, 11) splits at 4 + 7 / 2 = 7 into [4, 7) and [7, 11). The later half is
            // pushed first so that the earlier one is taken next, which spends the budget from the
            // front of the batch to the back.
            const std::size_t middle = range.begin + (range.end - range.begin) / 2;
            pending.push_back({middle, range.end, false});
            pending.push_back({range.begin, middle, false});
        }

        if (m_legacyCount > 0)
            qCWarning(lcCardStatus).noquote()
                << QStringLiteral("%1 of %2 cards took the legacy status after the engine failed%3; first error: %4")
                       .arg(m_legacyCount)
                       .arg(count)
                       .arg(m_budgetExhausted ? QStringLiteral(" (request budget spent)") : QString(), m_firstError);
        std::vector<CardStatus> statuses;
        statuses.reserve(m_statuses.size());
        // Each slot holds a value by now: the halves cover their range without gaps, and a range
        // leaves the stack only when it is filled or split. Code that drops a range unfilled would
        // make this dereference invalid.
        for (const std::optional<CardStatus> &status : m_statuses)
            statuses.push_back(*status);
        return statuses;
    }

private:
    // Batch and single requests draw on the same budget, and failed ones count as well. The batch
    // request made before the fallback started is not included.
    bool spendRequest()
    {
        if (m_requests >= ClassifyCardStatusUseCase::fallbackRequestBudget) {
            m_budgetExhausted = true;
            return false;
        }
        ++m_requests;
        return true;
    }

    void noteFailure(const QString &error)
    {
        // Only the first error is kept for the summary warning, so many failures produce one log
        // line.
        if (m_firstError.isEmpty())
            m_firstError = error;
    }

    CardStatus legacy(std::size_t i)
    {
        ++m_legacyCount;
        return ClassifyCardStatusUseCase::legacyStatus(*m_batch.reviewStates[i]);
    }

    CardStatus classifyOne(std::size_t i)
    {
        if (!spendRequest())
            return legacy(i);
        try {
            return m_engine.classifyState(m_batch.states[i], m_now, m_retention, {});
        } catch (...) {
            noteFailure(describeErrorText(std::current_exception()));
        }
        return legacy(i);
    }

    // Fills [begin, end) from one batch request; false when the range must be narrowed further.
    bool askBatch(std::size_t begin, std::size_t end)
    {
        // With the budget spent the whole range is settled by the legacy rule. Returning true
        // tells run() not to split it further, so the remaining ranges finish without more
        // requests.
        if (!spendRequest()) {
            for (std::size_t i = begin; i < end; ++i)
                m_statuses[i] = legacy(i);
            return true;
        }
        const std::vector<SchedulerState> part(m_batch.states.begin() + static_cast<std::ptrdiff_t>(begin),
                                               m_batch.states.begin() + static_cast<std::ptrdiff_t>(end));
        try {
            const std::vector<CardStatus> answer = m_engine.classifyStates(part, m_now, m_retention, {});
            // Statuses carry no card id, so an answer of another length cannot be assigned to
            // cards and is treated like an exception.
            if (answer.size() == part.size()) {
                for (std::size_t i = begin; i < end; ++i)
                    m_statuses[i] = answer[i - begin];
                return true;
            }
            noteFailure(QStringLiteral("%1 statuses for %2 states").arg(answer.size()).arg(part.size()));
        } catch (...) {
            noteFailure(describeErrorText(std::current_exception()));
        }
        return false;
    }

    const LearningEngine &m_engine;
    const Batch &m_batch;
    const QDateTime &m_now;
    double m_retention;
    // An empty entry marks a state that has not been settled yet.
    std::vector<std::optional<CardStatus>> m_statuses;
    std::size_t m_requests = 0;
    std::size_t m_legacyCount = 0;
    bool m_budgetExhausted = false;
    QString m_firstError;
};

} // namespace

QHash<QUuid, CardStatus> ClassifyCardStatusUseCase::execute(const QList<CardSchedulingState> &states,
                                                            const QDateTime &now) const
{
    QHash<QUuid, CardStatus> result;
    result.reserve(states.size());
    Batch batch;
    // Sized for every state up front: a library's batch regrown as it fills copies its states again.
    const auto size = static_cast<std::size_t>(states.size());
    batch.cardIDs.reserve(size);
    batch.states.reserve(size);
    batch.reviewStates.reserve(size);
    for (const CardSchedulingState &state : states) {
        if (state.isTriviallyNew()) {
            result.insert(state.id, CardStatus::new_);
            continue;
        }
        batch.cardIDs.push_back(state.id);
        batch.states.push_back(state.engineState());
        batch.reviewStates.push_back(&state.reviewState);
    }
    if (batch.states.empty())
        return result;

    // Stays empty after an exception or a wrong count, and that alone starts the fallback.
    std::optional<std::vector<CardStatus>> statuses;
    try {
        std::vector<CardStatus> answer = engine->classifyStates(batch.states, now, desiredRetention, {});
        if (answer.size() == batch.states.size())
            statuses = std::move(answer);
        else
            qCWarning(lcCardStatus).noquote()
                << QStringLiteral("engine answered %1 statuses for %2 states; narrowing the batch down")
                       .arg(answer.size())
                       .arg(batch.states.size());
    } catch (...) {
        qCWarning(lcCardStatus).noquote()
            << QStringLiteral("classifying %1 states failed, narrowing the batch down: %2")
                   .arg(batch.states.size())
                   .arg(describeErrorText(std::current_exception()));
    }
    if (!statuses)
        statuses = FallbackClassifier(*engine, batch, now, desiredRetention).run();

    // An insert replaces an earlier entry, so if an id occurs more than once, the last
    // engine-classified state decides, even over a trivially new one.
    for (std::size_t i = 0; i < batch.cardIDs.size(); ++i)
        result.insert(batch.cardIDs[i], (*statuses)[i]);
    return result;
}

// Converts the cards to scheduling states so that decks and state lists share one classification
// path. The local list outlives the call, as the batch's pointers into it require.
QHash<QUuid, CardStatus> ClassifyCardStatusUseCase::classifyDeck(const QList<Flashcard> &cards,
                                                                 const QDateTime &now) const
{
    QList<CardSchedulingState> states;
    states.reserve(cards.size());
    for (const Flashcard &card : cards)
        states.append(CardSchedulingState::fromCard(card));
    return execute(states, now);
}

CardStatus ClassifyCardStatusUseCase::classify(const Flashcard &card, const QDateTime &now) const
{
    const CardSchedulingState state = CardSchedulingState::fromCard(card);
    if (state.isTriviallyNew())
        return CardStatus::new_;
    // A single card needs no narrowing: one failed request leads straight to the legacy status.
    try {
        return engine->classifyState(state.engineState(), now, desiredRetention, {});
    } catch (...) {
        qCWarning(lcCardStatus).noquote()
            << QStringLiteral("classifying card %1 failed, using the legacy status: %2")
                   .arg(card.id.toString(QUuid::WithoutBraces), describeErrorText(std::current_exception()));
    }
    return legacyStatus(card.reviewState);
}

// The interval is tested before the lapses, so a card with 3 lapses whose interval has reached the
// threshold is mastered, while below it a single lapse makes it failed.
CardStatus ClassifyCardStatusUseCase::legacyStatus(const ReviewState &reviewState)
{
    if (!reviewState.lastReviewedAt)
        return CardStatus::new_;
    if (reviewState.intervalDays >= ReviewState::masteredIntervalThreshold)
        return CardStatus::mastered;
    if (reviewState.lapses >= 1)
        return CardStatus::failed;
    return CardStatus::inProcess;
}

} // namespace tavrel
