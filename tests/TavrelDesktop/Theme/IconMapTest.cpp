/*
 * Checks that icon names lead to glyphs the bundled icon fonts really hold, and that those fonts
 * load with their licence texts. The table from iconMapEntries() is first held against the two
 * font files, then against its own lookups, hasIconGlyph() and iconGlyph(). After that, names
 * gathered from the screens, the editor sheets, the store packs and the sample library are put
 * through the same lookups, so a name added there without a table entry fails here. The tests
 * share no state and can run in any order.
 */
#include "App/MockDataFactory.h"
#include "StorePacks/StorePackRepository.h"
#include "Theme/BundledFonts.h"
#include "Theme/IconMap.h"
#include "Theme/Presentation.h"
#include "ViewModels/Library/LibraryEditorSheet.h"

#include <QFile>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// Reads the font from its own bytes rather than asking for a family by name, so no substitute font
// can stand in for a missing glyph. A file that does not open gives an invalid font, which the
// caller has to check with isValid(). The pixel size of 16 has no bearing on which characters the
// font covers.
QRawFont iconMapTestFont(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QRawFont(file.readAll(), 16);
}

} // namespace

TEST(IconMap, EveryMappedGlyphExistsInItsWeightOfTheBundledFont)
{
    const QRawFont regular = iconMapTestFont(bundledIconFontPath());
    const QRawFont fill = iconMapTestFont(bundledIconFillFontPath());
    ASSERT_TRUE(regular.isValid());
    ASSERT_TRUE(fill.isValid());
    for (const IconMapEntry &entry : iconMapEntries()) {
        SCOPED_TRACE(entry.symbolName.toString().toStdString());
        // The two weights are separate files, so a code point that only the other weight holds
        // must fail here.
        const QRawFont &font = entry.weight == IconWeight::fill ? fill : regular;
        EXPECT_TRUE(font.supportsCharacter(uint(entry.codePoint)));
    }
    // The fallback need not be an entry of the table, so the loop above may not have covered it.
    EXPECT_TRUE((fallbackIconGlyph().weight == IconWeight::fill ? fill : regular)
                    .supportsCharacter(uint(fallbackIconGlyph().codePoint)));
}

TEST(IconMap, IsSortedSoLookupsFindEveryName)
{
    const auto entries = iconMapEntries();
    // Comparing each neighbouring pair with a strict "less than" rules out duplicate names as well
    // as a wrong order.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].symbolName, entries[i].symbolName);
    for (const IconMapEntry &entry : entries) {
        EXPECT_TRUE(hasIconGlyph(entry.symbolName));
        // The weight is compared along with the code point: the right code point drawn from the
        // other font would still be a wrong icon.
        EXPECT_EQ(iconGlyph(entry.symbolName), (IconGlyph{entry.codePoint, entry.weight}));
    }
}

TEST(IconMap, FillNamesTakeTheFillWeightAndUnknownNamesTheFallback)
{
    EXPECT_EQ(iconGlyph(u"folder").weight, IconWeight::regular);
    EXPECT_EQ(iconGlyph(u"folder.fill").weight, IconWeight::fill);
    // The fill weight is expected here too, although the name ends in "filled" and not in ".fill".
    EXPECT_EQ(iconGlyph(u"circle.lefthalf.filled").weight, IconWeight::fill);
    EXPECT_FALSE(hasIconGlyph(u"no.such.symbol"));
    // iconGlyph() answers with a glyph even for an unknown name, so only hasIconGlyph() tells a
    // caller whether the name was found.
    EXPECT_EQ(iconGlyph(u"no.such.symbol"), fallbackIconGlyph());
    EXPECT_EQ(iconGlyph(u""), fallbackIconGlyph());
    // 0xE602 lies below 0x10000, so its text is a single UTF-16 unit and can be compared with one
    // QChar.
    EXPECT_EQ(iconGlyphText(IconGlyph{0xE602, IconWeight::regular}), QString(QChar(0xE602)));
}

