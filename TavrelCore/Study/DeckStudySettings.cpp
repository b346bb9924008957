/*
 * Supplies the raw texts, titles, hashes and JSON forms of the deck study settings and local
 * preferences, with the rules that tidy their values. Normalising returns a changed copy and
 * leaves the original alone; the in-memory settings store does it on each save.
 */
#include "Study/DeckStudySettings.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/LibraryText.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

using ReviewMode = DeckStudySettings::ReviewMode;
using FontSize = DeckStudySettings::FontSize;
using CardOrientation = DeckStudySettings::CardOrientation;
using DeckTheme = DeckStudySettings::DeckTheme;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a mode is added. A new mode also needs a title and an entry in the header's allCases list.
// The empty text is reached only by a value outside the enumerators.
QString rawValue(ReviewMode mode)
{
    switch (mode) {
    case ReviewMode::spacedRepetition: return QStringLiteral("spacedRepetition");
    case ReviewMode::cram: return QStringLiteral("cram");
    case ReviewMode::preview: return QStringLiteral("preview");
    }
    return {};
}

QString title(ReviewMode mode)
{
    switch (mode) {
    case ReviewMode::spacedRepetition: return QStringLiteral("Spaced Repetition");
    case ReviewMode::cram: return QStringLiteral("Cram");
    case ReviewMode::preview: return QStringLiteral("Preview");
    }
    return {};
}

QString rawValue(FontSize size)
{
    switch (size) {
    case FontSize::small: return QStringLiteral("small");
    case FontSize::medium: return QStringLiteral("medium");
    case FontSize::large: return QStringLiteral("large");
    }
    return {};
}

QString title(FontSize size)
{
    switch (size) {
    case FontSize::small: return QStringLiteral("Small");
    case FontSize::medium: return QStringLiteral("Medium");
    case FontSize::large: return QStringLiteral("Large");
    }
    return {};
}

// As a multiplier on a size of 20 this gives 18, 20 or 23. The fallback is 1.0 because an empty or
// zero scale would make text vanish.
double textScale(FontSize size)
{
    switch (size) {
    case FontSize::small: return 0.9;
    case FontSize::medium: return 1.0;
    case FontSize::large: return 1.15;
    }
    return 1.0;
}

// Any value but questionFirst gives "answerFirst", so a third orientation would share that text
// without a switch warning.
QString rawValue(CardOrientation orientation)
{
    return orientation == CardOrientation::questionFirst ? QStringLiteral("questionFirst")
                                                         : QStringLiteral("answerFirst");
}

QString title(CardOrientation orientation)
{
    return orientation == CardOrientation::questionFirst ? QStringLiteral("Question First")
                                                         : QStringLiteral("Answer First");
}

QString rawValue(DeckTheme theme)
{
    switch (theme) {
    case DeckTheme::system: return QStringLiteral("system");
    case DeckTheme::ocean: return QStringLiteral("ocean");
    case DeckTheme::sunset: return QStringLiteral("sunset");
    case DeckTheme::forest: return QStringLiteral("forest");
    case DeckTheme::graphite: return QStringLiteral("graphite");
    }
    return {};
}

QString title(DeckTheme theme)
{
    switch (theme) {
    case DeckTheme::system: return QStringLiteral("System");
    case DeckTheme::ocean: return QStringLiteral("Ocean");
    case DeckTheme::sunset: return QStringLiteral("Sunset");
    case DeckTheme::forest: return QStringLiteral("Forest");
    case DeckTheme::graphite: return QStringLiteral("Graphite");
    }
    return {};
}

DeckStudySettings DeckStudySettings::normalized() const
{
    DeckStudySettings copy = *this;
    // For example, 3 becomes 5, 250 becomes 100 and 20 stays.
    copy.cardsPerSession = cardsPerSessionRange.clamped(cardsPerSession);
    // Only an exact match survives: 10 stays, while 12 and -3 become 0.
    if (std::find(autoFlipOptions.begin(), autoFlipOptions.end(), autoFlipSeconds) == autoFlipOptions.end())
        copy.autoFlipSeconds = 0;
    return copy;
}

// Labels the value as it stands without normalising, so 12 reads "12s" although normalized() would
// turn it off.
QString DeckStudySettings::autoFlipLabel() const
{
    if (autoFlipSeconds <= 0)
        return QStringLiteral("Off");
    return QStringLiteral("%1s").arg(autoFlipSeconds);
}

// Covers the same eight fields as the defaulted equality. A new field joins the equality by itself
// but must be added here by hand; forgetting it only causes more collisions.
std::size_t qHash(const DeckStudySettings &settings, std::size_t seed) noexcept
{
    return qHashMulti(seed, settings.cardsPerSession, static_cast<int>(settings.reviewMode),
                      static_cast<int>(settings.fontSize), settings.autoFlipSeconds,
                      static_cast<int>(settings.orientation), settings.shuffleCards, settings.showAnswerPreview,
                      static_cast<int>(settings.theme));
}

// The name is hashed as given, spaces included, in line with the equality.
std::size_t qHash(const LocalPreferences &preferences, std::size_t seed) noexcept
{
    return qHashMulti(seed, preferences.hasCompletedOnboarding, preferences.displayName);
}

TAVREL_CODED_RECORD_JSON(DeckStudySettings, "")

LocalPreferences LocalPreferences::normalized() const
{
    // The values follow the order in which the fields are declared.
    return LocalPreferences{hasCompletedOnboarding, trimmedLibraryText(displayName)};
}

// Trims for itself, so callers need not normalise first. A name of spaces alone gives none here,
// where normalized() gives an empty string.
std::optional<QString> LocalPreferences::resolvedDisplayName() const
{
    QString trimmed = trimmedLibraryText(displayName);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

TAVREL_CODED_RECORD_JSON(LocalPreferences, "")

} // namespace tavrel
