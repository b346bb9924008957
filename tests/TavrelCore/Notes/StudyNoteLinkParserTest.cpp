/*
 * Pins down how double-bracket links are read from note text: where a link begins and ends, how
 * its inside splits into target, section and display text, how much surrounding text is kept, and
 * how titles are normalised. A table drives references on plain strings, context takes a range of
 * the same kind, and occurrences goes through a whole document, adding note and block ids to what
 * is found. Ranges include the lower bound and exclude the upper.
 */
#include "Notes/StudyNoteLinkParser.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::idOf;

// An empty links list means that the text must give no link at all.
struct LinkParserCase {
    const char *text;
    // target, section, display text ("" = absent), lower bound, upper bound; one row per link found
    std::vector<std::tuple<const char *, const char *, const char *, qint64, qint64>> links;
};

// The scan goes left to right and a later opening pair replaces an unfinished one: in "[[a [[b]]"
// the link starts at 4. In "[[[a]]" the first two brackets open and the third belongs to the
// target, while in "[[a]]]" the first closing pair ends the link and the last bracket is left
// over.
TEST(StudyNoteLinkParserTest, FindsLinksAsTheScanRulesSay)
{
    // The first bar splits off the display text before the first # splits off the section, so
    // "[[a|b#c]]" has no section but "[[a#b#c]]" has "b#c". Parts are trimmed at their ends only;
    // the double space inside "Cell  Biology" stays. In the first row, "See " takes 4 characters
    // and the link 16, hence 4 to 20.
    const std::vector<LinkParserCase> cases{
        {"See [[Cell biology]].", {{"Cell biology", "", "", 4, 20}}},
        {"[[ Cell  Biology # Mitosis | the cell cycle ]]", {{"Cell  Biology", "Mitosis", "the cell cycle", 0, 46}}},
        {"[[a#]]", {{"a", "", "", 0, 6}}},
        {"[[a|]]", {{"a", "", "", 0, 6}}},
        {"[[a# |b]]", {{"a", "", "b", 0, 9}}},
        {"[[a#b#c]]", {{"a", "b#c", "", 0, 9}}},
        {"[[a|b#c]]", {{"a", "", "b#c", 0, 9}}},
        {"[[a|b|c]]", {{"a", "", "b|c", 0, 9}}},
        {"[[]][[a]]", {{"a", "", "", 4, 9}}},
        {"[[a [[b]]", {{"b", "", "", 4, 9}}},
        {"[[[a]]", {{"[a", "", "", 0, 6}}},
        {"[[a]]]", {{"a", "", "", 0, 5}}},
        {"x[[a]]", {{"a", "", "", 1, 6}}},
        {"[[a]] and [[b]]", {{"a", "", "", 0, 5}, {"b", "", "", 10, 15}}},
        {"[[a]", {}},
        {"[[a", {}},
        {"[[]]", {}},
        {"[[   ]]", {}},
        {"[[#Mitosis]]", {}},
        {"[[|shown]]", {}},
        {"[", {}},
        // ranges count user-perceived characters: the flag and the accented e are one each
        {"\U0001F1E9\U0001F1EA e\u0301 [[Caf\u00e9]]", {{"Caf\u00e9", "", "", 4, 12}}},
        // a bracket carrying a combining mark is no bracket
        {"[\u0301[a]]", {}},
    };
    for (const LinkParserCase &row : cases) {
        SCOPED_TRACE(row.text);
        const QList<StudyNoteLinkReference> found = StudyNoteLinkParser::references(QString::fromUtf8(row.text));
        // Asserted, not just expected, because the loop below indexes found by the row's link
        // count.
        ASSERT_EQ(found.size(), qsizetype(row.links.size()));
        for (std::size_t i = 0; i < row.links.size(); ++i) {
            const auto &[target, section, display, lower, upper] = row.links[i];
            const StudyNoteLinkReference &reference = found[qsizetype(i)];
            EXPECT_EQ(reference.target, QString::fromUtf8(target));
            EXPECT_EQ(reference.section.value_or(QString()), QString::fromUtf8(section));
            // Presence is checked on its own, since value_or makes an absent section and an empty
            // one look alike; "[[a#]]" must give an absent one.
            EXPECT_EQ(reference.section.has_value(), *section != '\0');
            EXPECT_EQ(reference.displayText.value_or(QString()), QString::fromUtf8(display));
            EXPECT_EQ(reference.displayText.has_value(), *display != '\0');
            EXPECT_EQ(reference.range, (StudyNoteLinkRange{lower, upper}));
        }
    }
}

