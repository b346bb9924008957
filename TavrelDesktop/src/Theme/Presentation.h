#pragma once

// The look of the domain's display enumerations: the colour, gradient, symbol or title each case
// is drawn with. A colour is either a shared token of the palette (by name) or a pair built here.

#include "HexColor.h"

#include "Calendar/CalendarRecords.h"
#include "Library/LibraryEnumerations.h"
#include "Study/DeckStudySettings.h"

#include <QString>
#include <QStringView>

#include <span>

namespace tavrel {

struct PresentedColor {
    QString token;    // a palette token, when the colour is one
    ColorPair colors; // otherwise the pair it is built from

    [[nodiscard]] QColor resolve(bool dark) const;
    friend bool operator==(const PresentedColor &, const PresentedColor &) = default;
};

// A two-stop gradient from the top-leading to the bottom-trailing corner.
struct PresentedGradient {
    ColorPair start;
    ColorPair end;
    friend bool operator==(const PresentedGradient &, const PresentedGradient &) = default;
};

// DeckAccent: the tile fill, the single accent colour, and the symbol colour on the fill.
[[nodiscard]] PresentedGradient deckAccentGradient(DeckAccent accent);
[[nodiscard]] PresentedColor deckAccentColor(DeckAccent accent);
[[nodiscard]] PresentedColor deckAccentForeground(DeckAccent accent);

[[nodiscard]] PresentedColor masteryLevelColor(MasteryLevel level);

// ReviewRating: a count's or label's tint, its rating button's fill and that button's label.
[[nodiscard]] PresentedColor reviewRatingTint(ReviewRating rating);
[[nodiscard]] PresentedColor reviewRatingTextTint(ReviewRating rating);
[[nodiscard]] PresentedColor reviewRatingButtonForeground(ReviewRating rating);

[[nodiscard]] PresentedColor reviewFilterTint(ReviewFilter filter);
// A card status takes the tint of the review filter of the same name.
[[nodiscard]] PresentedColor cardStatusTint(CardStatus status);

[[nodiscard]] QString reviewModeSymbolName(DeckStudySettings::ReviewMode mode);
[[nodiscard]] PresentedColor deckThemeTint(DeckStudySettings::DeckTheme theme);

[[nodiscard]] PresentedColor calendarColorTokenColor(CalendarColorToken token);
// The case name with its first letter in upper case: "Gray", "Teal".
[[nodiscard]] QString calendarColorTokenTitle(CalendarColorToken token);

[[nodiscard]] QString personalEventTypeSymbolName(PersonalCalendarEventType type);
[[nodiscard]] QString personalEventTypeTitle(PersonalCalendarEventType type);

// The study heat of a calendar day, by its case name ("none", "low", "medium", "high"): its fill
// ("none" is clear: nothing is drawn), title and whether it counts as a heavy day.
[[nodiscard]] std::span<const QStringView> calendarActivityLevels();
[[nodiscard]] PresentedColor calendarActivityLevelFill(QStringView level);
[[nodiscard]] QString calendarActivityLevelTitle(QStringView level);
[[nodiscard]] bool calendarActivityLevelIsHigh(QStringView level);

} // namespace tavrel
