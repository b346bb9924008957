#pragma once

// The symbols of the screens, named as the library stores and the screens pass them ("folder",
// "folder.fill"), drawn from the bundled Phosphor icon font: one table from each name to a glyph
// and the font weight it is drawn in. Names stay as they are everywhere else; only drawing maps them.

#include <QString>
#include <QStringView>

#include <span>

namespace tavrel {

enum class IconWeight { regular, fill };

struct IconGlyph {
    char32_t codePoint = 0;
    IconWeight weight = IconWeight::regular;
    friend bool operator==(const IconGlyph &, const IconGlyph &) = default;
};

struct IconMapEntry {
    QStringView symbolName;
    char32_t codePoint;
    IconWeight weight;
};

// Every mapped name, sorted by name.
[[nodiscard]] std::span<const IconMapEntry> iconMapEntries();

// The glyph drawn for an unknown name: a stack of cards, the deck icon. Every symbol the screens
// offer has a glyph of its own, so unknown names come from stored folders and decks (an archive, a
// sync peer or a generator of another build may name any symbol), where a deck icon reads as meant
// and a placeholder would look broken.
[[nodiscard]] IconGlyph fallbackIconGlyph();

// The glyph of a name, or the fallback glyph.
[[nodiscard]] IconGlyph iconGlyph(QStringView symbolName);
[[nodiscard]] bool hasIconGlyph(QStringView symbolName);

// The glyph as text for a Text item in the icon font.
[[nodiscard]] QString iconGlyphText(IconGlyph glyph);

} // namespace tavrel
