// The open-tab rules, the tab titles and the list column's count line and sort orders.

#include "Notes/NoteNavigatorRows.h"
#include "Notes/NoteTabSet.h"
#include "Notes/NoteWorkspaceController.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tavrel::note_tab_tests {

// Tabs named by one letter each, so a table row reads as the strip does.
QUuid tabLetterID(QChar letter)
{
    // The letter's code is written as two hex digits at the end of a fixed id: 'a' is 0x61, so its
    // id ends in 000000000061. Equal letters give equal ids, which lets separately built sets be
    // compared.
    return QUuid(QStringLiteral("00000000-0000-4000-8000-0000000000%1").arg(letter.unicode(), 2, 16, QLatin1Char('0')));
}

// Fills the fields directly instead of calling open(), so neither the starting state nor the
// expected one depends on the operations under test. Without an active letter, activeID stays as a
// new set has it.
NoteTabSet tabSetOf(const QString &letters, std::optional<QChar> active)
{
    NoteTabSet tabs;
    for (QChar letter : letters)
        tabs.openIDs.append(tabLetterID(letter));
    if (active)
        tabs.activeID = tabLetterID(*active);
    return tabs;
}

// The letters' order has no effect here, as keepOnly() takes a set. The strip's own order is what
// has to survive.
QSet<QUuid> tabLetterSet(const QString &letters)
{
    QSet<QUuid> ids;
    for (QChar letter : letters)
        ids.insert(tabLetterID(letter));
    return ids;
}

// One table row: the strip before, a single change, and the strip expected after it.
struct TabSetCase {
    const char *name;
    QString openBefore;
    std::optional<QChar> activeBefore;
    std::function<void(NoteTabSet &)> change;
    QString openAfter;
    std::optional<QChar> activeAfter;
};

} // namespace tavrel::note_tab_tests

