/*
 * Builds a review session for a deck in three stages: select cards, order them, cut them to the
 * session size. The main path takes one clock reading and one list of scheduling states, holds
 * pointers into that list while it selects and sorts, and asks the repository for full cards only
 * for the ids left at the end. The status helpers at the top decide admission, and the seeded
 * shuffle supplies the random orders. The whole-card variants repeat simpler forms of the
 * selection on a fully fetched deck, without the card-kind filter or the ordering stage.
 */
#include "Study/UseCases/BuildStudySessionUseCase.h"

#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace tavrel {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr std::int64_t kShuffleEpochMillis = 978'307'200'000LL;

bool neverReviewed(const ReviewState &state)
{
    return !state.lastReviewedAt.has_value();
}

// A state without a review is not due even if it carries a due date. Due and never-reviewed are
// therefore disjoint, so collecting due cards first and new cards second cannot add the same state
// twice. The bound is inclusive: a card due exactly at `now` is due.
bool isDue(const ReviewState &state, const QDateTime &now)
{
    return state.lastReviewedAt && (!state.dueDate || *state.dueDate <= now);
}

// The filter test with the status already looked up (null: no status source).
bool matchesStatus(ReviewFilter filter, const ReviewState &reviewState, const QDateTime &now, const CardStatus *status)
{
    // Due depends on time and not on a status, so it is settled here first and ignores any status
    // passed in.
    if (filter == ReviewFilter::due)
        return isDue(reviewState, now);
    if (status)
        return reviewFilter(*status) == filter;
    return matches(filter, reviewState, now);
}

void cut(QList<Flashcard> &cards, std::int64_t limit)
{
    // The size test matters because resizing to a limit above the current size would append
    // default-constructed cards.
    if (cards.size() > limit)
        cards.resize(static_cast<qsizetype>(limit));
}

// Candidates are held as pointers into the deck's state list, so that choosing and
// ordering never copies a state.
using Candidates = std::vector<const CardSchedulingState *>;

// Leaves the first `keep` candidates exactly as a stable ascending sort by `key` would
// put them (ties keep their order) and drops the rest; only that prefix is sorted.
template <typename KeyFn, typename Less>
void stableOrderPrefix(Candidates &list, std::size_t keep, KeyFn key, Less less)
{
    using Key = decltype(key(*list.front()));
    // Nothing needs sorting, but the cut still applies: one candidate with `keep` 0 must leave an
    // empty list.
    if (list.size() < 2) {
        list.resize(std::min(list.size(), keep));
        return;
    }
    // The key is computed once per candidate and stored, so comparisons never call `key` again.
    // The index records the original place for breaking ties.
    struct Keyed {
        Key key;
        std::size_t index;
        const CardSchedulingState *state;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        keyed.push_back({key(*list[i]), i, list[i]});
    // Neither std::partial_sort nor std::sort is stable. Comparing indices when neither key is
    // less makes the order total, which gives the same result as a stable sort. With keys 5, 3, 5
    // the outcome is the second, first, third candidate.
    const auto before = [&](const Keyed &a, const Keyed &b) {
        if (less(a.key, b.key))
            return true;
        if (less(b.key, a.key))
            return false;
        return a.index < b.index;
    };
    const std::size_t kept = std::min(keep, keyed.size());
    if (kept < keyed.size())
        std::partial_sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(kept), keyed.end(), before);
    else
        std::sort(keyed.begin(), keyed.end(), before);
    list.resize(kept);
    for (std::size_t i = 0; i < kept; ++i)
        list[i] = keyed[i].state;
}

// The seeded shuffle settles its positions front to back, so the first `keep` are final
// after `keep` steps: the prefix equals that of the full shuffle.
void shufflePrefix(Candidates &list, std::size_t keep, const QDateTime &now)
{
    // The generator is created afresh for each shuffle, so the result depends only on the incoming
    // order and the second of `now`. A change in how candidates are collected also changes the
    // shuffled result.
    SeededShuffle shuffle(now);
    const std::size_t count = list.size();
    // Writing the bound as j + 1 < count avoids unsigned underflow for an empty list and skips the
    // last position, which has only one choice left. With 5 candidates and `keep` 2 the loop draws
    // below(5) and below(4), then the list is cut to 2.
    for (std::size_t j = 0; j + 1 < count && j < keep; ++j) {
        const auto r = static_cast<std::size_t>(shuffle.below(static_cast<std::uint64_t>(count - j)));
        if (r != 0)
            std::swap(list[j], list[j + r]);
    }
    list.resize(std::min(count, keep));
}

