/*
 * Checks how the light, dark or system choice is stored, how the desktop's own scheme is read, and
 * how the theme combines the two into the colours it publishes. The tests work on a defaults file
 * in a temporary folder, so no run sees another's settings. A settable scheme replaces the real
 * desktop: changing it emits the signal through which a theme on "system" updates, while a forced
 * choice ignores it. Colours are read from the property maps the theme exposes, before and after
 * such changes.
 */
#include "Theme/AppearancePreference.h"
#include "Theme/SystemColorScheme.h"
#include "Theme/Theme.h"

#include "Stores/UserDefaults.h"

#include <QFont>
#include <QPalette>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// The desktop's scheme as a test sets it.
class FixedColorScheme final : public SystemColorScheme
{
public:
    explicit FixedColorScheme(bool dark) : dark(dark) {}
    bool prefersDark() const override { return dark; }
    // The value is stored before the signal goes out, because a listener that asks `prefersDark()`
    // in its slot must get the new answer. The signal is emitted even when the value stays the
    // same.
    void set(bool value)
    {
        dark = value;
        emit prefersDarkChanged();
    }

private:
    bool dark;
};

// A key missing from the map gives an invalid colour, which equals none of the expected ones, so a
// misspelled or removed key fails the comparison.
QColor appearanceTestColor(const QQmlPropertyMap *map, const char *key)
{
    return map->value(QString::fromLatin1(key)).value<QColor>();
}

} // namespace

TEST(AppearancePreference, StoredTextsReadAsTheirChoice)
{
    QTemporaryDir folder;
    auto defaults = UserDefaults::open(folder.filePath(QStringLiteral("defaults.json")));
    // Nothing has been stored yet, so this covers a first start.
    EXPECT_EQ(storedAppearancePreference(*defaults), AppearancePreference::system);
    struct Case {
        QVariant stored;
        AppearancePreference expected;
    };
    // The boolean has to stay last: the check after the loop expects the store to still hold
    // `true`, the last value written, and not a corrected "system".
    const Case cases[] = {
        {QStringLiteral("light"), AppearancePreference::light},
        {QStringLiteral("dark"), AppearancePreference::dark},
        {QStringLiteral("system"), AppearancePreference::system},
        // A retired choice and other texts read as system; case matters.
        {QStringLiteral("sepia"), AppearancePreference::system},
        {QStringLiteral("Dark"), AppearancePreference::system},
        {QStringLiteral(""), AppearancePreference::system},
        {true, AppearancePreference::system},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults->setValue(appearancePreferenceStorageKey(), c.stored);
        EXPECT_EQ(storedAppearancePreference(*defaults), c.expected);
    }
    // Reading writes nothing back.
    EXPECT_EQ(defaults->value(appearancePreferenceStorageKey()), QVariant(true));
    // The key is spelled out because it names data already on users' disks. Changing it would make
    // a stored choice read as system.
    EXPECT_EQ(appearancePreferenceStorageKey(), QStringLiteral("settings.appearance.v1"));
}

TEST(AppearancePreference, CasesInOrderWithTitlesAndSymbols)
{
    const auto cases = allAppearancePreferences();
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(rawValue(cases[0]), QStringLiteral("system"));
    EXPECT_EQ(rawValue(cases[1]), QStringLiteral("light"));
    EXPECT_EQ(rawValue(cases[2]), QStringLiteral("dark"));
    EXPECT_EQ(title(AppearancePreference::dark), QStringLiteral("Dark"));
    EXPECT_EQ(symbolName(AppearancePreference::system), QStringLiteral("circle.lefthalf.filled"));
    // Having no value is different from `false`: system forces neither appearance, while `false`
    // would force light.
    EXPECT_FALSE(forcedDark(AppearancePreference::system).has_value());
    EXPECT_EQ(appearancePreferenceFromRawValue(u"DARK"), std::nullopt);
}

