#pragma once

#include <QString>

namespace tavrel {

// The font families the application bundles as resources: the rounded text face of the screens
// (Nunito, six weights) and the icon font in its regular and fill weights (Phosphor).
struct BundledFontFamilies {
    QString rounded;
    QString icons;
    QString iconsFill;
    // The installed colour emoji family that emoji in the text faces are drawn from, or empty when
    // the machine has none.
    QString emoji;
};

// Registers the bundled fonts with the application's font database on the first call (needs a
// QGuiApplication) and gives their family names; a font that failed to load leaves its family
// empty, and text then falls back to the default font. Characters the rounded face lacks are looked
// for in the colour emoji family first, then in the system's fallbacks.
const BundledFontFamilies &bundledFontFamilies();

// Resource paths of the bundled files, for tests and the licences view.
[[nodiscard]] QString bundledIconFontPath();
[[nodiscard]] QString bundledIconFillFontPath();
[[nodiscard]] QString bundledFontLicencePath(const QString &fileName);

// The first installed family of the colour emoji faces the application knows (the Debian package
// installs "Noto Color Emoji"), or empty.
[[nodiscard]] QString installedColourEmojiFamily();

} // namespace tavrel
