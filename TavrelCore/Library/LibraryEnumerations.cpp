/*
 * Turns library enumerators into stored texts, screen titles and symbol names, and decides how
 * review states and card types fall under filters. The text functions are stateless lookups
 * written as switches without a default, so a compiler that checks enum switches can point out an
 * enumerator left without a case. The return after such a switch is reached only by a value
 * outside the enumerators. Matching a card to a review filter reads its review state, with the due
 * test handed to isDueCard. Study filters rest on bucketFor, which folds the card types into a
 * smaller set of question kinds.
 */
#include "Library/LibraryEnumerations.h"

#include "Library/LibraryEntities.h"
#include "Library/ReviewState.h"

namespace tavrel {

// imageBased has a raw text although releaseAuthoringTypes leaves it out, so a card of that type
// can still be written out.
QString rawValue(CardType value)
{
    switch (value) {
    case CardType::basic: return QStringLiteral("basic");
    case CardType::basicReverse: return QStringLiteral("basicReverse");
    case CardType::typedAnswer: return QStringLiteral("typedAnswer");
    case CardType::cloze: return QStringLiteral("cloze");
    case CardType::multipleChoice: return QStringLiteral("multipleChoice");
    case CardType::imageBased: return QStringLiteral("imageBased");
    }
    return {};
}

// The enumerator is new_ because new is a C++ keyword; the text drops the underscore.
QString rawValue(CardStatus value)
{
    switch (value) {
    case CardStatus::new_: return QStringLiteral("new");
    case CardStatus::failed: return QStringLiteral("failed");
    case CardStatus::inProcess: return QStringLiteral("inProcess");
    case CardStatus::mastered: return QStringLiteral("mastered");
    }
    return {};
}

// For aqua and orange the text differs from the enumerator name, so a text read back has to be
// compared with these results and not with the names: "aqua" is the raw value of no accent.
QString rawValue(DeckAccent value)
{
    switch (value) {
    case DeckAccent::blue: return QStringLiteral("blue");
    case DeckAccent::aqua: return QStringLiteral("teal");
    case DeckAccent::green: return QStringLiteral("green");
    case DeckAccent::yellow: return QStringLiteral("yellow");
    case DeckAccent::orange: return QStringLiteral("warm");
    case DeckAccent::red: return QStringLiteral("red");
    case DeckAccent::purple: return QStringLiteral("purple");
    case DeckAccent::pink: return QStringLiteral("pink");
    }
    return {};
}

QString rawValue(MasteryLevel value)
{
    switch (value) {
    case MasteryLevel::new_: return QStringLiteral("new");
    case MasteryLevel::learning: return QStringLiteral("learning");
    case MasteryLevel::mastered: return QStringLiteral("mastered");
    }
    return {};
}

// Four of these texts equal those of CardStatus; only "due" has no counterpart there.
QString rawValue(ReviewFilter value)
{
    switch (value) {
    case ReviewFilter::due: return QStringLiteral("due");
    case ReviewFilter::new_: return QStringLiteral("new");
    case ReviewFilter::failed: return QStringLiteral("failed");
    case ReviewFilter::inProcess: return QStringLiteral("inProcess");
    case ReviewFilter::mastered: return QStringLiteral("mastered");
    }
    return {};
}

QString rawValue(ReviewRating value)
{
    switch (value) {
    case ReviewRating::again: return QStringLiteral("again");
    case ReviewRating::hard: return QStringLiteral("hard");
    case ReviewRating::good: return QStringLiteral("good");
    case ReviewRating::easy: return QStringLiteral("easy");
    }
    return {};
}

// The texts match those of the CardType enumerators with the same names, so "cloze" alone does not
// tell which of the two enums it came from; the reader has to know that from the context.
QString rawValue(StudyCardTypeFilter value)
{
    switch (value) {
    case StudyCardTypeFilter::basic: return QStringLiteral("basic");
    case StudyCardTypeFilter::typedAnswer: return QStringLiteral("typedAnswer");
    case StudyCardTypeFilter::multipleChoice: return QStringLiteral("multipleChoice");
    case StudyCardTypeFilter::cloze: return QStringLiteral("cloze");
    }
    return {};
}

QString title(CardType value)
{
    switch (value) {
    case CardType::basic: return QStringLiteral("Basic");
    case CardType::basicReverse: return QStringLiteral("Basic + Reverse");
    case CardType::typedAnswer: return QStringLiteral("Typed Answer");
    case CardType::cloze: return QStringLiteral("Cloze");
    case CardType::multipleChoice: return QStringLiteral("Multiple choice");
    case CardType::imageBased: return QStringLiteral("Image");
    }
    return {};
}

QString systemImage(CardType value)
{
    switch (value) {
    case CardType::basic: return QStringLiteral("rectangle.on.rectangle");
    case CardType::basicReverse: return QStringLiteral("arrow.left.arrow.right");
    case CardType::typedAnswer: return QStringLiteral("keyboard");
    case CardType::cloze: return QStringLiteral("ellipsis.rectangle");
    case CardType::multipleChoice: return QStringLiteral("checklist");
    case CardType::imageBased: return QStringLiteral("photo");
    }
    return {};
}

// Maps a status to the filter of the same name. No status leads to ReviewFilter::due, because
// being due depends on an instant and a status carries none.
ReviewFilter reviewFilter(CardStatus value)
{
    switch (value) {
    case CardStatus::new_: return ReviewFilter::new_;
    case CardStatus::failed: return ReviewFilter::failed;
    case CardStatus::inProcess: return ReviewFilter::inProcess;
    case CardStatus::mastered: return ReviewFilter::mastered;
    }
    // There is no empty filter to return as the text functions do, so a value outside the
    // enumerators lands on new_.
    return ReviewFilter::new_;
}

QString title(MasteryLevel value)
{
    switch (value) {
    case MasteryLevel::new_: return QStringLiteral("New");
    case MasteryLevel::learning: return QStringLiteral("Learning");
    case MasteryLevel::mastered: return QStringLiteral("Mastered");
    }
    return {};
}

QString systemImage(MasteryLevel value)
{
    switch (value) {
    case MasteryLevel::new_: return QStringLiteral("sparkles");
    case MasteryLevel::learning: return QStringLiteral("arrow.triangle.2.circlepath");
    case MasteryLevel::mastered: return QStringLiteral("checkmark.seal.fill");
    }
    return {};
}

QString title(ReviewFilter value)
{
    switch (value) {
    case ReviewFilter::due: return QStringLiteral("Due");
    case ReviewFilter::new_: return QStringLiteral("New");
    case ReviewFilter::failed: return QStringLiteral("Failed");
    case ReviewFilter::inProcess: return QStringLiteral("In Process");
    case ReviewFilter::mastered: return QStringLiteral("Mastered");
    }
    return {};
}

// The symbols for new_, inProcess and mastered are the same as those systemImage gives the
// MasteryLevel values new_, learning and mastered. A change to one function needs the same change
// in the other if the two are to keep matching.
QString systemImage(ReviewFilter value)
{
    switch (value) {
    case ReviewFilter::due: return QStringLiteral("clock.fill");
    case ReviewFilter::new_: return QStringLiteral("sparkles");
    case ReviewFilter::failed: return QStringLiteral("xmark.circle.fill");
    case ReviewFilter::inProcess: return QStringLiteral("arrow.triangle.2.circlepath");
    case ReviewFilter::mastered: return QStringLiteral("checkmark.seal.fill");
    }
    return {};
}

// Only the due case looks at asOf; the other filters give the same answer at any instant. A card
// can therefore pass due together with another filter, so counts taken per filter must not be
// added up as if they were separate groups.
bool matches(ReviewFilter filter, const ReviewState &reviewState, const QDateTime &asOf)
{
    switch (filter) {
    case ReviewFilter::due:
        return isDueCard(reviewState, asOf);
    case ReviewFilter::new_:
        // New means never reviewed: the test is the absence of a last review time, not the mastery
        // level.
        return !reviewState.lastReviewedAt;
    case ReviewFilter::failed:
        // Failed and inProcess split the learning level by lapses: a learning card with 2 lapses
        // is failed, one with 0 is in process. A mastered card with 2 lapses is in neither, since
        // the level is tested first.
        return reviewState.mastery() == MasteryLevel::learning && reviewState.lapses > 0;
    case ReviewFilter::inProcess:
        return reviewState.mastery() == MasteryLevel::learning && reviewState.lapses == 0;
    case ReviewFilter::mastered:
        return reviewState.mastery() == MasteryLevel::mastered;
    }
    // Reached only by a value outside the enumerators, which then admits no card.
    return false;
}

QString title(ReviewRating value)
{
    switch (value) {
    case ReviewRating::again: return QStringLiteral("Again");
    case ReviewRating::hard: return QStringLiteral("Hard");
    case ReviewRating::good: return QStringLiteral("Good");
    case ReviewRating::easy: return QStringLiteral("Easy");
    }
    return {};
}

QString intervalHint(ReviewRating value)
{
    switch (value) {
    case ReviewRating::again: return QStringLiteral("<1m");
    case ReviewRating::hard: return QStringLiteral("6m");
    case ReviewRating::good: return QStringLiteral("1d");
    case ReviewRating::easy: return QStringLiteral("4d");
    }
    return {};
}

QString title(StudyCardTypeFilter value)
{
    switch (value) {
    case StudyCardTypeFilter::basic: return QStringLiteral("Basic");
    case StudyCardTypeFilter::typedAnswer: return QStringLiteral("Typed Answer");
    case StudyCardTypeFilter::multipleChoice: return QStringLiteral("Multiple Choice");
    case StudyCardTypeFilter::cloze: return QStringLiteral("Cloze");
    }
    return {};
}

bool isScorable(StudyCardTypeFilter value)
{
    // Written as an exclusion, so a kind added to the enum counts as scorable until it is named
    // here. Combined with bucketFor, cards of type basicReverse and imageBased are not scorable
    // either, because they share the basic bucket.
    return value != StudyCardTypeFilter::basic;
}

// Gives each card type exactly one bucket, which is what lets includes() compare for equality. A
// card type added to the enum needs a case here, or it falls through to basic and is treated as
// not scorable.
StudyCardTypeFilter bucketFor(CardType type)
{
    switch (type) {
    case CardType::basic:
    case CardType::basicReverse:
    // These three types have no study filter of their own: choosing basic also brings in
    // basicReverse and imageBased cards.
    case CardType::imageBased: return StudyCardTypeFilter::basic;
    case CardType::typedAnswer: return StudyCardTypeFilter::typedAnswer;
    case CardType::cloze: return StudyCardTypeFilter::cloze;
    case CardType::multipleChoice: return StudyCardTypeFilter::multipleChoice;
    }
    return StudyCardTypeFilter::basic;
}

} // namespace tavrel
