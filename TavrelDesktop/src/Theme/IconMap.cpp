/*
 * Maps symbol names to glyphs of the icon font through one constant table that is searched by
 * halving. The exact lookup, the membership test and the list of entries all read that table, so
 * the sort order of its names is the one rule they share. A name that is not found still yields a
 * drawable glyph, which means a caller who needs to know whether a name is mapped has to ask the
 * membership test. The chosen glyph is finally turned into a string, while its weight stays beside
 * it for choosing the font.
 */
#include "IconMap.h"

#include <algorithm>
#include <array>

namespace tavrel {

namespace {

// Sorted by name, so a lookup is a binary search. A name with a "fill" or "filled" part is drawn
// from the fill weight, every other name from the regular weight; the comment names the glyph.
constexpr std::array iconMapTable{
    IconMapEntry{u"apple.logo", 0xE516, IconWeight::regular}, // apple-logo
    IconMapEntry{u"archivebox", 0xE00C, IconWeight::regular}, // archive
    IconMapEntry{u"archivebox.fill", 0xE00C, IconWeight::fill}, // archive
    IconMapEntry{u"arrow.clockwise", 0xE036, IconWeight::regular}, // arrow-clockwise
    IconMapEntry{u"arrow.counterclockwise", 0xE038, IconWeight::regular}, // arrow-counter-clockwise
    IconMapEntry{u"arrow.down.right.and.arrow.up.left", 0xE09A, IconWeight::regular}, // arrows-in
    IconMapEntry{u"arrow.left.arrow.right", 0xE0A0, IconWeight::regular}, // arrows-left-right
    IconMapEntry{u"arrow.right.circle.fill", 0xE02E, IconWeight::fill}, // arrow-circle-right
    IconMapEntry{u"arrow.triangle.2.circlepath", 0xE094, IconWeight::regular}, // arrows-clockwise
    IconMapEntry{u"arrow.triangle.2.circlepath.icloud", 0xE1AE, IconWeight::regular}, // cloud-arrow-up
    IconMapEntry{u"arrow.triangle.branch", 0xE278, IconWeight::regular}, // git-branch
    IconMapEntry{u"arrow.up.circle", 0xE030, IconWeight::regular}, // arrow-circle-up
    IconMapEntry{u"arrow.up.left.and.arrow.down.right", 0xE0A2, IconWeight::regular}, // arrows-out
    IconMapEntry{u"arrow.up.left.and.down.right.magnifyingglass", 0xE0A6, IconWeight::regular}, // arrows-out-simple
    IconMapEntry{u"arrow.up.right", 0xE092, IconWeight::regular}, // arrow-up-right
    IconMapEntry{u"arrow.uturn.backward", 0xE08A, IconWeight::regular}, // arrow-u-up-left
    IconMapEntry{u"arrow.uturn.backward.circle", 0xE08A, IconWeight::regular}, // arrow-u-up-left
    IconMapEntry{u"arrow.uturn.backward.circle.fill", 0xE08A, IconWeight::fill}, // arrow-u-up-left
    IconMapEntry{u"arrow.uturn.forward", 0xE08C, IconWeight::regular}, // arrow-u-up-right
    IconMapEntry{u"atom", 0xE5E4, IconWeight::regular}, // atom
    IconMapEntry{u"bold", 0xE5BE, IconWeight::regular}, // text-b
    IconMapEntry{u"bolt.fill", 0xE2DE, IconWeight::fill}, // lightning
    IconMapEntry{u"book", 0xE0E2, IconWeight::regular}, // book
    IconMapEntry{u"book.fill", 0xE0E2, IconWeight::fill}, // book
    IconMapEntry{u"bookmark.fill", 0xE0EA, IconWeight::fill}, // bookmark-simple
    IconMapEntry{u"books.vertical.fill", 0xE758, IconWeight::fill}, // books
    IconMapEntry{u"brain.head.profile", 0xE74E, IconWeight::regular}, // brain
    IconMapEntry{u"briefcase.fill", 0xE0EE, IconWeight::fill}, // briefcase
    IconMapEntry{u"calendar", 0xE10A, IconWeight::regular}, // calendar-blank
    IconMapEntry{u"calendar.badge.clock", 0xE7B4, IconWeight::regular}, // calendar-dots
    IconMapEntry{u"character.book.closed", 0xE0E4, IconWeight::regular}, // book-bookmark
    IconMapEntry{u"character.book.closed.fill", 0xE0E4, IconWeight::fill}, // book-bookmark
    IconMapEntry{u"chart.bar", 0xE150, IconWeight::regular}, // chart-bar
    IconMapEntry{u"chart.bar.fill", 0xE150, IconWeight::fill}, // chart-bar
    IconMapEntry{u"chart.line.uptrend.xyaxis", 0xE156, IconWeight::regular}, // chart-line-up
    IconMapEntry{u"chart.pie.fill", 0xE158, IconWeight::fill}, // chart-pie
    IconMapEntry{u"checklist", 0xEADC, IconWeight::regular}, // list-checks
    IconMapEntry{u"checkmark", 0xE182, IconWeight::regular}, // check
    IconMapEntry{u"checkmark.circle", 0xE184, IconWeight::regular}, // check-circle
    IconMapEntry{u"checkmark.circle.fill", 0xE184, IconWeight::fill}, // check-circle
    IconMapEntry{u"checkmark.seal.fill", 0xE606, IconWeight::fill}, // seal-check
    IconMapEntry{u"chevron.down", 0xE136, IconWeight::regular}, // caret-down
    IconMapEntry{u"chevron.left", 0xE138, IconWeight::regular}, // caret-left
    IconMapEntry{u"chevron.left.forwardslash.chevron.right", 0xE1BC, IconWeight::regular}, // code
    IconMapEntry{u"chevron.right", 0xE13A, IconWeight::regular}, // caret-right
    IconMapEntry{u"chevron.up", 0xE13C, IconWeight::regular}, // caret-up
    IconMapEntry{u"circle", 0xE18A, IconWeight::regular}, // circle
    IconMapEntry{u"circle.lefthalf.filled", 0xE18C, IconWeight::fill}, // circle-half
    IconMapEntry{u"clock.fill", 0xE19A, IconWeight::fill}, // clock
    IconMapEntry{u"desktopcomputer", 0xE560, IconWeight::regular}, // desktop
    IconMapEntry{u"doc.on.doc", 0xE1CA, IconWeight::regular}, // copy
    IconMapEntry{u"doc.text.fill", 0xE23A, IconWeight::fill}, // file-text
    IconMapEntry{u"dumbbell.fill", 0xE0B6, IconWeight::fill}, // barbell
    IconMapEntry{u"ellipsis", 0xE1FE, IconWeight::regular}, // dots-three
    IconMapEntry{u"ellipsis.rectangle", 0xE204, IconWeight::regular}, // dots-three-outline
    IconMapEntry{u"exclamationmark.circle.fill", 0xE4E2, IconWeight::fill}, // warning-circle
    IconMapEntry{u"exclamationmark.triangle", 0xE4E0, IconWeight::regular}, // warning
    IconMapEntry{u"exclamationmark.triangle.fill", 0xE4E0, IconWeight::fill}, // warning
    IconMapEntry{u"eye.fill", 0xE220, IconWeight::fill}, // eye
    IconMapEntry{u"figure.run", 0xE730, IconWeight::regular}, // person-simple-run
    IconMapEntry{u"flag.checkered", 0xEA38, IconWeight::regular}, // flag-checkered
    IconMapEntry{u"flag.fill", 0xE244, IconWeight::fill}, // flag
    IconMapEntry{u"flame.fill", 0xE624, IconWeight::fill}, // flame
    IconMapEntry{u"flask", 0xE79E, IconWeight::regular}, // flask
    IconMapEntry{u"flask.fill", 0xE79E, IconWeight::fill}, // flask
    IconMapEntry{u"folder", 0xE24A, IconWeight::regular}, // folder
    IconMapEntry{u"folder.badge.plus", 0xE258, IconWeight::regular}, // folder-plus
    IconMapEntry{u"folder.fill", 0xE24A, IconWeight::fill}, // folder
    IconMapEntry{u"forward.end.fill", 0xE5A6, IconWeight::fill}, // skip-forward
    IconMapEntry{u"forward.fill", 0xE6A6, IconWeight::fill}, // fast-forward
    IconMapEntry{u"function", 0xEBE4, IconWeight::regular}, // function
    IconMapEntry{u"gearshape", 0xE270, IconWeight::regular}, // gear
    IconMapEntry{u"gearshape.fill", 0xE270, IconWeight::fill}, // gear
    IconMapEntry{u"globe", 0xE288, IconWeight::regular}, // globe
    IconMapEntry{u"globe.americas.fill", 0xE28C, IconWeight::fill}, // globe-hemisphere-west
    IconMapEntry{u"graduationcap", 0xE62C, IconWeight::regular}, // graduation-cap
    IconMapEntry{u"graduationcap.fill", 0xE62C, IconWeight::fill}, // graduation-cap
    IconMapEntry{u"hand.raised.fill", 0xE57E, IconWeight::fill}, // hand-palm
    IconMapEntry{u"heart.fill", 0xE2A8, IconWeight::fill}, // heart
    IconMapEntry{u"heart.text.square.fill", 0xE2AC, IconWeight::fill}, // heartbeat
    IconMapEntry{u"house", 0xE2C2, IconWeight::regular}, // house
    IconMapEntry{u"house.fill", 0xE2C2, IconWeight::fill}, // house
    IconMapEntry{u"icloud.fill", 0xE1AA, IconWeight::fill}, // cloud
    IconMapEntry{u"info.circle", 0xE2CE, IconWeight::regular}, // info
    IconMapEntry{u"info.circle.fill", 0xE2CE, IconWeight::fill}, // info
    IconMapEntry{u"italic", 0xE5C0, IconWeight::regular}, // text-italic
    IconMapEntry{u"keyboard", 0xE2D8, IconWeight::regular}, // keyboard
    IconMapEntry{u"leaf.fill", 0xE2DA, IconWeight::fill}, // leaf
    IconMapEntry{u"line.3.horizontal.decrease", 0xE268, IconWeight::regular}, // funnel-simple
    IconMapEntry{u"line.3.horizontal.decrease.circle", 0xE266, IconWeight::regular}, // funnel
    IconMapEntry{u"line.3.horizontal.decrease.circle.fill", 0xE266, IconWeight::fill}, // funnel
    IconMapEntry{u"link", 0xE2E2, IconWeight::regular}, // link
    IconMapEntry{u"lock.fill", 0xE2FA, IconWeight::fill}, // lock
    IconMapEntry{u"magnifyingglass", 0xE30C, IconWeight::regular}, // magnifying-glass
    IconMapEntry{u"minus.magnifyingglass", 0xE30E, IconWeight::regular}, // magnifying-glass-minus
    IconMapEntry{u"moon.fill", 0xE330, IconWeight::fill}, // moon
    IconMapEntry{u"music.note", 0xE33C, IconWeight::regular}, // music-note
    IconMapEntry{u"note", 0xE348, IconWeight::regular}, // note
    IconMapEntry{u"note.text", 0xE63E, IconWeight::regular}, // notepad
    IconMapEntry{u"number", 0xE2A2, IconWeight::regular}, // hash
    IconMapEntry{u"paintpalette.fill", 0xE6C8, IconWeight::fill}, // palette
    IconMapEntry{u"pause.fill", 0xE39E, IconWeight::fill}, // pause
    IconMapEntry{u"pencil", 0xE3B4, IconWeight::regular}, // pencil-simple
    IconMapEntry{u"pencil.and.list.clipboard", 0xE198, IconWeight::regular}, // clipboard-text
    IconMapEntry{u"person.crop.circle.badge.questionmark", 0xEC36, IconWeight::regular}, // user-circle-dashed
    IconMapEntry{u"person.crop.circle.fill", 0xE4C4, IconWeight::fill}, // user-circle
    IconMapEntry{u"person.crop.circle.fill.badge.checkmark", 0xEC38, IconWeight::fill}, // user-circle-check
    IconMapEntry{u"person.wave.2", 0xE600, IconWeight::regular}, // chalkboard-teacher
    IconMapEntry{u"photo", 0xE2CA, IconWeight::regular}, // image
    IconMapEntry{u"play.circle", 0xE3D2, IconWeight::regular}, // play-circle
    IconMapEntry{u"play.fill", 0xE3D0, IconWeight::fill}, // play
    IconMapEntry{u"plus", 0xE3D4, IconWeight::regular}, // plus
    IconMapEntry{u"plus.circle.fill", 0xE3D6, IconWeight::fill}, // plus-circle
    IconMapEntry{u"plus.magnifyingglass", 0xE310, IconWeight::regular}, // magnifying-glass-plus
    IconMapEntry{u"point.3.connected.trianglepath.dotted", 0xEB58, IconWeight::regular}, // graph
    IconMapEntry{u"questionmark.circle", 0xE3E8, IconWeight::regular}, // question
    IconMapEntry{u"questionmark.circle.fill", 0xE3E8, IconWeight::fill}, // question
    IconMapEntry{u"questionmark.folder", 0xE8F8, IconWeight::regular}, // folder-dashed
    IconMapEntry{u"rectangle.inset.filled", 0xE3F0, IconWeight::fill}, // rectangle
    IconMapEntry{u"rectangle.on.rectangle", 0xE0F8, IconWeight::regular}, // cards
    IconMapEntry{u"rectangle.righthalf.inset.filled", 0xE870, IconWeight::fill}, // square-split-horizontal
    IconMapEntry{u"rectangle.split.3x1", 0xE546, IconWeight::regular}, // columns
    IconMapEntry{u"rectangle.stack", 0xE468, IconWeight::regular}, // stack-simple
    IconMapEntry{u"rectangle.stack.badge.plus", 0xEDF6, IconWeight::regular}, // stack-plus
    IconMapEntry{u"rectangle.stack.fill", 0xE468, IconWeight::fill}, // stack-simple
    IconMapEntry{u"shippingbox.fill", 0xE390, IconWeight::fill}, // package
    IconMapEntry{u"sidebar.right", 0xEC24, IconWeight::regular}, // sidebar-simple
    IconMapEntry{u"sidebar.trailing", 0xEC24, IconWeight::regular}, // sidebar-simple
    IconMapEntry{u"slider.horizontal.3", 0xE434, IconWeight::regular}, // sliders-horizontal
    IconMapEntry{u"sparkles", 0xE6A2, IconWeight::regular}, // sparkle
    IconMapEntry{u"speedometer", 0xE628, IconWeight::regular}, // gauge
    IconMapEntry{u"square.and.arrow.down", 0xE010, IconWeight::regular}, // tray-arrow-down
    IconMapEntry{u"square.and.pencil", 0xE34C, IconWeight::regular}, // note-pencil
    IconMapEntry{u"square.stack.3d.up", 0xE466, IconWeight::regular}, // stack
    IconMapEntry{u"square.stack.3d.up.fill", 0xE466, IconWeight::fill}, // stack
    IconMapEntry{u"squareshape.split.3x3", 0xEC8C, IconWeight::regular}, // grid-nine
    IconMapEntry{u"star.fill", 0xE46A, IconWeight::fill}, // star
    IconMapEntry{u"strikethrough", 0xE5C2, IconWeight::regular}, // text-strikethrough
    IconMapEntry{u"sun.max.fill", 0xE472, IconWeight::fill}, // sun
    IconMapEntry{u"tag.fill", 0xE478, IconWeight::fill}, // tag
    IconMapEntry{u"target", 0xE47C, IconWeight::regular}, // target
    IconMapEntry{u"testtube.2", 0xE7A0, IconWeight::regular}, // test-tube
    IconMapEntry{u"text.alignleft", 0xE484, IconWeight::regular}, // text-align-left
    IconMapEntry{u"text.append", 0xE0A8, IconWeight::regular}, // article
    IconMapEntry{u"text.magnifyingglass", 0xEBE0, IconWeight::regular}, // list-magnifying-glass
    IconMapEntry{u"textformat", 0xE48A, IconWeight::regular}, // text-t
    IconMapEntry{u"textformat.size", 0xE6EE, IconWeight::regular}, // text-aa
    IconMapEntry{u"timer", 0xE492, IconWeight::regular}, // timer
    IconMapEntry{u"trash", 0xE4A6, IconWeight::regular}, // trash
    IconMapEntry{u"tray", 0xE4AA, IconWeight::regular}, // tray
    IconMapEntry{u"tray.full", 0xE010, IconWeight::regular}, // tray-arrow-down
    IconMapEntry{u"tray.full.fill", 0xE4AA, IconWeight::fill}, // tray
    IconMapEntry{u"underline", 0xE5C4, IconWeight::regular}, // text-underline
    IconMapEntry{u"waveform.path", 0xE802, IconWeight::regular}, // waveform
    IconMapEntry{u"xmark", 0xE4F6, IconWeight::regular}, // x
    IconMapEntry{u"xmark.circle.fill", 0xE4F8, IconWeight::fill}, // x-circle
};

} // namespace

// Hands out a view of the table itself, not a copy. The array has static storage and its names
// point at string literals, so the span and the names in it stay valid for the whole run of the
// program. The order seen here is the search order, by UTF-16 code unit. The entries cannot be
// used to go back from a glyph to one name: "sidebar.right" and "sidebar.trailing" both carry
// 0xEC24 in the regular weight.
std::span<const IconMapEntry> iconMapEntries()
{
    // The span takes its length from the array, whose size is deduced from the entries, so adding
    // a row needs no count to be updated. The row must go in at its sorted place, though. A full
    // stop sorts before digits and letters, which gives the order "book", "book.fill",
    // "bookmark.fill", "books.vertical.fill".
    return iconMapTable;
}

// Keeps the substitute glyph in one place, so that iconGlyph and any caller wanting the same
// picture agree on it. It is built directly instead of being looked up, and so does not depend on
// the table holding a certain name, nor can a failed lookup call itself again.
IconGlyph fallbackIconGlyph()
{
    // The same code point and weight as the "square.stack.3d.up.fill" row. The two are written
    // separately, so a change to that row has to be repeated here if they are to keep drawing
    // alike.
    return IconGlyph{0xE466, IconWeight::fill}; // stack, as the default deck symbol draws it
}

// Finds the first row whose name is not less than the wanted one, then checks that it is the very
// same name. The match is exact and case-sensitive: "Folder" is not "folder", and no shorter name
// is tried when a longer one is missing, so "folder.gear" does not fall back to "folder". The
// weight comes from the row as well; nothing here reads a "fill" part out of the name.
IconGlyph iconGlyph(QStringView symbolName)
{
    // lower_bound needs the rows sorted by the same comparison as the lambda uses. A row out of
    // order raises no error; it can simply become unreachable, or hide others, and those names
    // would then draw the fallback. Of two rows with the same name only the first would be found.
    // With the present size a search takes about eight comparisons.
    const auto it = std::lower_bound(iconMapTable.begin(), iconMapTable.end(), symbolName,
                                     [](const IconMapEntry &entry, QStringView name) { return entry.symbolName < name; });
    // The end test must come first, because a name after the last row, such as "zoom", gives the
    // end iterator, which may not be dereferenced. The name test is needed because the search
    // stops at the next greater row when there is no match: "folder.gear" lands on
    // "forward.end.fill", whose glyph would be wrong for it.
    if (it == iconMapTable.end() || it->symbolName != symbolName)
        return fallbackIconGlyph();
    // Copies the two drawing values and leaves the name behind, so the result does not depend on
    // how long the text behind symbolName lives. "folder" and "folder.fill" both give 0xE24A here
    // and differ in the weight alone.
    return IconGlyph{it->codePoint, it->weight};
}

// Tells a mapped name from one that only gets the fallback. Comparing the result of iconGlyph with
// fallbackIconGlyph cannot do this, since "square.stack.3d.up.fill" is mapped and gives an equal
// glyph. The test is as exact and case-sensitive as the lookup and relies on the same sorted
// table, so both agree on which names exist.
bool hasIconGlyph(QStringView symbolName)
{
    // binary_search calls its comparison with the row and the wanted value in either order.
    // Wrapping the name in an entry lets one lambda with two equal parameter types serve both
    // directions. The code point 0 and the regular weight are mere filling: the lambda compares
    // names only, so a row in the fill weight is found just as well.
    return std::binary_search(iconMapTable.begin(), iconMapTable.end(), IconMapEntry{symbolName, 0, IconWeight::regular},
                              [](const IconMapEntry &a, const IconMapEntry &b) { return a.symbolName < b.symbolName; });
}

// Gives the character only; the weight is not part of the text. The regular and the fill form of a
// symbol therefore become equal strings, for example U+E24A for both folder names, and the caller
// has to pick the font by glyph.weight or the wrong form is drawn.
QString iconGlyphText(IconGlyph glyph)
{
    // fromUcs4 reads from a pointer, so the single code point is put into an array of one element
    // first.
    const char32_t codePoint[] = {glyph.codePoint};
    // The length 1 must be given, because the array has no terminating zero and the default length
    // would make fromUcs4 read on until it met one. The code points in the table lie in the
    // private use area below U+10000, so each becomes one QChar; a larger one would become a
    // surrogate pair, and the string would have a size of two.
    return QString::fromUcs4(codePoint, 1);
}

} // namespace tavrel
