#pragma once

// The one colour palette of the desktop screens. Every token has a light and a dark colour text;
// screens read the token resolved for the window's appearance through the Theme singleton.
// Names are "<Palette>.<token>" ("Neutral.sidebar"), flat aliases have no palette ("textPrimary").

#include "HexColor.h"

#include <QString>
#include <QStringView>

#include <span>

namespace tavrel {

enum class ColorTokenKind {
    fixed,    // the same colour in both appearances
    dynamic,  // a light and a dark colour
    asset,    // a light and a dark colour chosen for the application's surfaces
    gradient, // two colour stops from the top-leading to the bottom-trailing corner
    alias,    // another token under a second name
};

struct ColorToken {
    QString name;
    ColorTokenKind kind = ColorTokenKind::fixed;
    ColorPair colors;    // the colour, or a gradient's first stop
    ColorPair endColors; // a gradient's second stop
    QString aliasOf;     // the token an alias names
};

// Every token and alias, palettes first in their declared order, then the flat aliases.
[[nodiscard]] std::span<const ColorToken> colorTokens();

// The token or alias of that name, or null.
[[nodiscard]] const ColorToken *findColorToken(QStringView name);

// Where an alias chain ends: the very token every alias of it shares (the token itself when it is
// no alias).
[[nodiscard]] const ColorToken &sourceToken(const ColorToken &token);

// The colour (or a gradient's first stop) of a token by name, for the given appearance; a name
// that is no token gives an invalid colour.
[[nodiscard]] QColor resolveColorToken(QStringView name, bool dark);

// "Neutral" of "Neutral.sidebar"; empty for a flat alias.
[[nodiscard]] QStringView paletteName(const ColorToken &token);
// "sidebar" of "Neutral.sidebar"; the whole name for a flat alias.
[[nodiscard]] QStringView shortName(const ColorToken &token);

} // namespace tavrel
