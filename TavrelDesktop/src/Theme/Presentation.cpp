/*
 * Decides which colour, icon name or title stands for each value of the study and calendar enums.
 * Most colours are returned as the name of a palette token and some as a literal light and dark
 * pair; neither is turned into a real colour until resolve is called with the appearance. The same
 * result can thus be kept while the appearance changes and be resolved again. Activity levels are
 * plain texts instead of an enum, so their functions also have to answer for texts they do not
 * know.
 */
#include "Presentation.h"

#include "ColorTokens.h"

#include <array>

namespace tavrel {

namespace {

// The name is not checked here. A misspelt one compiles and shows up only on resolving, as an
// invalid colour.
PresentedColor presentedToken(const char *name)
{
    return PresentedColor{QString::fromLatin1(name), {}};
}

PresentedColor presentedPair(const char *light, const char *dark)
{
    return PresentedColor{{}, ColorPair{QString::fromLatin1(light), QString::fromLatin1(dark)}};
}

// Like presentedPair but without the token slot, for gradient stops, which are bare pairs.
ColorPair presentationPair(const char *light, const char *dark)
{
    return ColorPair{QString::fromLatin1(light), QString::fromLatin1(dark)};
}

} // namespace

QColor PresentedColor::resolve(bool dark) const
{
    // The token wins whenever it is set; the pair counts only when the name is empty.
    return token.isEmpty() ? colors.resolve(dark) : resolveColorToken(token, dark);
}

// Each pair is one stop with its light and dark text, not the two ends of the gradient. Blue in
// the dark appearance runs from "#2887B5" to "#1977A4". Yellow, red and pink repeat their texts
// and so ignore the appearance.
PresentedGradient deckAccentGradient(DeckAccent accent)
{
    switch (accent) {
    case DeckAccent::blue:
        return {presentationPair("#1E97FF", "#2887B5"), presentationPair("#0389F6", "#1977A4")};
    case DeckAccent::aqua:
        return {presentationPair("#18C3B6", "#2293A1"), presentationPair("#0EA79D", "#0085A0")};
    case DeckAccent::green:
        return {presentationPair("#42C864", "#208050"), presentationPair("#2EA94E", "#1F8237")};
    case DeckAccent::yellow:
        return {presentationPair("#FFD23F", "#FFD23F"), presentationPair("#F5B900", "#F5B900")};
    case DeckAccent::orange:
        return {presentationPair("#E87920", "#D68011"), presentationPair("#CF5E0C", "#EB583B")};
    case DeckAccent::red:
        return {presentationPair("#E95B5B", "#E95B5B"), presentationPair("#CF4747", "#CF4747")};
    case DeckAccent::purple:
        return {presentationPair("#A96EEF", "#A14CBB"), presentationPair("#9253D9", "#A946BA")};
    case DeckAccent::pink:
        return {presentationPair("#EA679C", "#EA679C"), presentationPair("#D75186", "#D75186")};
    }
    // Reached only by a value that matches no case. With no default label, compilers can warn
    // about an enumerator that was left out.
    return {};
}

PresentedColor deckAccentColor(DeckAccent accent)
{
    switch (accent) {
    case DeckAccent::blue:
        return presentedPair("#0389F6", "#A7D8F7");
    case DeckAccent::aqua:
        return presentedPair("#1E97FF", "#70BFEC");
    case DeckAccent::green:
        return presentedPair("#35C95A", "#42BC67");
    case DeckAccent::yellow:
        return presentedPair("#A05407", "#FFA032");
    case DeckAccent::orange:
        return presentedPair("#F8C92E", "#FFA032");
    case DeckAccent::red:
        return presentedPair("#BA432C", "#E29181");
    case DeckAccent::purple:
        return presentedPair("#B47AF3", "#C794D6");
    case DeckAccent::pink:
        return presentedPair("#B94B7A", "#C9A3B6");
    }
    return {};
}

// One foreground serves every accent; the unnamed parameter keeps the call in line with the other
// accent functions.
PresentedColor deckAccentForeground(DeckAccent)
{
    return presentedToken("Foreground.onTint");
}

// New cards use the muted text colour here, while reviewFilterTint gives its new_ filter the
// "LearningState.unseen" token.
PresentedColor masteryLevelColor(MasteryLevel level)
{
    switch (level) {
    case MasteryLevel::new_:
        return presentedToken("textTertiary");
    case MasteryLevel::learning:
        return presentedToken("LearningState.learning");
    case MasteryLevel::mastered:
        return presentedToken("LearningState.mastered");
    }
    return {};
}

PresentedColor reviewRatingTint(ReviewRating rating)
{
    switch (rating) {
    case ReviewRating::again:
        return presentedToken("ReviewRating.again");
    case ReviewRating::hard:
        return presentedToken("ReviewRating.hard");
    case ReviewRating::good:
        return presentedToken("ReviewRating.good");
    case ReviewRating::easy:
        return presentedToken("ReviewRating.easy");
    }
    return {};
}

// Uses the "Button" tokens, separate from those of reviewRatingTint, so the two can be tuned
// independently.
PresentedColor reviewRatingTextTint(ReviewRating rating)
{
    switch (rating) {
    case ReviewRating::again:
        return presentedToken("ReviewRating.againButton");
    case ReviewRating::hard:
        return presentedToken("ReviewRating.hardButton");
    case ReviewRating::good:
        return presentedToken("ReviewRating.goodButton");
    case ReviewRating::easy:
        return presentedToken("ReviewRating.easyButton");
    }
    return {};
}

PresentedColor reviewRatingButtonForeground(ReviewRating)
{
    return presentedToken("white");
}

PresentedColor reviewFilterTint(ReviewFilter filter)
{
    switch (filter) {
    case ReviewFilter::due:
        return presentedToken("LearningState.learning");
    case ReviewFilter::new_:
        return presentedToken("LearningState.unseen");
    case ReviewFilter::failed:
        return presentedToken("LearningState.failed");
    case ReviewFilter::inProcess:
        return presentedToken("LearningState.inProgress");
    case ReviewFilter::mastered:
        return presentedToken("LearningState.mastered");
    }
    return {};
}

// Goes through the filter the status belongs to, so a card and its filter cannot differ in colour.
PresentedColor cardStatusTint(CardStatus status)
{
    return reviewFilterTint(reviewFilter(status));
}

// The names returned here are rows of the icon table; a name absent from it would draw the
// fallback glyph.
QString reviewModeSymbolName(DeckStudySettings::ReviewMode mode)
{
    switch (mode) {
    case DeckStudySettings::ReviewMode::spacedRepetition:
        return QStringLiteral("brain.head.profile");
    case DeckStudySettings::ReviewMode::cram:
        return QStringLiteral("bolt.fill");
    case DeckStudySettings::ReviewMode::preview:
        return QStringLiteral("eye.fill");
    }
    return {};
}

PresentedColor deckThemeTint(DeckStudySettings::DeckTheme theme)
{
    switch (theme) {
    case DeckStudySettings::DeckTheme::system:
        return presentedToken("Interaction.accent");
    case DeckStudySettings::DeckTheme::ocean:
        return presentedToken("Interaction.accentStrong");
    case DeckStudySettings::DeckTheme::sunset:
        return presentedToken("LearningState.learning");
    case DeckStudySettings::DeckTheme::forest:
        return presentedToken("LearningState.mastered");
    case DeckStudySettings::DeckTheme::graphite:
        return presentedToken("textSecondary");
    }
    return {};
}

// Pink is the one literal pair here. Its dark text equals that of the pink deck accent, its light
// text does not.
PresentedColor calendarColorTokenColor(CalendarColorToken token)
{
    switch (token) {
    case CalendarColorToken::blue:
        return presentedToken("Interaction.accent");
    case CalendarColorToken::green:
        return presentedToken("LearningState.mastered");
    case CalendarColorToken::orange:
        return presentedToken("LearningState.learning");
    case CalendarColorToken::red:
        return presentedToken("LearningState.failed");
    case CalendarColorToken::purple:
        return presentedToken("LearningState.inProgress");
    case CalendarColorToken::pink:
        return presentedPair("#D85A91", "#C9A3B6");
    case CalendarColorToken::teal:
        return presentedToken("Interaction.accentStrong");
    case CalendarColorToken::gray:
        return presentedToken("textSecondary");
    }
    return {};
}

QString calendarColorTokenTitle(CalendarColorToken token)
{
    const QString name = rawValue(token);
    // first(1) and sliced(1) need at least one character, hence the test for an empty name. "blue"
    // becomes "Blue".
    return name.isEmpty() ? name : name.first(1).toUpper() + name.sliced(1);
}

QString personalEventTypeSymbolName(PersonalCalendarEventType type)
{
    switch (type) {
    case PersonalCalendarEventType::general:
        return QStringLiteral("bookmark.fill");
    case PersonalCalendarEventType::deadline:
        return QStringLiteral("exclamationmark.circle.fill");
    case PersonalCalendarEventType::milestone:
        return QStringLiteral("flag.fill");
    }
    return {};
}

QString personalEventTypeTitle(PersonalCalendarEventType type)
{
    switch (type) {
    case PersonalCalendarEventType::general:
        return QStringLiteral("Mark");
    case PersonalCalendarEventType::deadline:
        return QStringLiteral("Deadline");
    case PersonalCalendarEventType::milestone:
        return QStringLiteral("Milestone");
    }
    return {};
}

std::span<const QStringView> calendarActivityLevels()
{
    // Static, because the returned span only points at the array and would dangle if it were a
    // local copy.
    static constexpr std::array<QStringView, 4> levels{u"none", u"low", u"medium", u"high"};
    return levels;
}

// Matches the text exactly; "none" and any unknown level share the transparent result at the end.
PresentedColor calendarActivityLevelFill(QStringView level)
{
    if (level == u"low")
        return presentedToken("Azure.shade100");
    if (level == u"medium")
        return presentedToken("Azure.shade300");
    if (level == u"high")
        return presentedPair("#0A76C6", "#3E8EBA");
    // Clear: a fully transparent colour draws nothing.
    return presentedPair("#00000000", "#00000000");
}

// Unknown levels get the title of "none", in step with their transparent fill.
QString calendarActivityLevelTitle(QStringView level)
{
    if (level == u"low")
        return QStringLiteral("A few cards");
    if (level == u"medium")
        return QStringLiteral("A solid session");
    if (level == u"high")
        return QStringLiteral("A heavy day");
    return QStringLiteral("No studying");
}

bool calendarActivityLevelIsHigh(QStringView level)
{
    return level == u"high";
}

} // namespace tavrel
