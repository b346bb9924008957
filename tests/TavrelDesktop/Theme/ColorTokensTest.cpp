/*
 * Checks the colour layer beneath the theme: parsing hex texts, pairing a light with a dark
 * colour, the table of named tokens, and the functions that give study and calendar enumerations
 * their colours, symbols and titles. A token holds its own colours or is an alias, and resolving a
 * name follows aliases to a source token before picking the appearance. Presentation functions
 * refer to tokens by text, which the compiler can't check, so the tests look those names up in the
 * table. The loops over the token table and the enumerations take in new entries without being
 * edited.
 */
#include "Theme/ColorTokens.h"
#include "Theme/HexColor.h"
#include "Theme/Presentation.h"

#include <QColor>
#include <QString>

#include <gtest/gtest.h>

using namespace tavrel;

TEST(HexColor, ReadsTheTokensTextsWithAlphaLast)
{
    struct Case {
        const char *text;
        QColor expected;
    };
    // The texts go through three steps: number signs are trimmed at both ends, the length is
    // checked, then the digits are read as one number. "03X9F6" has a valid length of six, but
    // reading stops at X with the value 0x03, which lands in blue. "0x89F6" also counts as six,
    // yet its prefix is skipped, so 0x89F6 gives red 0, green 0x89 and blue 0xF6.
    const Case cases[] = {
        {"#0389F6", QColor(0x03, 0x89, 0xF6, 255)},
        {"0389F6", QColor(0x03, 0x89, 0xF6, 255)},
        {"#0389F6#", QColor(0x03, 0x89, 0xF6, 255)},
        {"##0389F6##", QColor(0x03, 0x89, 0xF6, 255)},
        // Alpha is the last pair, not the first as in Qt's own "#AARRGGBB".
        {"#0389F680", QColor(0x03, 0x89, 0xF6, 0x80)},
        {"#24333F0E", QColor(0x24, 0x33, 0x3F, 0x0E)},
        // Any other length is opaque black.
        {"#FFF", QColor(0, 0, 0, 255)},
        {"", QColor(0, 0, 0, 255)},
        {"#", QColor(0, 0, 0, 255)},
        {"#0389F6A", QColor(0, 0, 0, 255)},
        // Digits end at the first other character while the length counts them all.
        {"03X9F6", QColor(0, 0, 0x03, 255)},
        {"zzzzzz", QColor(0, 0, 0, 255)},
        {"0x89F6", QColor(0, 0x89, 0xF6, 255)},
        {"#abcdef", QColor(0xAB, 0xCD, 0xEF, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colorFromHex(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(HexColor, PairsResolvePerAppearanceAndApplyTheirOpacity)
{
    const ColorPair pair{QStringLiteral("#F3F1EB"), QStringLiteral("#1C252C")};
    EXPECT_EQ(pair.resolve(false), QColor(0xF3, 0xF1, 0xEB));
    EXPECT_EQ(pair.resolve(true), QColor(0x1C, 0x25, 0x2C));
    EXPECT_FALSE(pair.isSameInBothAppearances());

    const QColor shadow = fixedColor(QStringLiteral("#24333F"), 0.055).resolve(true);
    // `rgb()` carries an opaque alpha in its top byte, so the mask leaves just the three colour
    // channels to compare.
    EXPECT_EQ(shadow.rgb() & 0xFFFFFF, 0x24333Fu);
    // The tolerance allows for alpha being rounded to 8 bits: 0.055 * 255 is about 14.03, stored
    // as 14, which reads back as about 0.0549.
    EXPECT_NEAR(shadow.alphaF(), 0.055, 0.002);
}

TEST(ColorTokens, HoldTheSpecifiedPairs)
{
    struct Case {
        const char *name;
        ColorTokenKind kind;
        const char *light;
        const char *dark;
    };
    // The kind is checked along with the colours because equal colours don't settle it: a token
    // with the same text twice can be fixed or dynamic.
    const Case cases[] = {
        {"Brand.paper", ColorTokenKind::fixed, "#F8F7F3", "#F8F7F3"},
        {"Brand.azure", ColorTokenKind::fixed, "#0389F6", "#0389F6"},
        {"Neutral.sidebar", ColorTokenKind::dynamic, "#F3F1EB", "#1C252C"},
        {"Neutral.textPrimary", ColorTokenKind::dynamic, "#10262E", "#F0EEE9"},
        {"Neutral.textTertiary", ColorTokenKind::dynamic, "#877F79", "#8A9299"},
        {"Neutral.night", ColorTokenKind::fixed, "#161D22", "#161D22"},
        {"Neutral.background", ColorTokenKind::asset, "#F6F5F2", "#151C21"},
        {"Azure.shade100", ColorTokenKind::dynamic, "#DEF0FF", "#1B4157"},
        // The same text in both appearances, and still a dynamic colour.
        {"Azure.shade700", ColorTokenKind::dynamic, "#156F9B", "#156F9B"},
        {"Foreground.ink", ColorTokenKind::fixed, "#14262E", "#14262E"},
        {"Interaction.accent", ColorTokenKind::dynamic, "#0389F6", "#A7D8F7"},
        {"LearningState.learningText", ColorTokenKind::dynamic, "#A05407", "#FFA032"},
        {"Motivation.pillForeground", ColorTokenKind::dynamic, "#FFFDF9", "#10262E"},
        {"ReviewRating.hardButton", ColorTokenKind::dynamic, "#9B6C1B", "#AA5118"},
        {"ReviewRating.easyButton", ColorTokenKind::dynamic, "#18873D", "#208050"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ColorToken *token = findColorToken(QString::fromLatin1(c.name));
        // This has to be an assertion that ends the test, since the next lines dereference the
        // pointer.
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->kind, c.kind);
        EXPECT_EQ(token->colors.resolve(false), colorFromHex(QString::fromLatin1(c.light)));
        EXPECT_EQ(token->colors.resolve(true), colorFromHex(QString::fromLatin1(c.dark)));
    }
    EXPECT_EQ(findColorToken(u"Neutral.nothing"), nullptr);
}

TEST(ColorTokens, NamesAreUniqueAndEveryAliasEndsInARealToken)
{
    const auto tokens = colorTokens();
    int aliases = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(tokens[i].name.toStdString());
        // Looking a name up must lead back to this very entry. If two entries shared a name, the
        // lookup could return only one of them, and the address check would fail for the other.
        EXPECT_EQ(findColorToken(tokens[i].name), &tokens[i]) << "declared twice";
        const ColorToken &source = sourceToken(tokens[i]);
        // An alias may point to another alias, so what counts is that the end of the chain holds
        // colours of its own.
        EXPECT_NE(source.kind, ColorTokenKind::alias);
        if (tokens[i].kind == ColorTokenKind::alias) {
            ++aliases;
            EXPECT_NE(findColorToken(tokens[i].aliasOf), nullptr);
        }
    }
    // 7 aliases in the palettes, 28 flat ones and the two the widgets name.
    EXPECT_EQ(aliases, 7 + 28 + 2);
}

TEST(ColorTokens, AliasesShareTheirSourceToken)
{
    // Addresses are compared, not colours, so two separate tokens that happen to look alike don't
    // pass as aliases of one another. Both names must exist, because the lookup result is
    // dereferenced unchecked.
    const auto source = [](const char *name) { return &sourceToken(*findColorToken(QString::fromLatin1(name))); };
    EXPECT_EQ(source("white"), source("Foreground.white"));
    EXPECT_EQ(source("onAccent"), source("Foreground.white"));
    EXPECT_EQ(source("Interaction.onAccent"), source("white"));
    EXPECT_EQ(source("accentGradient"), source("prominentGradient"));
    EXPECT_EQ(source("accentGradient"), source("Azure.gradient"));
    EXPECT_EQ(source("accentSoft"), source("Azure.shade100"));
    EXPECT_EQ(source("Interaction.accentAlternate"), source("Interaction.accent"));
    EXPECT_EQ(source("Foreground.onTint"), source("Neutral.ivory"));
    EXPECT_EQ(source("successGradient"), source("Motivation.goalGradient"));
    EXPECT_EQ(source("dangerText"), source("LearningState.failedText"));
    EXPECT_EQ(source("inkOnTint"), source("Foreground.ink"));
    EXPECT_EQ(source("desktopAccent"), source("prominentGradient"));
}

TEST(ColorTokens, FixedTokensAndFixedGradientsLookTheSameInBothAppearances)
{
    for (const ColorToken &token : colorTokens()) {
        SCOPED_TRACE(token.name.toStdString());
        // Going through the source covers aliases of fixed tokens too; for a token that is no
        // alias the source has to be usable in the same way.
        const ColorToken &source = sourceToken(token);
        if (source.kind == ColorTokenKind::fixed) {
            EXPECT_TRUE(source.colors.isSameInBothAppearances());
        }
    }
    // These have the gradient kind, so the loop above passes over them. A gradient keeps its start
    // in `colors` and its end in `endColors`, and both must match across appearances.
    for (const char *name : {"Motivation.goalGradient", "Motivation.streakGradient"}) {
        const ColorToken *gradient = findColorToken(QString::fromLatin1(name));
        ASSERT_NE(gradient, nullptr);
        EXPECT_EQ(gradient->kind, ColorTokenKind::gradient);
        EXPECT_TRUE(gradient->colors.isSameInBothAppearances());
        EXPECT_TRUE(gradient->endColors.isSameInBothAppearances());
    }
    const ColorToken *azure = findColorToken(u"Azure.gradient");
    ASSERT_NE(azure, nullptr);
    // In contrast to the two above, this gradient changes both of its ends with the appearance.
    EXPECT_EQ(azure->colors.resolve(false), QColor(0x03, 0x89, 0xF6));
    EXPECT_EQ(azure->endColors.resolve(false), QColor(0x0A, 0x76, 0xC6));
    EXPECT_EQ(azure->colors.resolve(true), QColor(0x3D, 0x98, 0xE6));
    EXPECT_EQ(azure->endColors.resolve(true), QColor(0x2F, 0x86, 0xD0));
}

TEST(ColorTokens, ResolveByNameFollowsAliases)
{
    EXPECT_EQ(resolveColorToken(u"accentSoft", false), QColor(0xDE, 0xF0, 0xFF));
    EXPECT_EQ(resolveColorToken(u"accentSoft", true), QColor(0x1B, 0x41, 0x57));
    // An unknown name gives an invalid colour, not black, so a caller can tell it from a real one.
    EXPECT_FALSE(resolveColorToken(u"nothing", false).isValid());
}

TEST(Presentation, DeckAccentsFollowTheirTables)
{
    int sameInBoth = 0;
    for (DeckAccent accent : allCases<DeckAccent>()) {
        SCOPED_TRACE(rawValue(accent).toStdString());
        const PresentedGradient gradient = deckAccentGradient(accent);
        // A gradient counts as the same only if neither end changes; one differing end is enough
        // to make it appearance-dependent.
        const bool same = gradient.start.isSameInBothAppearances() && gradient.end.isSameInBothAppearances();
        const bool expectedSame = accent == DeckAccent::yellow || accent == DeckAccent::red || accent == DeckAccent::pink;
        EXPECT_EQ(same, expectedSame);
        // The bool adds 1 or 0. The total of 3 expected after the loop matches yellow, red and
        // pink.
        sameInBoth += same;
        // One foreground for all eight, the ivory on tinted fills.
        EXPECT_EQ(deckAccentForeground(accent).resolve(false), QColor(0xFF, 0xFD, 0xF9));
        EXPECT_EQ(deckAccentForeground(accent).resolve(true), QColor(0xFF, 0xFD, 0xF9));
    }
    EXPECT_EQ(sameInBoth, 3);
    // An accent's single colour is separate from its gradient: yellow's gradient is the same in
    // both appearances, yet its colour goes from 0xA05407 to 0xFFA032. Yellow and orange differ in
    // light and meet in the same dark colour.
    EXPECT_EQ(deckAccentColor(DeckAccent::yellow).resolve(false), QColor(0xA0, 0x54, 0x07));
    EXPECT_EQ(deckAccentColor(DeckAccent::orange).resolve(false), QColor(0xF8, 0xC9, 0x2E));
    EXPECT_EQ(deckAccentColor(DeckAccent::yellow).resolve(true), QColor(0xFF, 0xA0, 0x32));
    EXPECT_EQ(deckAccentColor(DeckAccent::orange).resolve(true), QColor(0xFF, 0xA0, 0x32));
    EXPECT_EQ(deckAccentGradient(DeckAccent::aqua).start.resolve(true), QColor(0x22, 0x93, 0xA1));
}

TEST(Presentation, EnumerationsTakeTheirTokens)
{
    for (ReviewRating rating : allCases<ReviewRating>())
        EXPECT_EQ(reviewRatingButtonForeground(rating).token, QStringLiteral("white"));
    EXPECT_EQ(reviewRatingTextTint(ReviewRating::good).token, QStringLiteral("ReviewRating.goodButton"));
    EXPECT_EQ(masteryLevelColor(MasteryLevel::new_).token, QStringLiteral("textTertiary"));
    // The whole results are compared, so a card's status and the filter of the same name can't
    // drift apart in colour.
    EXPECT_EQ(cardStatusTint(CardStatus::inProcess), reviewFilterTint(ReviewFilter::inProcess));
    EXPECT_EQ(reviewFilterTint(ReviewFilter::due).token, QStringLiteral("LearningState.learning"));
    EXPECT_EQ(deckThemeTint(DeckStudySettings::DeckTheme::graphite).token, QStringLiteral("textSecondary"));
    EXPECT_EQ(reviewModeSymbolName(DeckStudySettings::ReviewMode::cram), QStringLiteral("bolt.fill"));
    // Calendar colours are compared once resolved, whereas the checks above compare token names.
    EXPECT_EQ(calendarColorTokenColor(CalendarColorToken::pink).resolve(true), QColor(0xC9, 0xA3, 0xB6));
    EXPECT_EQ(calendarColorTokenTitle(CalendarColorToken::gray), QStringLiteral("Gray"));
    EXPECT_EQ(calendarColorTokenTitle(CalendarColorToken::teal), QStringLiteral("Teal"));
    EXPECT_EQ(personalEventTypeTitle(PersonalCalendarEventType::general), QStringLiteral("Mark"));
    EXPECT_EQ(personalEventTypeSymbolName(PersonalCalendarEventType::deadline),
              QStringLiteral("exclamationmark.circle.fill"));
    // No studying draws nothing: a clear colour, not a grey.
    EXPECT_EQ(calendarActivityLevelFill(u"none").resolve(false).alpha(), 0);
    EXPECT_EQ(calendarActivityLevelFill(u"high").resolve(true), QColor(0x3E, 0x8E, 0xBA));
    // Only the text "high" is expected to count here; "medium" has a fill and title but stays
    // below it.
    EXPECT_TRUE(calendarActivityLevelIsHigh(u"high"));
    EXPECT_FALSE(calendarActivityLevelIsHigh(u"medium"));
    EXPECT_EQ(calendarActivityLevelTitle(u"medium"), QStringLiteral("A solid session"));
    // Every token a presentation names exists.
    for (DeckAccent accent : allCases<DeckAccent>())
        EXPECT_TRUE(deckAccentForeground(accent).resolve(false).isValid());
    // A misspelled token name would still compile, so each level's name is looked up in the table.
    for (MasteryLevel level : allCases<MasteryLevel>())
        EXPECT_NE(findColorToken(masteryLevelColor(level).token), nullptr);
    for (ReviewFilter filter : allCases<ReviewFilter>())
        EXPECT_NE(findColorToken(reviewFilterTint(filter).token), nullptr);
    for (auto theme : allCases<DeckStudySettings::DeckTheme>())
        EXPECT_NE(findColorToken(deckThemeTint(theme).token), nullptr);
    for (CalendarColorToken token : allCases<CalendarColorToken>())
        EXPECT_TRUE(calendarColorTokenColor(token).resolve(false).isValid());
}
