/*
 * Holds the design values QML binds to, in property maps that live as long as the theme. The
 * constructor creates the maps, fills the fixed ones (spacing, radii, fonts, titles, symbols) and
 * then resolves the colours. The stored preference and the system scheme together give one flag,
 * dark; when it flips, updateDark refills the colour maps in place and then announces the change.
 * The map objects themselves are not replaced, since their properties are declared constant.
 */
#include "Theme.h"

#include "AppearancePreference.h"
#include "BundledFonts.h"
#include "ColorTokens.h"
#include "DesktopColorScheme.h"
#include "IconMap.h"
#include "Presentation.h"
#include "ShadowImageProvider.h"

#include "Foundation/SentenceText.h"
#include "Stores/UserDefaults.h"

#include <QFont>
#include <QQmlEngine>
#include <QSettings>

namespace tavrel {

namespace {

// Both stops are resolved for the same appearance, so the map holds plain colours and has to be
// built again when the appearance changes.
QVariantMap themeGradientValue(const ColorPair &start, const ColorPair &end, bool dark)
{
    return {{QStringLiteral("start"), start.resolve(dark)}, {QStringLiteral("end"), end.resolve(dark)}};
}

// The type ramp: the platform's text style sizes in points, in the rounded face.
struct ThemeTextStyle {
    const char *name;
    double size;
    QFont::Weight weight;
};
constexpr ThemeTextStyle themeTextStyles[] = {
    {"largeTitle", 26, QFont::Bold}, {"title", 22, QFont::Bold},      {"title2", 17, QFont::DemiBold},
    {"headline", 13, QFont::DemiBold}, {"body", 13, QFont::Normal},  {"callout", 12, QFont::Medium},
    {"subheadline", 11, QFont::Normal}, {"caption", 10, QFont::Medium}, {"metric", 22, QFont::Bold},
};

} // namespace

Theme *Theme::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // An engine that already has a provider under this id keeps it; otherwise the engine takes
    // ownership of the new one.
    if (qmlEngine && !qmlEngine->imageProvider(ShadowImageProvider::providerId()))
        qmlEngine->addImageProvider(ShadowImageProvider::providerId(), new ShadowImageProvider);
    return new Theme(UserDefaults::openForApplication(), new DesktopColorScheme);
}

