#pragma once

// Chooses and orders the cards of a classic review session. Selection works on
// the content-free scheduling states of the deck; the full cards are fetched
// only for the states that make the cut. Nothing is written.

#include "Library/CardSchedulingState.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Study/SessionEngineContract.h"
#include "Study/StudySession.h"
#include "Study/StudySessionSettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavrel {

class DateProvider;
class DeckRepository;

// The status of each card by card id, as the status classifier answers it.
using CardStatusMap = QHash<QUuid, CardStatus>;
// Classifies the given states at the instant; a card missing from the answer counts as new.
using CardStatusClassifier = std::function<CardStatusMap(const QList<CardSchedulingState> &, const QDateTime &)>;

// Whether the review state passes the filter at `now`. The due filter always uses the
// due rule (reviewed, due date absent or not later than `now`); any other filter
// compares with the card's status when `status` is given (empty: not given), and
// otherwise falls back to the library's rule on the review state.
[[nodiscard]] bool matchesClassified(ReviewFilter filter, const ReviewState &reviewState, const QDateTime &now,
                                     const std::function<CardStatus()> &status);
// The same test on a whole card; `classify` (empty: not given) supplies its status.
[[nodiscard]] bool matchesCard(ReviewFilter filter, const Flashcard &card, const QDateTime &now,
                               const std::function<CardStatus(const Flashcard &)> &classify);

// The generator of the seeded shuffle (Fisher-Yates from the front): SplitMix64 seeded by
// the whole seconds from 2001-01-01 00:00:00 UTC to `now`, so that the same list shuffled
// within one second comes out the same.
class SeededShuffle {
public:
    explicit SeededShuffle(const QDateTime &now);

    [[nodiscard]] static std::int64_t seed(const QDateTime &now);

    // The next SplitMix64 output.
    [[nodiscard]] std::uint64_t next();
    // Uniform in [0, bound) without modulo bias; bound must be at least 1.
    [[nodiscard]] std::uint64_t below(std::uint64_t bound);

private:
    std::uint64_t m_state;
};

struct BuildStudySessionUseCase {
    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<DateProvider> dateProvider;

    BuildStudySessionUseCase(std::shared_ptr<DeckRepository> deckRepository,
                             std::shared_ptr<DateProvider> dateProvider)
        : deckRepository(std::move(deckRepository)), dateProvider(std::move(dateProvider))
    {
    }

    // The session of the deck under the settings. `filters` absent: the preset decides
    // (study: due then new cards by the switches and the new-card limit; practice and
    // test: every card); present and empty: every card; otherwise the cards that pass
    // at least one filter. The classifier is asked once, and only when a filter other
    // than due needs a status. None only when the deck does not exist.
    [[nodiscard]] std::optional<StudySession> execute(const QUuid &deckId, const StudySessionSettings &settings,
                                                      const std::optional<std::set<ReviewFilter>> &filters,
                                                      const CardStatusClassifier &classifyStatuses) const;

    // The given cards in the given order, unknown ids skipped. None only when the deck does not exist.
    [[nodiscard]] std::optional<StudySession> sessionForCards(const QUuid &deckId, const QList<QUuid> &cardIds) const;

    // The cards of the memory units in the plan's order, cut by the card kinds and the
    // session size. None when no id is given, the deck does not exist or no card remains.
    [[nodiscard]] std::optional<StudySession> sessionForPlanItems(const QUuid &deckId,
                                                                  const QList<QUuid> &memoryUnitIDs,
                                                                  const StudySessionSettings &settings) const;

    // The states whose card kind is in the set; every state when the set is empty.
    [[nodiscard]] static QList<CardSchedulingState>
    questionTypeFilter(const QList<CardSchedulingState> &states, const std::set<StudyCardTypeFilter> &selectedCardTypes);

    // One engine session candidate per card, in card order.
    [[nodiscard]] static std::vector<LearningSessionCandidate> sessionCandidates(const QList<Flashcard> &cards);

    // Operations on the deck's whole cards, kept beside the ones above for callers that
    // hold full decks. Each gives none when the deck does not exist.

    // Due cards (when included) then the first new cards up to the new-card limit (when
    // included), in deck order, cut to the session size; no kind filter, no ordering.
    [[nodiscard]] std::optional<StudySession> executeOnWholeCards(const QUuid &deckId,
                                                                  const StudySessionSettings &settings) const;
    // The cards that pass any of the filters (every card for an empty set), cut to the session size.
    [[nodiscard]] std::optional<StudySession> executeOnWholeCards(const QUuid &deckId,
                                                                  const StudySessionSettings &settings,
                                                                  const std::set<ReviewFilter> &filters) const;
    // The same filtering without a cut.
    [[nodiscard]] std::optional<StudySession> executeOnWholeCards(const QUuid &deckId,
                                                                  const std::set<ReviewFilter> &filters) const;
    // The deck's cards looked up by id in the order of the ids (the first of two cards
    // sharing an id counts), unknown ids skipped.
    [[nodiscard]] std::optional<StudySession> sessionForWholeCards(const QUuid &deckId,
                                                                   const QList<QUuid> &cardIds) const;
};

} // namespace tavrel