namespace tavrel {

TEST(NoteTabSet, OperationsFollowTheTabRules)
{
    using namespace note_tab_tests;
    const QUuid a = tabLetterID(u'a');
    const QUuid b = tabLetterID(u'b');
    const QUuid c = tabLetterID(u'c');
    // Stands in none of the strips, for closing an id that isn't open.
    const QUuid x = tabLetterID(u'x');
    // Steps wrap around the strip in both directions. From 'a' at index 0 of three tabs, a step of
    // -7 lands on -7 mod 3 = 2, which is 'c'. The closing rules and keepOnly() differ: closing the
    // active tab prefers the right neighbour, whereas keepOnly() goes to the last tab left, so
    // dropping 'b' and 'd' from "abcd" activates 'c'.
    const QList<TabSetCase> cases{
        {"open into an empty set", "", std::nullopt, [a](NoteTabSet &t) { t.open(a); }, "a", u'a'},
        {"open appends and activates", "ab", u'a', [c](NoteTabSet &t) { t.open(c); }, "abc", u'c'},
        {"reopening an open id adds no tab", "abc", u'c', [a](NoteTabSet &t) { t.open(a); }, "abc", u'a'},
        {"closing an id not open changes nothing", "abc", u'b', [x](NoteTabSet &t) { t.close(x); }, "abc", u'b'},
        {"closing the active middle tab activates its right neighbour", "abc", u'b',
         [b](NoteTabSet &t) { t.close(b); }, "ac", u'c'},
        {"closing the active last tab activates the new last", "abc", u'c', [c](NoteTabSet &t) { t.close(c); }, "ab", u'b'},
        {"closing the active first tab activates the next", "abc", u'a', [a](NoteTabSet &t) { t.close(a); }, "bc", u'b'},
        {"closing the only tab leaves none active", "a", u'a', [a](NoteTabSet &t) { t.close(a); }, "", std::nullopt},
        {"closing an inactive tab keeps the active one", "abc", u'c', [a](NoteTabSet &t) { t.close(a); }, "bc", u'c'},
        {"next on the last tab wraps to the first", "abc", u'c', [](NoteTabSet &t) { t.moveActive(1); }, "abc", u'a'},
        {"previous on the first tab wraps to the last", "abc", u'a', [](NoteTabSet &t) { t.moveActive(-1); }, "abc", u'c'},
        {"a long step wraps as often as it needs", "abc", u'a', [](NoteTabSet &t) { t.moveActive(-7); }, "abc", u'c'},
        {"a single tab stays active", "a", u'a', [](NoteTabSet &t) { t.moveActive(1); }, "a", u'a'},
        {"no active tab: a step does nothing", "abc", std::nullopt, [](NoteTabSet &t) { t.moveActive(1); }, "abc",
         std::nullopt},
        {"keepOnly that drops the active tab activates the last one left", "abcd", u'b',
         [](NoteTabSet &t) { t.keepOnly(tabLetterSet(QStringLiteral("ac"))); }, "ac", u'c'},
        {"keepOnly that drops every tab leaves none active", "ab", u'a',
         [](NoteTabSet &t) { t.keepOnly({}); }, "", std::nullopt},
        {"keepOnly of inactive tabs keeps the active one", "abc", u'a',
         [](NoteTabSet &t) { t.keepOnly(tabLetterSet(QStringLiteral("ab"))); }, "ab", u'a'},
        {"keepOnly without an active tab activates none", "abc", std::nullopt,
         [](NoteTabSet &t) { t.keepOnly(tabLetterSet(QStringLiteral("c"))); }, "c", std::nullopt},
    };
    for (const TabSetCase &row : cases) {
        // Each row starts from a set of its own, so rows can't influence one another.
        NoteTabSet tabs = tabSetOf(row.openBefore, row.activeBefore);
        row.change(tabs);
        // Compares whole sets, so tab order and active tab are checked together, and the row's
        // name tells which rule broke.
        EXPECT_EQ(tabs, tabSetOf(row.openAfter, row.activeAfter)) << row.name;
    }
}

// Up to 24 characters stay whole, and a longer title becomes its first 23 and an ellipsis, 24 in
// all. Spaces are trimmed after the cut, so the result can be shorter: 20 letters, three spaces
// and "dddd" make 27, the first 23 end in the three spaces, and 20 letters and the ellipsis
// remain. A leading space still uses up one of the 23, which leaves 22 letters. A line break is
// not trimmed.
TEST(NoteTabTitle, LongTitlesAreCutByUserPerceivedCharacters)
{
    const QString ellipsis(QChar(0x2026));
    // Each flag takes four UTF-16 units, so 24 flags have a QString size of 96 and still must not
    // be cut. Counting units or code points would fail these rows and could split a flag in half.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA"); // two code points, one character
    const QString accented = QStringLiteral("e\u0301"); // e and a combining accent, one character
    const struct {
        const char *name;
        QString full;
        QString shown;
    } cases[] = {
        {"24 characters stay whole", QString(24, u'a'), QString(24, u'a')},
        {"25 characters become 23 and an ellipsis", QString(25, u'b'), QString(23, u'b') + ellipsis},
        {"spaces at the cut are dropped", QString(20, u'c') + QStringLiteral("   dddd"), QString(20, u'c') + ellipsis},
        {"a leading space is dropped", QStringLiteral(" ") + QString(30, u'e'), QString(22, u'e') + ellipsis},
        {"a line break at the cut stays", QString(22, u'f') + QStringLiteral("\nggg"),
         QString(22, u'f') + QStringLiteral("\n") + ellipsis},
        {"24 flags stay whole", flag.repeated(24), flag.repeated(24)},
        {"25 flags become 23", flag.repeated(25), flag.repeated(23) + ellipsis},
        {"accented letters count once", accented.repeated(25), accented.repeated(23) + ellipsis},
        {"an empty title stays empty", QString(), QString()},
    };
    for (const auto &row : cases)
        EXPECT_EQ(noteTabTitle(row.full), row.shown) << row.name;
}

// The noun agrees with the total and not with the number shown, hence "0 of 1 note" but "0 notes".
// The narrowed flag alone decides on the "of" form, and large numbers get no group separator.
TEST(NoteNavigatorCount, TheNounFollowsTheTotalAndNarrowingShowsBoth)
{
    const struct {
        qsizetype shown;
        qsizetype total;
        bool isNarrowed;
        const char *text;
    } cases[] = {
        {0, 0, false, "0 notes"},   {1, 1, false, "1 note"},         {12, 12, false, "12 notes"},
        {3, 12, true, "3 of 12 notes"}, {0, 1, true, "0 of 1 note"}, {1000, 1000, false, "1000 notes"},
    };
    for (const auto &row : cases)
        EXPECT_EQ(noteNavigatorCountText(row.shown, row.total, row.isNarrowed), QString::fromUtf8(row.text));
}

// Three steps lead back to the start, so repeated use of one command reaches all three stages.
TEST(NoteFocusStage, StepsStandardDocumentImmersiveAndRoundAgain)
{
    EXPECT_EQ(nextStage(NoteFocusStage::standard), NoteFocusStage::document);
    EXPECT_EQ(nextStage(NoteFocusStage::document), NoteFocusStage::immersive);
    EXPECT_EQ(nextStage(NoteFocusStage::immersive), NoteFocusStage::standard);
}

} // namespace tavrel
