#pragma once

#include <QString>

namespace tavrel {

// The font families the application bundles as resources: the rounded text face of the screens
// (Nunito, six weights) and the icon font in its regular and fill weights (Phosphor).
struct BundledFontFamilies {
    QString rounded;
    QString icons;
    QString iconsFill;
};

// Registers the bundled fonts with the application's font database on the first call (needs a
// QGuiApplication) and gives their family names; a font that failed to load leaves its family
// empty, and text then falls back to the default font.
const BundledFontFamilies &bundledFontFamilies();

// Resource paths of the bundled files, for tests and the licences view.
[[nodiscard]] QString bundledIconFontPath();
[[nodiscard]] QString bundledIconFillFontPath();
[[nodiscard]] QString bundledFontLicencePath(const QString &fileName);

} // namespace tavrel