TEST(SystemColorScheme, PortalValuesAndPaletteFallback)
{
    // The desktop portal defines 1 as prefer dark, 2 as prefer light and 0 as no preference. No
    // preference, a missing value and a value of the wrong type all give no answer, which leaves
    // the decision to the palette.
    EXPECT_EQ(darkFromPortalColorScheme(QVariant(1u)), std::optional<bool>(true));
    EXPECT_EQ(darkFromPortalColorScheme(QVariant(2u)), std::optional<bool>(false));
    EXPECT_EQ(darkFromPortalColorScheme(QVariant(0u)), std::nullopt);
    EXPECT_EQ(darkFromPortalColorScheme(QVariant()), std::nullopt);
    EXPECT_EQ(darkFromPortalColorScheme(QVariant(QStringLiteral("dark"))), std::nullopt);

    // Qt derives the other palette roles from this one button colour, so 0x20 grey gives a dark
    // palette and 0xF0 grey a light one.
    const QPalette darkPalette(QColor(0x20, 0x20, 0x20));
    const QPalette lightPalette(QColor(0xF0, 0xF0, 0xF0));
    EXPECT_TRUE(resolveSystemDark(std::nullopt, darkPalette));
    EXPECT_FALSE(resolveSystemDark(std::nullopt, lightPalette));
    // Here portal and palette disagree on purpose: the portal's answer wins in both directions.
    EXPECT_FALSE(resolveSystemDark(false, darkPalette));
    EXPECT_TRUE(resolveSystemDark(true, lightPalette));
}

TEST(Theme, TheDarkChoiceIsStoredAndSurvivesARestart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("defaults.json"));
    {
        // The inner scope destroys this theme before the file is opened again below, which stands
        // in for quitting and restarting the app.
        Theme theme(UserDefaults::open(path), new FixedColorScheme(false));
        EXPECT_EQ(theme.appearance(), QStringLiteral("system"));
        EXPECT_FALSE(theme.isDark());
        // The map is fetched once and read again after the switch, so the theme must update it in
        // place. Handing out a new map would leave holders of this one with light colours.
        const auto *neutral = qobject_cast<QQmlPropertyMap *>(theme.neutral());
        EXPECT_EQ(appearanceTestColor(neutral, "sidebar"), QColor(0xF3, 0xF1, 0xEB));

        QSignalSpy darkChanges(&theme, &Theme::isDarkChanged);
        theme.setAppearance(QStringLiteral("dark"));
        EXPECT_EQ(darkChanges.size(), 1);
        EXPECT_TRUE(theme.isDark());
        EXPECT_EQ(appearanceTestColor(neutral, "sidebar"), QColor(0x1C, 0x25, 0x2C));
    }
    auto reopened = UserDefaults::open(path);
    EXPECT_EQ(reopened->value(QStringLiteral("settings.appearance.v1")), QVariant(QStringLiteral("dark")));
    Theme restarted(reopened, new FixedColorScheme(false));
    EXPECT_TRUE(restarted.isDark());
    EXPECT_EQ(appearanceTestColor(qobject_cast<QQmlPropertyMap *>(restarted.neutral()), "sidebar"), QColor(0x1C, 0x25, 0x2C));
}

TEST(Theme, SystemFollowsTheDesktopLiveAndForcedChoicesDoNot)
{
    QTemporaryDir folder;
    auto defaults = UserDefaults::open(folder.filePath(QStringLiteral("defaults.json")));
    defaults->setValue(appearancePreferenceStorageKey(), QStringLiteral("sepia"));
    auto *scheme = new FixedColorScheme(false);
    Theme theme(defaults, scheme);
    EXPECT_EQ(theme.appearance(), QStringLiteral("system"));
    EXPECT_EQ(theme.value(QStringLiteral("textPrimary")).value<QColor>(), QColor(0x10, 0x26, 0x2E));

    scheme->set(true);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.value(QStringLiteral("textPrimary")).value<QColor>(), QColor(0xF0, 0xEE, 0xE9));

    theme.setAppearance(QStringLiteral("light"));
    EXPECT_FALSE(theme.isDark());
    // Both desktop changes must leave the forced light choice alone. The last one ends on dark, so
    // that the return to system below has a visible effect.
    scheme->set(false);
    scheme->set(true);
    EXPECT_FALSE(theme.isDark());

    // Back to system: no forced scheme is left over.
    theme.setAppearance(QStringLiteral("system"));
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(defaults->value(appearancePreferenceStorageKey()), QVariant(QStringLiteral("system")));

    // Anything but the three choices is stored as system.
    theme.setAppearance(QStringLiteral("sepia"));
    EXPECT_EQ(defaults->value(appearancePreferenceStorageKey()), QVariant(QStringLiteral("system")));
}