// Passing this to the base class makes the properties and invokable methods declared here visible
// to QML next to the inserted keys. The parameter `defaults` hides the member and is empty after
// the move, so the body must write this->defaults.
Theme::Theme(std::shared_ptr<QSettings> defaults, SystemColorScheme *systemScheme, QObject *parent)
    : QQmlPropertyMap(this, parent), defaults(std::move(defaults)), systemScheme(systemScheme)
{
    Q_ASSERT(this->defaults && systemScheme);
    // Takes ownership: the scheme is deleted with the theme.
    systemScheme->setParent(this);
    connect(systemScheme, &SystemColorScheme::prefersDarkChanged, this, &Theme::updateDark);

    const auto makeMap = [this] { return new QQmlPropertyMap(this); };
    // A map added to the header must be listed here as well, or its pointer stays null and the
    // first insert through it fails. This has to come before any of the fills below.
    for (QQmlPropertyMap **map : {&palettes.brand, &palettes.neutral, &palettes.azure, &palettes.foreground,
                                  &palettes.interaction, &palettes.learningState, &palettes.motivation,
                                  &palettes.reviewRating, &presentation.deckAccentGradient,
                                  &presentation.deckAccentColor, &presentation.deckAccentForeground,
                                  &presentation.masteryLevelColor, &presentation.reviewRatingTint,
                                  &presentation.reviewRatingTextTint, &presentation.reviewRatingButtonForeground,
                                  &presentation.reviewFilterTint, &presentation.cardStatusTint,
                                  &presentation.reviewModeSymbolName, &presentation.deckThemeTint,
                                  &presentation.calendarColor, &presentation.calendarColorTitle,
                                  &presentation.personalEventSymbolName, &presentation.personalEventTitle,
                                  &presentation.calendarActivityFill, &presentation.calendarActivityTitle,
                                  &presentation.calendarActivityIsHigh, &spacingMap, &radiusMap, &typographyMap})
        *map = makeMap();

    for (const auto &[name, value] : std::initializer_list<std::pair<const char *, int>>{
             {"xxs", 2}, {"xs", 4}, {"sm", 8}, {"md", 12}, {"lg", 16}, {"xl", 24}, {"xxl", 32},
             {"page", 24}, {"rowInset", 52}, {"section", 20}})
        spacingMap->insert(QString::fromLatin1(name), value);
    for (const auto &[name, value] : std::initializer_list<std::pair<const char *, int>>{
             {"small", 10}, {"medium", 16}, {"large", 22}, {"extraLarge", 28}, {"pill", 999}})
        radiusMap->insert(QString::fromLatin1(name), value);
    for (const ThemeTextStyle &style : themeTextStyles) {
        QFont font(roundedFontFamily());
        // A pixel size does not vary with the screen's font resolution. The sizes in the table are
        // whole numbers, so the cast loses nothing.
        font.setPixelSize(int(style.size));
        font.setWeight(style.weight);
        typographyMap->insert(QString::fromLatin1(style.name), font);
    }

    // The texts and flags of the enumerations do not follow the appearance: set once.
    for (auto mode : allCases<DeckStudySettings::ReviewMode>())
        presentation.reviewModeSymbolName->insert(rawValue(mode), tavrel::reviewModeSymbolName(mode));
    for (auto token : allCases<CalendarColorToken>())
        presentation.calendarColorTitle->insert(rawValue(token), calendarColorTokenTitle(token));
    for (auto type : allCases<PersonalCalendarEventType>()) {
        presentation.personalEventSymbolName->insert(rawValue(type), personalEventTypeSymbolName(type));
        presentation.personalEventTitle->insert(rawValue(type), personalEventTypeTitle(type));
    }
    // Levels are texts rather than enumeration cases, so the name itself is the key, the same one
    // resolveColors uses for the fills.
    for (QStringView level : calendarActivityLevels()) {
        presentation.calendarActivityTitle->insert(level.toString(), calendarActivityLevelTitle(level));
        presentation.calendarActivityIsHigh->insert(level.toString(), calendarActivityLevelIsHigh(level));
    }

    // Set directly instead of through updateDark(), which returns early when the flag is
    // unchanged: with a light result it would find dark already false and leave the colour maps
    // empty.
    dark = forcedDark(storedAppearancePreference(*this->defaults)).value_or(systemScheme->prefersDark());
    resolveColors();
}

Theme::~Theme() = default;

// Read from the settings on each call; the theme keeps no copy of the preference that could go
// stale.
QString Theme::appearance() const
{
    return rawValue(storedAppearancePreference(*defaults));
}

void Theme::setAppearance(const QString &text)
{
    // Only the three choices are stored; anything else reads as system.
    const AppearancePreference preference = appearancePreferenceFromRawValue(text).value_or(AppearancePreference::system);
    // Compares the raw stored value, not appearance(). With nothing stored yet, choosing "system"
    // is therefore still written, although the preference reads the same before and after.
    const QVariant stored = defaults->value(appearancePreferenceStorageKey());
    if (stored.typeId() == QMetaType::QString && stored.toString() == rawValue(preference))
        return;
    storeAppearancePreference(*defaults, preference);
    // Writes to permanent storage now instead of at some later turn of the event loop.
    defaults->sync();
    emit appearanceChanged();
    // The preference can change without the drawing changing: going from system to dark on a dark
    // desktop emits appearanceChanged but not isDarkChanged.
    updateDark();
}

QVariantList Theme::appearanceOptions() const
{
    QVariantList options;
    for (AppearancePreference preference : allAppearancePreferences())
        options.append(QVariantMap{{QStringLiteral("id"), rawValue(preference)},
                                   {QStringLiteral("title"), title(preference)},
                                   {QStringLiteral("symbolName"), symbolName(preference)}});
    return options;
}

