/*
 * Defines the library's enums together with the functions that list, name and classify them.
 * Generic code walks an enum through its allCases specialisation and obtains the text of a value
 * from the rawValue overload. The enums also relate to one another: a card status leads to a
 * review filter, and a card type leads to a study filter through bucketFor. Apart from matches(),
 * which needs a review state and an instant, the functions depend on their arguments' enum values
 * alone.
 */
#pragma once

// The closed vocabularies of the library. Raw texts are stored, synced and
// exchanged, so they never change; titles and symbol names are what screens show.

#include "Foundation/TextEnum.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace tavrel {

// A forward declaration is enough because matches() takes the state by reference; code that reads
// its members must include Library/ReviewState.h.
struct ReviewState;

enum class CardType { basic, basicReverse, typedAnswer, cloze, multipleChoice, imageBased };
// Finer than MasteryLevel: failed and inProcess stand where that enum has the single level
// learning.
enum class CardStatus { new_, failed, inProcess, mastered };
enum class DeckAccent { blue, aqua, green, yellow, orange, red, purple, pink };
enum class MasteryLevel { new_, learning, mastered };
// The CardStatus values plus due, which cuts across the others because it depends on the time.
enum class ReviewFilter { due, new_, failed, inProcess, mastered };
enum class ReviewRating { again, hard, good, easy };
// Fewer values than CardType; bucketFor decides where the remaining card types go.
enum class StudyCardTypeFilter { basic, typedAnswer, multipleChoice, cloze };

// The specialisations below are kept by hand. An enumerator missing from its list still compiles,
// but code that walks allCases will not see it. The lists follow the declaration order of their
// enums.
template <>
inline std::span<const CardType> allCases<CardType>()
{
    // Must stay static: the returned span only points at the array, so an array local to the call
    // would be gone by the time the caller reads it. The same holds for the specialisations that
    // follow.
    static constexpr std::array values{CardType::basic,          CardType::basicReverse,
                                       CardType::typedAnswer,    CardType::cloze,
                                       CardType::multipleChoice, CardType::imageBased};
    return values;
}
template <>
inline std::span<const CardStatus> allCases<CardStatus>()
{
    static constexpr std::array values{CardStatus::new_, CardStatus::failed, CardStatus::inProcess,
                                       CardStatus::mastered};
    return values;
}
template <>
inline std::span<const DeckAccent> allCases<DeckAccent>()
{
    static constexpr std::array values{DeckAccent::blue,   DeckAccent::aqua, DeckAccent::green,
                                       DeckAccent::yellow, DeckAccent::orange, DeckAccent::red,
                                       DeckAccent::purple, DeckAccent::pink};
    return values;
}
template <>
inline std::span<const MasteryLevel> allCases<MasteryLevel>()
{
    static constexpr std::array values{MasteryLevel::new_, MasteryLevel::learning, MasteryLevel::mastered};
    return values;
}
template <>
inline std::span<const ReviewFilter> allCases<ReviewFilter>()
{
    static constexpr std::array values{ReviewFilter::due, ReviewFilter::new_, ReviewFilter::failed,
                                       ReviewFilter::inProcess, ReviewFilter::mastered};
    return values;
}
template <>
inline std::span<const ReviewRating> allCases<ReviewRating>()
{
    static constexpr std::array values{ReviewRating::again, ReviewRating::hard, ReviewRating::good,
                                       ReviewRating::easy};
    return values;
}
template <>
inline std::span<const StudyCardTypeFilter> allCases<StudyCardTypeFilter>()
{
    static constexpr std::array values{StudyCardTypeFilter::basic, StudyCardTypeFilter::typedAnswer,
                                       StudyCardTypeFilter::multipleChoice, StudyCardTypeFilter::cloze};
    return values;
}

[[nodiscard]] QString rawValue(CardType value);
[[nodiscard]] QString rawValue(CardStatus value);
[[nodiscard]] QString rawValue(DeckAccent value); // aqua is "teal", orange is "warm"
[[nodiscard]] QString rawValue(MasteryLevel value);
[[nodiscard]] QString rawValue(ReviewFilter value);
[[nodiscard]] QString rawValue(ReviewRating value);
[[nodiscard]] QString rawValue(StudyCardTypeFilter value);

// CardType
[[nodiscard]] QString title(CardType value);
[[nodiscard]] QString systemImage(CardType value);
// The types offered when a card is written: every type but imageBased.
[[nodiscard]] constexpr std::array<CardType, 5> releaseAuthoringTypes()
{
    // The array size is part of the return type, so adding a type means raising the 5 as well.
    // With fewer than five entries the rest would be value-initialised, which yields
    // CardType::basic a second time.
    return {CardType::basic, CardType::basicReverse, CardType::typedAnswer, CardType::cloze,
            CardType::multipleChoice};
}

// CardStatus
[[nodiscard]] ReviewFilter reviewFilter(CardStatus value);

// MasteryLevel
[[nodiscard]] QString title(MasteryLevel value);
[[nodiscard]] QString systemImage(MasteryLevel value);

// ReviewFilter
[[nodiscard]] QString title(ReviewFilter value);
[[nodiscard]] QString systemImage(ReviewFilter value);
// Whether the filter admits the review state at the instant; the filters overlap.
[[nodiscard]] bool matches(ReviewFilter filter, const ReviewState &reviewState, const QDateTime &asOf);

// ReviewRating
[[nodiscard]] QString title(ReviewRating value);
// A fixed hint per rating, not computed from any scheduler.
[[nodiscard]] QString intervalHint(ReviewRating value);

// StudyCardTypeFilter
[[nodiscard]] QString title(StudyCardTypeFilter value);
[[nodiscard]] bool isScorable(StudyCardTypeFilter value);
// The question kind a card type belongs to.
[[nodiscard]] StudyCardTypeFilter bucketFor(CardType type);
[[nodiscard]] inline bool includes(StudyCardTypeFilter filter, CardType type)
{
    // Each type has one bucket, so exactly one filter admits it: includes(basic, imageBased) is
    // true and includes(cloze, imageBased) is false.
    return bucketFor(type) == filter;
}

} // namespace tavrel
