/*
 * Holds the application's colour table and answers lookups by token name. The table is built once,
 * on first use, by a builder that adds tokens in order and copies an alias's colours from the
 * token at the end of its chain. Lookups then scan that constant table: resolveColorToken finds
 * the name, follows aliases to their source and picks the light or dark colour. Declaration order
 * matters, as an alias or a gradient over other tokens can only refer to what stands above it.
 */
#include "ColorTokens.h"

#include <vector>

namespace tavrel {

namespace {

// Builds the table in declaration order; aliases and gradients over other tokens look those up in
// what is already declared, so a source always comes before its aliases.
class ColorTokenTableBuilder
{
public:
    void fixed(const char *name, const char *hex, double opacity = 1.0)
    {
        add({QString::fromLatin1(name), ColorTokenKind::fixed, fixedColor(QString::fromLatin1(hex), opacity), {}, {}});
    }
    void dynamic(const char *name, const char *light, const char *dark)
    {
        add({QString::fromLatin1(name), ColorTokenKind::dynamic,
             ColorPair{QString::fromLatin1(light), QString::fromLatin1(dark)}, {}, {}});
    }
    void asset(const char *name, const char *light, const char *dark)
    {
        add({QString::fromLatin1(name), ColorTokenKind::asset,
             ColorPair{QString::fromLatin1(light), QString::fromLatin1(dark)}, {}, {}});
    }
    // The pairs may be references into the growing vector, as colorsOf returns them. They are
    // copied into the new token before push_back can move the storage.
    void gradient(const char *name, const ColorPair &start, const ColorPair &end)
    {
        add({QString::fromLatin1(name), ColorTokenKind::gradient, start, end, {}});
    }
    void alias(const char *name, const char *target)
    {
        // The colours come from the end of the chain, while aliasOf keeps the direct target. So
        // desktopAccent carries both colour pairs of Azure.gradient but names
        // Interaction.prominentGradient, and code that reads an alias's colours directly still
        // gets the right ones.
        const ColorToken &source = sourceOf(QString::fromLatin1(target));
        add({QString::fromLatin1(name), ColorTokenKind::alias, source.colors, source.endColors,
             QString::fromLatin1(target)});
    }
    [[nodiscard]] const ColorPair &colorsOf(const char *name) const { return sourceOf(QString::fromLatin1(name)).colors; }
    std::vector<ColorToken> take() { return std::move(tokens); }

private:
    void add(ColorToken token) { tokens.push_back(std::move(token)); }
    [[nodiscard]] const ColorToken &sourceOf(const QString &name) const
    {
        // The recursion ends because an alias is added only after its target was found, so chains
        // lead strictly upwards in the table. With a duplicate name the first declaration wins. A
        // name not yet declared, including an alias's own, stops the program when the table is
        // first built.
        for (const ColorToken &token : tokens)
            if (token.name == name)
                return token.kind == ColorTokenKind::alias ? sourceOf(token.aliasOf) : token;
        qFatal("colour token %s is used before it is declared", qPrintable(name));
    }