QVariantMap Theme::surfaceShadow() const
{
    // Looked up on each call with the current flag, so resolveColors has nothing to refresh here.
    // Only the colour depends on the appearance.
    return {{QStringLiteral("color"), resolveColorToken(u"Neutral.shadow", dark)},
            {QStringLiteral("radius"), 16},
            {QStringLiteral("x"), 0},
            {QStringLiteral("y"), 8}};
}

QString Theme::roundedFontFamily() const
{
    return bundledFontFamilies().rounded;
}

QString Theme::iconFontFamily() const
{
    return bundledFontFamilies().icons;
}

QString Theme::iconFillFontFamily() const
{
    return bundledFontFamilies().iconsFill;
}

QString Theme::iconGlyph(const QString &symbolName) const
{
    // The tavrel:: prefix is needed: inside the class the plain name finds this member and not the
    // free function.
    return iconGlyphText(tavrel::iconGlyph(symbolName));
}

QString Theme::iconFamily(const QString &symbolName) const
{
    // The family comes from the same lookup as the glyph text, so the two belong together: a fill
    // glyph has to be drawn with the fill font.
    return tavrel::iconGlyph(symbolName).weight == IconWeight::fill ? iconFillFontFamily() : iconFontFamily();
}

bool Theme::hasIcon(const QString &symbolName) const
{
    return hasIconGlyph(symbolName);
}

QColor Theme::hexColor(const QString &text) const
{
    return colorFromHex(text);
}

// Ignores the current appearance and resolves both sides. For a gradient each side is itself a
// {start, end} map, for other tokens a colour. An unknown name gives an empty map, so callers have
// to expect missing keys.
QVariantMap Theme::colorPair(const QString &tokenName) const
{
    const ColorToken *token = findColorToken(tokenName);
    if (!token)
        return {};
    const ColorToken &source = sourceToken(*token);
    if (source.kind == ColorTokenKind::gradient)
        return {{QStringLiteral("light"), themeGradientValue(source.colors, source.endColors, false)},
                {QStringLiteral("dark"), themeGradientValue(source.colors, source.endColors, true)}};
    return {{QStringLiteral("light"), source.colors.resolve(false)}, {QStringLiteral("dark"), source.colors.resolve(true)}};
}