// Orders the candidates and keeps the first `keep`.
void orderAndCut(Candidates &list, std::size_t keep, const StudySessionSettings &settings, const QDateTime &now,
                 const QList<CardSchedulingState> &deckOrder)
{
    switch (settings.cardOrder) {
    case CardOrder::deck: {
        // Candidates may arrive in another order than the deck's, since the default study
        // selection puts due cards before new ones. If the deck holds new A then due B, the
        // selection yields B, A and this lookup restores A, B.
        QHash<QUuid, qsizetype> position;
        position.reserve(deckOrder.size());
        for (qsizetype i = 0; i < deckOrder.size(); ++i) {
            if (!position.contains(deckOrder[i].id)) // a repeated id keeps its first position
                position.insert(deckOrder[i].id, i);
        }
        stableOrderPrefix(
            list, keep, [&](const CardSchedulingState &s) { return position.value(s.id, deckOrder.size()); },
            std::less<qsizetype>());
        return;
    }
    case CardOrder::random:
        shufflePrefix(list, keep, now);
        return;
    // Smart has no order of its own; it leaves this switch and lets the preset decide below.
    case CardOrder::smart:
        break;
    }

    switch (settings.preset) {
    case StudyPreset::study: {
        // Reviewed cards first, soonest due first (no due date counts as due now);
        // never-reviewed cards keep their order behind them.
        const qint64 nowMillis = now.toMSecsSinceEpoch();
        // The cut follows this order, so new cards only get the places reviewed cards leave: with
        // `keep` 20 and 18 reviewed candidates, two new cards fit. With `now` at 1000, due times
        // 1500, none and 900 give keys 1500, 1000 and 900, so the card without a date comes
        // second.
        stableOrderPrefix(
            list, keep,
            [&](const CardSchedulingState &s) -> std::pair<bool, qint64> {
                if (neverReviewed(s.reviewState))
                    return {true, 0};
                return {false, s.reviewState.dueDate ? s.reviewState.dueDate->toMSecsSinceEpoch() : nowMillis};
            },
            [](const std::pair<bool, qint64> &a, const std::pair<bool, qint64> &b) {
                // False marks a reviewed card and must sort first. Two new cards compare as not
                // less in either direction, so the index keeps them in their existing order.
                if (a.first != b.first)
                    return !a.first;
                return !a.first && a.second < b.second;
            });
        return;
    }
    case StudyPreset::practice:
        // Most lapses first; among equal lapses the shortest interval first.
        stableOrderPrefix(
            list, keep,
            [](const CardSchedulingState &s) {
                // Both criteria are folded into one number in which a lapse weighs as much as 1000
                // days of interval. Two lapses at 5 days give 1995, two at 30 days give 1970, and
                // one at 1 day gives 999; the descending comparison keeps them in that order.
                return 1000.0 * static_cast<double>(s.reviewState.lapses) -
                       static_cast<double>(s.reviewState.intervalDays);
            },
            std::greater<double>());
        return;
    case StudyPreset::test:
        shufflePrefix(list, keep, now);
        return;
    }
}

bool isTestable(CardType type)
{
    return type == CardType::typedAnswer || type == CardType::cloze || type == CardType::multipleChoice;
}

// Each list contains revealAndRate, so a card of any type has at least that form. The return after
// the switch covers a value that matches no case.
std::vector<StudyQuestionType> supportedQuestionTypes(CardType type)
{
    switch (type) {
    case CardType::basic:
    case CardType::basicReverse:
    case CardType::imageBased:
    case CardType::typedAnswer: return {StudyQuestionType::typedAnswer, StudyQuestionType::revealAndRate};
    case CardType::cloze:
        return {StudyQuestionType::cloze, StudyQuestionType::typedAnswer, StudyQuestionType::revealAndRate};
    case CardType::multipleChoice: return {StudyQuestionType::multipleChoice, StudyQuestionType::revealAndRate};
    }
    return {StudyQuestionType::revealAndRate};
}

// The order of the tests decides overlaps: a card with lapses whose interval has reached the
// mastered threshold is "mastered", not "failed", and a card without a review is "new" whatever
// its other fields say. ClassifyCardStatusUseCase::legacyStatus draws the same boundaries, so a
// change here usually belongs there too.
QString candidateCategory(const ReviewState &state)
{
    if (neverReviewed(state))
        return QStringLiteral("new");
    if (state.intervalDays < ReviewState::masteredIntervalThreshold && state.lapses > 0)
        return QStringLiteral("failed");
    if (state.intervalDays >= ReviewState::masteredIntervalThreshold)
        return QStringLiteral("mastered");
    return QStringLiteral("inProcess");
}

} // namespace