TEST(Theme, PublishesPalettesAliasesScalesAndPresentation)
{
    QTemporaryDir folder;
    Theme theme(UserDefaults::open(folder.filePath(QStringLiteral("defaults.json"))), new FixedColorScheme(false));
    const auto map = [](QObject *object) { return qobject_cast<QQmlPropertyMap *>(object); };
    // One colour is read by three routes: the palette shade, the interaction group and the flat
    // name on the theme itself.
    EXPECT_EQ(appearanceTestColor(map(theme.azure()), "shade400"), QColor(0x1E, 0x97, 0xFF));
    EXPECT_EQ(appearanceTestColor(map(theme.interaction()), "accentStrong"), QColor(0x1E, 0x97, 0xFF));
    EXPECT_EQ(theme.value(QStringLiteral("accentStrong")).value<QColor>(), QColor(0x1E, 0x97, 0xFF));
    const QVariantMap gradient = theme.value(QStringLiteral("prominentGradient")).toMap();
    EXPECT_EQ(gradient.value(QStringLiteral("start")).value<QColor>(), QColor(0x03, 0x89, 0xF6));
    EXPECT_EQ(gradient.value(QStringLiteral("end")).value<QColor>(), QColor(0x0A, 0x76, 0xC6));
    EXPECT_EQ(map(theme.spacing())->value(QStringLiteral("rowInset")).toInt(), 52);
    EXPECT_EQ(map(theme.radius())->value(QStringLiteral("pill")).toInt(), 999);
    const QFont body = map(theme.typography())->value(QStringLiteral("body")).value<QFont>();
    EXPECT_EQ(body.pixelSize(), 13);
    EXPECT_EQ(body.weight(), QFont::Normal);
    EXPECT_EQ(body.family(), theme.roundedFontFamily());
    EXPECT_FALSE(theme.roundedFontFamily().isEmpty());

    // Keyed by the stored texts: aqua is "teal".
    EXPECT_EQ(appearanceTestColor(map(theme.deckAccentColor()), "teal"), QColor(0x1E, 0x97, 0xFF));
    EXPECT_EQ(map(theme.calendarColorTitle())->value(QStringLiteral("gray")).toString(), QStringLiteral("Gray"));
    theme.setAppearance(QStringLiteral("dark"));
    EXPECT_EQ(appearanceTestColor(map(theme.deckAccentColor()), "teal"), QColor(0x70, 0xBF, 0xEC));
    EXPECT_EQ(appearanceTestColor(map(theme.reviewRatingButtonForeground()), "again"), QColor(0xFF, 0xFF, 0xFF));

    // Pairs are found by the full token name, and the short one gives an empty map. The pair holds
    // both appearances whatever the current one is, so the light colour is still there although
    // the theme is dark by now.
    EXPECT_TRUE(theme.colorPair(QStringLiteral("sidebar")).isEmpty());
    const QVariantMap pair = theme.colorPair(QStringLiteral("Neutral.sidebar"));
    EXPECT_EQ(pair.value(QStringLiteral("light")).value<QColor>(), QColor(0xF3, 0xF1, 0xEB));
    EXPECT_EQ(pair.value(QStringLiteral("dark")).value<QColor>(), QColor(0x1C, 0x25, 0x2C));
    // Three digits are not expanded to white as in CSS: a length other than six or eight gives
    // opaque black. Number signs are dropped from the end as well as the start.
    EXPECT_EQ(theme.hexColor(QStringLiteral("#FFF")), QColor(0, 0, 0, 255));
    EXPECT_EQ(theme.hexColor(QStringLiteral("#0389F6#")), QColor(0x03, 0x89, 0xF6));
}