QColor Theme::withOpacity(const QColor &color, double opacity) const
{
    QColor result = color;
    // The factor multiplies the alpha already there: a colour with alpha 0.5 at opacity 0.12 ends
    // at 0.06.
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

// Corner radius 20 with blur 15 picks radius 22 and, on the tie between 14 and 16, blur 14. The
// result is mask shadow-r22-b14 with spread 21 and border 43.
QVariantMap Theme::shadowImage(double cornerRadius, double blur, const QColor &color) const
{
    const ShadowMask mask = nearestShadowMask(cornerRadius, blur);
    // The "#" is cut from the colour because in a URL it would begin the fragment; requestImage
    // puts it back. Opaque black becomes "ff000000", alpha first.
    const QString source = QStringLiteral("image://%1/%2/%3")
                               .arg(ShadowImageProvider::providerId(), mask.name, color.name(QColor::HexArgb).sliced(1));
    return {{QStringLiteral("source"), source},
            {QStringLiteral("border"), mask.border},
            {QStringLiteral("spread"), mask.spread}};
}

QString Theme::counted(qint64 count, const QString &singular, const QString &plural) const
{
    // An empty plural, the default argument, leaves the plural form to countedNoun.
    return plural.isEmpty() ? countedNoun(count, singular) : countedNoun(count, singular, plural);
}

QString Theme::countedText(qint64 count, const QString &one, const QString &other) const
{
    return tavrel::countedText(count, one, other);
}

QString Theme::isolated(const QString &text) const { return isolatedUserText(text); }

// Runs when the preference is stored and when the system scheme changes. A forced choice wins over
// the scheme, so a desktop change under "light" or "dark" ends at the comparison without a signal.
void Theme::updateDark()
{
    const bool next = forcedDark(storedAppearancePreference(*defaults)).value_or(systemScheme->prefersDark());
    if (next == dark)
        return;
    // The order matters: resolveColors reads the flag, and handlers of isDarkChanged should
    // already find the new colours in the maps.
    dark = next;
    resolveColors();
    emit isDarkChanged();
}

// Maps the palette part of a token to its map. The names are matched exactly, including case, and
// an unknown one gives null, which resolveColors asserts against. A new palette needs a branch
// here, a pointer in Palettes and a place in the constructor's list.
QQmlPropertyMap *Theme::paletteMap(QStringView paletteName) const
{
    if (paletteName == u"Brand")
        return palettes.brand;
    if (paletteName == u"Neutral")
        return palettes.neutral;
    if (paletteName == u"Azure")
        return palettes.azure;
    if (paletteName == u"Foreground")
        return palettes.foreground;
    if (paletteName == u"Interaction")
        return palettes.interaction;
    if (paletteName == u"LearningState")
        return palettes.learningState;
    if (paletteName == u"Motivation")
        return palettes.motivation;
    if (paletteName == u"ReviewRating")
        return palettes.reviewRating;
    return nullptr;
}

// Called once by the constructor and again on each flip of the flag. Inserting under an existing
// key replaces the value and updates the QML bindings on it, so nothing is cleared first.
void Theme::resolveColors()
{
    for (const ColorToken &token : colorTokens()) {
        // The value comes from the source token, but it is stored under the palette and short name
        // of the token being visited.
        const ColorToken &source = sourceToken(token);
        const QVariant value = source.kind == ColorTokenKind::gradient
                                   ? QVariant(themeGradientValue(source.colors, source.endColors, dark))
                                   : QVariant(source.colors.resolve(dark));
        const QStringView palette = paletteName(token);
        // A token without a palette goes into the theme itself, which is how QML reads it as a
        // flat property such as Theme.textPrimary.
        QQmlPropertyMap *map = palette.isEmpty() ? this : paletteMap(palette);
        Q_ASSERT(map);
        map->insert(shortName(token).toString(), value);
    }

    const auto insertColor = [this](QQmlPropertyMap *map, const QString &key, const PresentedColor &color) {
        map->insert(key, color.resolve(dark));
    };
    // The keys are the stored texts of the cases, so QML can index a map with a value straight
    // from a record. The tavrel:: prefix again selects the free functions over the getters of the
    // same name.
    for (DeckAccent accent : allCases<DeckAccent>()) {
        const PresentedGradient gradient = tavrel::deckAccentGradient(accent);
        presentation.deckAccentGradient->insert(rawValue(accent), themeGradientValue(gradient.start, gradient.end, dark));
        insertColor(presentation.deckAccentColor, rawValue(accent), tavrel::deckAccentColor(accent));
        insertColor(presentation.deckAccentForeground, rawValue(accent), tavrel::deckAccentForeground(accent));
    }
    for (MasteryLevel level : allCases<MasteryLevel>())
        insertColor(presentation.masteryLevelColor, rawValue(level), tavrel::masteryLevelColor(level));
    for (ReviewRating rating : allCases<ReviewRating>()) {
        insertColor(presentation.reviewRatingTint, rawValue(rating), tavrel::reviewRatingTint(rating));
        insertColor(presentation.reviewRatingTextTint, rawValue(rating), tavrel::reviewRatingTextTint(rating));
        insertColor(presentation.reviewRatingButtonForeground, rawValue(rating), tavrel::reviewRatingButtonForeground(rating));
    }
    for (ReviewFilter filter : allCases<ReviewFilter>())
        insertColor(presentation.reviewFilterTint, rawValue(filter), tavrel::reviewFilterTint(filter));
    for (CardStatus status : allCases<CardStatus>())
        insertColor(presentation.cardStatusTint, rawValue(status), tavrel::cardStatusTint(status));
    for (auto theme : allCases<DeckStudySettings::DeckTheme>())
        insertColor(presentation.deckThemeTint, rawValue(theme), tavrel::deckThemeTint(theme));
    for (CalendarColorToken token : allCases<CalendarColorToken>())
        insertColor(presentation.calendarColor, rawValue(token), calendarColorTokenColor(token));
    for (QStringView level : calendarActivityLevels())
        insertColor(presentation.calendarActivityFill, level.toString(), calendarActivityLevelFill(level));
}

} // namespace tavrel