bool matchesClassified(ReviewFilter filter, const ReviewState &reviewState, const QDateTime &now,
                       const std::function<CardStatus()> &status)
{
    // The callback can be costly, so it runs only for filters that compare a status. The result is
    // kept in a local because matchesStatus takes a pointer to it.
    if (filter != ReviewFilter::due && status) {
        const CardStatus found = status();
        return matchesStatus(filter, reviewState, now, &found);
    }
    return matchesStatus(filter, reviewState, now, nullptr);
}

bool matchesCard(ReviewFilter filter, const Flashcard &card, const QDateTime &now,
                 const std::function<CardStatus(const Flashcard &)> &classify)
{
    // An empty `classify` must be passed on as an empty function. Wrapped in the lambda below it
    // would look present, and calling it would throw.
    if (!classify)
        return matchesClassified(filter, card.reviewState, now, {});
    return matchesClassified(filter, card.reviewState, now, [&] { return classify(card); });
}

// An instant before 2001 gives a negative seed, which the cast wraps modulo 2^64 to a well-defined
// starting state.
SeededShuffle::SeededShuffle(const QDateTime &now) : m_state(static_cast<std::uint64_t>(seed(now))) {}

// An instant 90,999 ms after the epoch gives 90. Truncation towards zero also means that
// everything from 999 ms before the epoch to 999 ms after it shares seed 0.
std::int64_t SeededShuffle::seed(const QDateTime &now)
{
    // Integer division truncates towards zero, before 2001 as after it.
    return (now.toMSecsSinceEpoch() - kShuffleEpochMillis) / 1000;
}