TEST(IconMap, MapsTheSymbolsTheScreensOffer)
{
    // The folder and deck editors' choices, the sections of the sidebar, the appearance choices and
    // the symbols of the display enumerations.
    const char *names[] = {
        "folder.fill", "tray.full.fill", "books.vertical.fill", "graduationcap.fill", "function", "flask.fill",
        "globe.americas.fill", "brain.head.profile", "paintpalette.fill", "music.note", "chart.bar.fill",
        "heart.fill", "star.fill", "bookmark.fill", "briefcase.fill", "leaf.fill", "square.stack.3d.up.fill",
        "rectangle.stack.fill", "doc.text.fill", "textformat", "number", "character.book.closed.fill", "atom",
        "testtube.2", "chart.pie.fill", "heart.text.square.fill", "house", "house.fill", "folder", "note",
        "note.text", "archivebox", "archivebox.fill", "calendar", "chart.bar", "gearshape", "gearshape.fill",
        "circle.lefthalf.filled", "sun.max.fill", "moon.fill", "flame.fill", "lock.fill", "arrow.up.circle",
        "exclamationmark.triangle",
    };
    for (const char *name : names)
        EXPECT_TRUE(hasIconGlyph(QString::fromLatin1(name))) << name;
    // These loops run over the enumerations' cases instead of a written list, so a case added to
    // allCases() is checked without touching this test.
    for (auto mode : allCases<DeckStudySettings::ReviewMode>())
        EXPECT_TRUE(hasIconGlyph(reviewModeSymbolName(mode)));
    for (auto type : allCases<PersonalCalendarEventType>())
        EXPECT_TRUE(hasIconGlyph(personalEventTypeSymbolName(type)));
    for (auto level : allCases<MasteryLevel>())
        EXPECT_TRUE(hasIconGlyph(systemImage(level)));
    for (auto filter : allCases<ReviewFilter>())
        EXPECT_TRUE(hasIconGlyph(systemImage(filter)));
    for (auto type : allCases<CardType>())
        EXPECT_TRUE(hasIconGlyph(systemImage(type))) << systemImage(type).toStdString();
}

// Every symbol name a folder or deck can be given draws its own glyph: the editors' choices and
// defaults, the store packs, the sample library, the defaults of sync and of the imports, and the
// names the benchmark and test generators write. A name from elsewhere (an archive or a peer of
// another build) draws the deck icon, never a placeholder.
TEST(IconMap, EveryNameAFolderOrDeckCanHoldHasItsGlyph)
{
    QSet<QString> names;
    for (const auto kind : {LibraryEditorSheet::ItemKind::folder, LibraryEditorSheet::ItemKind::deck}) {
        const auto sheet = LibraryEditorSheet::creating(kind, std::nullopt, {});
        for (const QString &name : sheet->symbolChoices())
            names.insert(name);
        // The symbol a new sheet starts with is added separately, since nothing here requires it
        // to be among the choices offered.
        names.insert(sheet->symbolName());
    }
    names << LibraryEditorSheet::folderSymbolDefault << LibraryEditorSheet::deckSymbolDefault;
    for (const auto &pack : LocalStorePackRepository::builtInPacks())
        names.insert(pack.symbolName);
    for (const auto &folder : MockDataFactory::folders())
        names.insert(folder.symbolName);
    for (const auto &deck : MockDataFactory::decks())
        names.insert(deck.symbolName);
    // The generators' names: the 100,000-card library and the other benchmark and fixture libraries.
    for (const char *name : {"book", "book.fill", "flask", "flask.fill", "folder", "folder.fill", "leaf.fill", "atom"})
        names.insert(QString::fromLatin1(name));
    // Guards the loop below, which would pass without checking anything if the sources came back
    // empty. The set holds each name once, so at least 31 different names are needed.
    ASSERT_GT(names.size(), 30);
    for (const QString &name : names)
        EXPECT_TRUE(hasIconGlyph(name)) << name.toStdString();

    // Together with the fallback test above, this ties the fallback to the default deck symbol:
    // changing one without the other breaks a test. "Book" differs from the known name "book" only
    // in its capital, so the lookup has to be case-sensitive.
    const IconGlyph deckIcon = iconGlyph(LibraryEditorSheet::deckSymbolDefault);
    for (const char *unknown : {"no.such.symbol", "pencil.and.outline", "Book"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(iconGlyph(QString::fromLatin1(unknown)), deckIcon);
        EXPECT_NE(iconGlyph(QString::fromLatin1(unknown)).codePoint, char32_t(0xE602)); // the dashed circle
    }
}

TEST(BundledFonts, LoadAndShipTheirLicences)
{
    const BundledFontFamilies &families = bundledFontFamilies();
    EXPECT_EQ(families.rounded, QStringLiteral("Nunito"));
    EXPECT_FALSE(families.icons.isEmpty());
    EXPECT_FALSE(families.iconsFill.isEmpty());
    // With one family name for both files, a QFont chosen by family could not tell the fill icons
    // from the regular ones.
    EXPECT_NE(families.icons, families.iconsFill);
    struct Licence {
        const char *file;
        const char *words;
    };
    for (const Licence &licence : {Licence{"Nunito-OFL.txt", "SIL Open Font License"},
                                   Licence{"Phosphor-LICENSE.txt", "MIT License"}}) {
        SCOPED_TRACE(licence.file);
        QFile file(bundledFontLicencePath(QString::fromLatin1(licence.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The words are sought as exact bytes, so they must stand in the file with this case and
        // spacing.
        EXPECT_TRUE(file.readAll().contains(licence.words));
    }
}