TEST(StudyNoteLinkParserTest, ContextCutsNinetyCharactersEitherSideWithEllipses)
{
    const QString link = QStringLiteral("[[a]]");
    // Numbers of filler characters before and after the link, and whether an ellipsis is due on
    // each side.
    struct ContextCase {
        qsizetype before;
        qsizetype after;
        bool leading;
        bool trailing;
    };
    // 90 characters fit exactly, while 91 lose one and gain an ellipsis; the last row shows that
    // the two sides are cut independently.
    for (const ContextCase row : {ContextCase{90, 90, false, false}, ContextCase{91, 91, true, true},
                                  ContextCase{3, 200, false, true}}) {
        SCOPED_TRACE(row.before);
        const QString text = QString(row.before, QLatin1Char('x')) + link + QString(row.after, QLatin1Char('y'));
        // The link is 5 characters long. With plain ASCII text, QString sizes and character counts
        // agree, so sizes can serve as range bounds.
        const QString context = StudyNoteLinkParser::context({row.before, row.before + 5}, text);
        EXPECT_EQ(context.startsWith(QChar(0x2026)), row.leading);
        EXPECT_EQ(context.endsWith(QChar(0x2026)), row.trailing);
        EXPECT_TRUE(context.contains(link));
        // For 91 and 91 this is 90 + 5 + 90 plus two ellipses, 187; for 3 and 200 it is 3 + 5 + 90
        // plus one, 99.
        EXPECT_EQ(context.size(), std::min<qsizetype>(row.before, 90) + 5 + std::min<qsizetype>(row.after, 90)
                                      + (row.leading ? 1 : 0) + (row.trailing ? 1 : 0));
    }
    // Whitespace at the piece's ends goes before the ellipsis is added.
    const QString spaced = QString(100, QLatin1Char('x')) + QString(5, QLatin1Char(' ')) + QStringLiteral("[[a]]") + QStringLiteral("  ");
    // Of the 105 characters before the link the last 90 are kept: 85 x and the 5 spaces, which
    // stay because they are inside the piece. The two spaces at the end are trimmed, and as
    // nothing was cut there, no ellipsis follows.
    EXPECT_EQ(StudyNoteLinkParser::context({105, 110}, spaced),
              QString(QChar(0x2026)) + QString(85, QLatin1Char('x')) + QStringLiteral("     [[a]]"));
}

TEST(StudyNoteLinkParserTest, OccurrencesFollowBlocksAndReadMarkedListAndCodeText)
{
    const QUuid note = idOf(1);
    // The link begins in a plain run and ends in a bold one, so it is found only if the runs are
    // joined before the scan.
    const CardBlock halfBold{idOf(10), BlockKind::paragraph(ParagraphContent{
                                           RichText{{InlineRun::span(QStringLiteral("see [[Cell ")),
                                                     InlineRun::span(QStringLiteral("biology]]"), {TextMark::bold()})}},
                                           {}})};
    // The link sits in a child item, so the reading has to go down into nested lists.
    const CardBlock list{idOf(11), BlockKind::list(ListBlock{ListStyle::bullet,
                                                             {ListItem{RichText{{InlineRun::span(QStringLiteral("x"))}},
                                                                       {ListItem{RichText{{InlineRun::span(QStringLiteral("[[Nested]]"))}}, {}}}}}})};
    const CardBlock code{idOf(12), BlockKind::codeBlock(std::nullopt, QStringLiteral("int [[Code]];"))};
    // The formula lies inside the brackets and is read as text between dollar signs, which gives
    // the target "f $x$".
    const CardBlock formula{idOf(13), BlockKind::paragraph(ParagraphContent{
                                          RichText{{InlineRun::span(QStringLiteral("[[f ")), InlineRun::inlineFormula(QStringLiteral("x")),
                                                    InlineRun::span(QStringLiteral("]]"))}},
                                          {}})};
    const StudyNoteDocument document = testing::studyNoteDocument(note, {halfBold, list, code, formula});
    const QList<StudyNoteLinkOccurrence> found = StudyNoteLinkParser::occurrences(document);
    QStringList targets;
    for (const StudyNoteLinkOccurrence &occurrence : found) {
        EXPECT_EQ(occurrence.sourceNoteID, note);
        targets.append(occurrence.reference.target);
    }
    EXPECT_EQ(targets, (QStringList{"Cell biology", "Nested", "Code", "f $x$"}));
    EXPECT_EQ(found[0].sourceBlockID, idOf(10));
    EXPECT_EQ(found[0].context, QStringLiteral("see [[Cell biology]]"));
    EXPECT_EQ(found[2].sourceBlockID, idOf(12));
}

TEST(StudyNoteLinkParserTest, NormalisedTitlesFoldSpacingAndCaseOnly)
{
    EXPECT_EQ(StudyNoteLinkParser::normalizedTitle(QStringLiteral("  Cell\tBiology\n")), QStringLiteral("cell biology"));
    EXPECT_EQ(StudyNoteLinkParser::normalizedTitle(QStringLiteral("CELL   biology")), QStringLiteral("cell biology"));
    EXPECT_NE(StudyNoteLinkParser::normalizedTitle(QStringLiteral("Caf\u00e9")),
              StudyNoteLinkParser::normalizedTitle(QStringLiteral("Cafe")));
    // The composed and the decomposed accent are one title, though dropping the accent, as checked
    // above, makes another.
    EXPECT_EQ(StudyNoteLinkParser::normalizedTitle(QStringLiteral("Caf\u00e9")),
              StudyNoteLinkParser::normalizedTitle(QStringLiteral("Cafe\u0301")));
    // The line separator counts as whitespace, so nothing is left of this title.
    EXPECT_EQ(StudyNoteLinkParser::normalizedTitle(QStringLiteral(" \u2028 ")), QString());
}

} // namespace
} // namespace tavrel