    std::vector<ColorToken> tokens;
};

std::vector<ColorToken> makeColorTokenTable()
{
    ColorTokenTableBuilder t;
    t.fixed("Brand.paper", "#F8F7F3");
    t.fixed("Brand.ink", "#10262E");
    t.fixed("Brand.azure", "#0389F6");

    // The five surface colours: light values warm like the paper, dark values the blue-grey of the
    // sidebar's dark fill, each step a little lighter than the one below it.
    t.asset("Neutral.background", "#F6F5F2", "#151C21");
    t.asset("Neutral.backgroundElevated", "#FBFAF7", "#1B2329");
    t.asset("Neutral.surface", "#FFFFFF", "#1F282F");
    t.asset("Neutral.surfaceMuted", "#EFEDE7", "#2A353D");
    t.asset("Neutral.separator", "#E2DED5", "#36434C");
    t.fixed("Neutral.night", "#161D22");
    t.dynamic("Neutral.sidebar", "#F3F1EB", "#1C252C");
    t.dynamic("Neutral.textPrimary", "#10262E", "#F0EEE9");
    t.dynamic("Neutral.textSecondary", "#5E5A54", "#A8B2BA");
    t.dynamic("Neutral.textTertiary", "#877F79", "#8A9299");
    t.fixed("Neutral.nightText", "#F0EEE9");
    t.fixed("Neutral.ivory", "#FFFDF9");
    // The one token here with an opacity below 1; the dynamic and asset helpers take none.
    t.fixed("Neutral.shadow", "#24333F", 0.055);

    t.dynamic("Azure.shade100", "#DEF0FF", "#1B4157");
    t.dynamic("Azure.shade300", "#7CC6FA", "#2B7196");
    t.dynamic("Azure.shade400", "#1E97FF", "#70BFEC");
    t.dynamic("Azure.shade500", "#0389F6", "#3D98E6");
    t.dynamic("Azure.shade600", "#0A76C6", "#2F86D0");
    t.dynamic("Azure.shade700", "#156F9B", "#156F9B");
    // Reads the two shades declared above, so it must stay below them. It is a token of its own
    // kind, not an alias, and sourceToken therefore stops here.
    t.gradient("Azure.gradient", t.colorsOf("Azure.shade500"), t.colorsOf("Azure.shade600"));

    t.fixed("Foreground.ink", "#14262E");
    t.fixed("Foreground.white", "#FFFFFF");
    t.alias("Foreground.onTint", "Neutral.ivory");

    // Shares its light value with Azure.shade500 but not its dark one (#A7D8F7 against #3D98E6),
    // so an alias could not replace it.
    t.dynamic("Interaction.accent", "#0389F6", "#A7D8F7");
    t.alias("Interaction.accentStrong", "Azure.shade400");
    t.alias("Interaction.accentSoft", "Azure.shade100");
    t.alias("Interaction.accentAlternate", "Interaction.accent");
    t.alias("Interaction.onAccent", "Foreground.white");
    t.alias("Interaction.accentGradient", "Azure.gradient");
    t.alias("Interaction.prominentGradient", "Azure.gradient");

    t.dynamic("LearningState.unseen", "#2E8FDC", "#A7D8F7");
    t.dynamic("LearningState.learning", "#F8C92E", "#FFA032");
    t.dynamic("LearningState.mastered", "#35C95A", "#42BC67");
    t.dynamic("LearningState.failed", "#F25757", "#E29181");
    t.dynamic("LearningState.inProgress", "#B47AF3", "#C794D6");
    // The text variants differ from their plain states only in the light value; the dark values
    // are equal and have to be changed in both places.
    t.dynamic("LearningState.learningText", "#A05407", "#FFA032");
    t.dynamic("LearningState.masteredText", "#20793B", "#42BC67");
    t.dynamic("LearningState.failedText", "#BA432C", "#E29181");
    t.dynamic("LearningState.inProgressText", "#A14CBB", "#C794D6");

    t.dynamic("Motivation.streak", "#EE5D00", "#FF6F1F");
    t.dynamic("Motivation.streakHighlight", "#D85A00", "#FF6F1F");
    t.dynamic("Motivation.streakText", "#B44400", "#FF7A33");
    t.gradient("Motivation.goalGradient", fixedColor(QStringLiteral("#279C62")), fixedColor(QStringLiteral("#28A144")));
    t.gradient("Motivation.streakGradient", fixedColor(QStringLiteral("#FD9D12")), fixedColor(QStringLiteral("#FA6737")));
    // The two pill colours trade places: dark ink under ivory in the light appearance, a pale fill
    // under the same ink in the dark one.
    t.dynamic("Motivation.pillBackground", "#10262E", "#F0EEE9");
    t.dynamic("Motivation.pillForeground", "#FFFDF9", "#10262E");

    // The first four repeat the values of failed, learning, Interaction.accent and mastered as
    // literals, so a change to those does not reach the ratings.
    t.dynamic("ReviewRating.again", "#F25757", "#E29181");
    t.dynamic("ReviewRating.hard", "#F8C92E", "#FFA032");
    t.dynamic("ReviewRating.good", "#0389F6", "#A7D8F7");
    t.dynamic("ReviewRating.easy", "#35C95A", "#42BC67");
    t.dynamic("ReviewRating.againButton", "#DA3830", "#CC3E21");
    t.dynamic("ReviewRating.hardButton", "#9B6C1B", "#AA5118");
    t.dynamic("ReviewRating.goodButton", "#217ABA", "#156F9B");
    t.dynamic("ReviewRating.easyButton", "#18873D", "#208050");

    // Names without a dot have no palette. Many point at aliases in turn: accentStrong leads to
    // Interaction.accentStrong and on to Azure.shade400.
    t.alias("white", "Foreground.white");
    t.alias("background", "Neutral.background");
    t.alias("backgroundElevated", "Neutral.backgroundElevated");
    t.alias("surface", "Neutral.surface");
    t.alias("surfaceMuted", "Neutral.surfaceMuted");
    t.alias("separator", "Neutral.separator");
    t.alias("textPrimary", "Neutral.textPrimary");
    t.alias("textSecondary", "Neutral.textSecondary");
    t.alias("textTertiary", "Neutral.textTertiary");
    t.alias("accentStrong", "Interaction.accentStrong");
    t.alias("accent", "Interaction.accent");
    t.alias("accentSoft", "Interaction.accentSoft");
    t.alias("onAccent", "Interaction.onAccent");
    t.alias("accentGradient", "Interaction.accentGradient");
    t.alias("prominentGradient", "Interaction.prominentGradient");
    t.alias("success", "LearningState.mastered");
    t.alias("warning", "LearningState.learning");
    t.alias("danger", "LearningState.failed");
    t.alias("highlight", "LearningState.inProgress");
    t.alias("successText", "LearningState.masteredText");
    t.alias("warningText", "LearningState.learningText");
    t.alias("dangerText", "LearningState.failedText");
    t.alias("highlightText", "LearningState.inProgressText");
    t.alias("streak", "Motivation.streak");
    t.alias("streakHighlight", "Motivation.streakHighlight");
    t.alias("streakText", "Motivation.streakText");
    t.alias("successGradient", "Motivation.goalGradient");
    t.alias("streakGradient", "Motivation.streakGradient");
    // The ink on tinted fills (selected focus tiles) and the accent gradient of prominent buttons
    // and badges: the widgets know them under these names.
    t.alias("inkOnTint", "Foreground.ink");
    t.alias("desktopAccent", "Interaction.prominentGradient");
    return t.take();
}

} // namespace

std::span<const ColorToken> colorTokens()
{
    // Built on the first call and never changed afterwards, so pointers and references to its
    // tokens stay valid while the program runs.
    static const std::vector<ColorToken> table = makeColorTokenTable();
    return table;
}

const ColorToken *findColorToken(QStringView name)
{
    for (const ColorToken &token : colorTokens())
        if (token.name == name)
            return &token;
    return nullptr;
}

const ColorToken &sourceToken(const ColorToken &token)
{
    const ColorToken *current = &token;
    // Each alias's target must be in the table, which the builder ensures for the table's own
    // tokens. A token that is no alias comes back as the same reference.
    while (current->kind == ColorTokenKind::alias) {
        const ColorToken *next = findColorToken(current->aliasOf);
        Q_ASSERT(next);
        current = next;
    }
    return *current;
}

QColor resolveColorToken(QStringView name, bool dark)
{
    // An unknown name gives an invalid QColor. A gradient gives its start colour only:
    // desktopAccent in dark ends at Azure.gradient and yields #3D98E6, leaving the end colour
    // unused.
    const ColorToken *token = findColorToken(name);
    return token ? sourceToken(*token).colors.resolve(dark) : QColor();
}

QStringView paletteName(const ColorToken &token)
{
    // The result is a view into the token's own name and must not outlive it. "Neutral.surface"
    // gives "Neutral", plain "surface" an empty view.
    const qsizetype dot = token.name.indexOf(u'.');
    return dot < 0 ? QStringView() : QStringView(token.name).first(dot);
}

QStringView shortName(const ColorToken &token)
{
    // Without a dot indexOf gives -1, so the slice starts at 0 and keeps the whole name. In
    // "Azure.shade500" the dot is at 5 and the slice from 6 gives "shade500".
    const qsizetype dot = token.name.indexOf(u'.');
    return QStringView(token.name).sliced(dot + 1);
}

} // namespace tavrel
