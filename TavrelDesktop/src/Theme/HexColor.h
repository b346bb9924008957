#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

namespace tavrel {

// A colour text of the design tokens: an optional "#", then six hexadecimal digits (red, green,
// blue) or eight (red, green, blue, alpha). Alpha comes last, unlike Qt's own "#AARRGGBB", which is
// why these texts never go to QColor's parser. Every "#" at either end is dropped; the digits are
// read up to the first character that is not one, while the length check counts every character
// left, so a text of any other length gives opaque black instead of a guess. Never fails.
[[nodiscard]] QColor colorFromHex(QStringView text);

// A colour that follows the appearance: a light and a dark colour text, and an opacity applied to
// both on top of their own alpha (the shadow tint is "#24333F" at 0.055).
struct ColorPair {
    QString light;
    QString dark;
    double opacity = 1.0;

    // The text of the given appearance through colorFromHex, at the pair's opacity.
    [[nodiscard]] QColor resolve(bool dark) const;
    // True when both appearances give the same colour.
    [[nodiscard]] bool isSameInBothAppearances() const;

    friend bool operator==(const ColorPair &, const ColorPair &) = default;
};

// A pair that is the same in both appearances.
[[nodiscard]] ColorPair fixedColor(const QString &hex, double opacity = 1.0);

} // namespace tavrel