std::uint64_t SeededShuffle::next()
{
    // The increment is odd, so the state runs through all 2^64 values before it repeats. Every
    // call moves the state, so an extra draw anywhere changes all later results for the same seed.
    m_state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Multiplying a 64-bit draw by `bound` gives a 128-bit product whose high half is the result. The
// low half tells whether the draw falls in the surplus that would favour some results; such draws
// are repeated.
std::uint64_t SeededShuffle::below(std::uint64_t bound)
{
    __extension__ using Wide = unsigned __int128;
    Wide product = static_cast<Wide>(next()) * bound;
    auto low = static_cast<std::uint64_t>(product);
    // The threshold is smaller than `bound`, so a low half of at least `bound` is acceptable
    // without the costly modulo. For bound 3 the threshold is 1: only a low half of 0 is redrawn,
    // leaving 2^64 - 1 draws, which divide evenly by 3.
    if (low < bound) {
        const std::uint64_t threshold = (0 - bound) % bound; // (2^64 - bound) mod bound
        while (low < threshold) {
            product = static_cast<Wide>(next()) * bound;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

std::optional<StudySession> BuildStudySessionUseCase::execute(const QUuid &deckId,
                                                              const StudySessionSettings &settings,
                                                              const std::optional<std::set<ReviewFilter>> &filters,
                                                              const CardStatusClassifier &classifyStatuses) const
{
    const std::optional<Deck> header = deckRepository->deckMetadata(deckId);
    if (!header)
        return std::nullopt;
    const StudySessionSettings clamped = settings.normalized();
    // One reading serves the due test, the classifier and the shuffle seed, so a session cannot
    // mix two instants.
    const QDateTime now = dateProvider->now();
    const QList<CardSchedulingState> states = deckRepository->cardSchedulingStates(deckId);

    // The pointers refer to elements of `states`, which is const and must stay alive and
    // unmodified until the ids are collected.
    Candidates chosen;
    chosen.reserve(static_cast<std::size_t>(states.size()));
    if (filters && !filters->empty()) {
        const bool needsStatus =
            std::any_of(filters->begin(), filters->end(), [](ReviewFilter f) { return f != ReviewFilter::due; });
        // This stays empty when no status is needed or no classifier was given. matchesStatus then
        // receives null and uses the library rule, which differs from a present map that lacks a
        // card.
        std::optional<CardStatusMap> statuses;
        if (needsStatus && classifyStatuses)
            statuses = classifyStatuses(states, now);
        for (const CardSchedulingState &state : states) {
            CardStatus status = CardStatus::new_;
            if (statuses)
                status = statuses->value(state.id, CardStatus::new_);
            const bool admitted = std::any_of(filters->begin(), filters->end(), [&](ReviewFilter filter) {
                return matchesStatus(filter, state.reviewState, now, statuses ? &status : nullptr);
            });
            if (admitted)
                chosen.push_back(&state);
        }
    } else if (filters || clamped.preset != StudyPreset::study) {
        for (const CardSchedulingState &state : states)
            chosen.push_back(&state);
    } else {
        // The two switches and the new-card limit apply only in this branch; explicit filters and
        // the other presets ignore them.
        if (clamped.includeDueCards) {
            for (const CardSchedulingState &state : states) {
                if (isDue(state.reviewState, now))
                    chosen.push_back(&state);
            }
        }
        if (clamped.includeNewCards) {
            std::int64_t admittedNew = 0;
            for (const CardSchedulingState &state : states) {
                // Testing before admitting makes a limit of 0 admit nothing. With limit 2 and the
                // states new, reviewed, new, new, the first and third are taken.
                if (admittedNew >= clamped.maxNewCardsPerSession)
                    break;
                if (neverReviewed(state.reviewState)) {
                    chosen.push_back(&state);
                    ++admittedNew;
                }
            }
        }
    }

    const std::set<StudyCardTypeFilter> &kinds = clamped.selectedCardTypes;
    const bool testOnly = clamped.preset == StudyPreset::test;
    // An empty set of kinds means no restriction. This runs before the cut, so removed cards take
    // no places in the session, but after the new-card limit, so a removed new card is not
    // replaced by a later one.
    std::erase_if(chosen, [&](const CardSchedulingState *state) {
        return (!kinds.empty() && !kinds.contains(bucketFor(state->type))) || (testOnly && !isTestable(state->type));
    });

    // The cast relies on a non-negative session size; a negative one would become a huge `keep`
    // and cut nothing.
    orderAndCut(chosen, static_cast<std::size_t>(clamped.maxCardsPerSession), clamped, now, states);

    QList<QUuid> ids;
    ids.reserve(static_cast<qsizetype>(chosen.size()));
    for (const CardSchedulingState *state : chosen)
        ids.append(state->id);
    return StudySession{header->id, header->title, deckRepository->cards(ids)};
}

std::optional<StudySession> BuildStudySessionUseCase::sessionForCards(const QUuid &deckId,
                                                                      const QList<QUuid> &cardIds) const
{
    const std::optional<Deck> header = deckRepository->deckMetadata(deckId);
    if (!header)
        return std::nullopt;
    // The settings play no part here: the ids go to the repository as given, with no filter,
    // ordering or size limit.
    return StudySession{header->id, header->title, deckRepository->cards(cardIds)};
}

std::optional<StudySession> BuildStudySessionUseCase::sessionForPlanItems(const QUuid &deckId,
                                                                          const QList<QUuid> &memoryUnitIDs,
                                                                          const StudySessionSettings &settings) const
{
    if (memoryUnitIDs.isEmpty())
        return std::nullopt;
    const std::optional<Deck> header = deckRepository->deckMetadata(deckId);
    if (!header)
        return std::nullopt;
    const StudySessionSettings clamped = settings.normalized();

    const QList<CardSchedulingState> states = deckRepository->cardSchedulingStates(deckId);
    QHash<QUuid, qsizetype> byMemoryUnit;
    byMemoryUnit.reserve(states.size());
    for (qsizetype i = 0; i < states.size(); ++i)
        if (!byMemoryUnit.contains(states[i].memoryUnitID)) // the first state of a unit counts
            byMemoryUnit.insert(states[i].memoryUnitID, i);

    // The plan's order stands; only the card kinds and the session size cut it.
    const std::set<StudyCardTypeFilter> &kinds = clamped.selectedCardTypes;
    QList<QUuid> ids;
    for (const QUuid &unit : memoryUnitIDs) {
        // Only accepted cards count towards the size. With limit 2 and a plan of an unknown unit
        // followed by B, C and D, the session holds B and C. A unit listed twice contributes its
        // card id twice.
        if (ids.size() >= clamped.maxCardsPerSession)
            break;
        const auto found = byMemoryUnit.constFind(unit);
        if (found == byMemoryUnit.cend())
            continue;
        const CardSchedulingState &state = states[found.value()];
        if (kinds.empty() || kinds.contains(bucketFor(state.type)))
            ids.append(state.id);
    }
    if (ids.isEmpty())
        return std::nullopt;
    return StudySession{header->id, header->title, deckRepository->cards(ids)};
}

QList<CardSchedulingState> BuildStudySessionUseCase::questionTypeFilter(const QList<CardSchedulingState> &states,
                                                                        const std::set<StudyCardTypeFilter> &selectedCardTypes)
{
    return eligibleCards(selectedCardTypes, states);
}

std::vector<LearningSessionCandidate> BuildStudySessionUseCase::sessionCandidates(const QList<Flashcard> &cards)
{
    std::vector<LearningSessionCandidate> candidates;
    candidates.reserve(static_cast<std::size_t>(cards.size()));
    for (const Flashcard &card : cards) {
        // The new flag and the category both rest on the missing review date, so a candidate
        // flagged new also has category "new".
        LearningSessionCandidate candidate;
        candidate.memoryUnitID = card.memoryUnitID;
        candidate.cardID = card.id;
        candidate.dueAt = card.reviewState.dueDate;
        candidate.isNew = neverReviewed(card.reviewState);
        candidate.category = candidateCategory(card.reviewState);
        candidate.tagIDs.reserve(static_cast<std::size_t>(card.tags.size()));
        for (const CardTag &tag : card.tags)
            candidate.tagIDs.push_back(tag.id);
        candidate.supportedQuestionTypes = supportedQuestionTypes(card.type);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::optional<StudySession> BuildStudySessionUseCase::executeOnWholeCards(const QUuid &deckId,
                                                                          const StudySessionSettings &settings) const
{
    const std::optional<Deck> deck = deckRepository->fetchDeck(deckId);
    if (!deck)
        return std::nullopt;
    const StudySessionSettings clamped = settings.normalized();
    const QDateTime now = dateProvider->now();

    QList<Flashcard> chosen;
    if (clamped.includeDueCards) {
        for (const Flashcard &card : deck->cards) {
            if (isDue(card.reviewState, now))
                chosen.append(card);
        }
    }
    if (clamped.includeNewCards) {
        std::int64_t admittedNew = 0;
        for (const Flashcard &card : deck->cards) {
            if (admittedNew >= clamped.maxNewCardsPerSession)
                break;
            if (neverReviewed(card.reviewState)) {
                chosen.append(card);
                ++admittedNew;
            }
        }
    }
    // Due cards stand in front, so the cut removes new cards first.
    cut(chosen, clamped.maxCardsPerSession);
    return StudySession{deck->id, deck->title, std::move(chosen)};
}

std::optional<StudySession> BuildStudySessionUseCase::executeOnWholeCards(const QUuid &deckId,
                                                                          const StudySessionSettings &settings,
                                                                          const std::set<ReviewFilter> &filters) const
{
    const std::optional<Deck> deck = deckRepository->fetchDeck(deckId);
    if (!deck)
        return std::nullopt;
    const StudySessionSettings clamped = settings.normalized();
    QList<Flashcard> chosen = eligibleCards(filters, deck->cards, dateProvider->now());
    cut(chosen, clamped.maxCardsPerSession);
    return StudySession{deck->id, deck->title, std::move(chosen)};
}

std::optional<StudySession> BuildStudySessionUseCase::executeOnWholeCards(const QUuid &deckId,
                                                                          const std::set<ReviewFilter> &filters) const
{
    const std::optional<Deck> deck = deckRepository->fetchDeck(deckId);
    if (!deck)
        return std::nullopt;
    return StudySession{deck->id, deck->title, eligibleCards(filters, deck->cards, dateProvider->now())};
}

std::optional<StudySession> BuildStudySessionUseCase::sessionForWholeCards(const QUuid &deckId,
                                                                           const QList<QUuid> &cardIds) const
{
    const std::optional<Deck> deck = deckRepository->fetchDeck(deckId);
    if (!deck)
        return std::nullopt;
    // Stores indices rather than cards, so a card is copied only when a requested id selects it.
    QHash<QUuid, qsizetype> byID;
    byID.reserve(deck->cards.size());
    for (qsizetype i = 0; i < deck->cards.size(); ++i)
        if (!byID.contains(deck->cards[i].id))
            byID.insert(deck->cards[i].id, i);
    QList<Flashcard> chosen;
    for (const QUuid &id : cardIds) {
        const auto found = byID.constFind(id);
        if (found != byID.cend())
            chosen.append(deck->cards[found.value()]);
    }
    // When no id matches, the result is a session without cards, unlike sessionForPlanItems, which
    // returns none.
    return StudySession{deck->id, deck->title, std::move(chosen)};
}

} // namespace tavrel
