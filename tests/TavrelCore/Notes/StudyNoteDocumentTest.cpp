/*
 * Checks what is derived from a note's blocks: their order, the title, the preview and the time of
 * the last change. A document sorts its blocks by order key, takes the title from the first one
 * and builds the preview from those after it. The later tests call the title and preview functions
 * directly to pin down how white space, long text and blocks without text are handled. Block
 * operations are also compared by value here.
 */
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteText.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::idOf;
using testing::paragraphBlock;

TEST(StudyNoteDocumentTest, BlocksAreSortedAndGiveTitlePreviewAndUpdate)
{
    const QUuid note = idOf(1);
    const QDateTime base = testing::studyNoteWithID(note).createdAt;
    // Given out of order on purpose. a0 is a prefix of a0V and so sorts before it, and a0V sorts
    // before a1.
    const StudyNoteDocument document(testing::studyNoteWithID(note),
                                     {testing::studyNoteBlock(note, "a1", paragraphBlock(idOf(11), "third"), base.addSecs(30)),
                                      testing::studyNoteBlock(note, "a0", paragraphBlock(idOf(12), "first"), base.addSecs(10)),
                                      testing::studyNoteBlock(note, "a0V", paragraphBlock(idOf(13), "second"), base.addSecs(20))});
    QStringList keys;
    for (const auto &block : document.blocks())
        keys.append(block.orderKey.rawValue());
    EXPECT_EQ(keys, (QStringList{"a0", "a0V", "a1"}));
    EXPECT_EQ(document.title(), QStringLiteral("first"));
    EXPECT_EQ(document.preview(), QStringLiteral("second third"));
    EXPECT_EQ(document.cardBlocks().size(), 3u);
    // The latest time wins among the note's own and those of its blocks, here 30 seconds from the
    // block keyed a1.
    EXPECT_EQ(document.updatedAt(), base.addSecs(30)); // a block edited after the note

    StudyNote edited = document.note();
    // Now the note's own change, at 60 seconds, is later than the newest block at 30, so it
    // decides.
    edited.metadataUpdatedAt = base.addSecs(60);
    EXPECT_EQ(StudyNoteDocument(edited, document.blocks()).updatedAt(), base.addSecs(60));

    const StudyNoteDocument empty(testing::studyNoteWithID(note), {});
    EXPECT_EQ(empty.title(), QString());
    EXPECT_EQ(empty.preview(), QString());
    EXPECT_TRUE(empty.cardBlocks().empty());
    EXPECT_EQ(empty.updatedAt(), empty.note().metadataUpdatedAt);

    const StudyNoteDocument single = testing::studyNoteDocument(note, {paragraphBlock(idOf(2), "Only")});
    EXPECT_EQ(single.title(), QStringLiteral("Only"));
    EXPECT_EQ(single.preview(), QString());

    // A non-text first block titles nothing, whatever follows.
    const StudyNoteDocument imageFirst = testing::studyNoteDocument(
        note, {CardBlock{idOf(3), BlockKind::divider()}, paragraphBlock(idOf(4), "Text below")});
    EXPECT_EQ(imageFirst.title(), QString());
    // The text isn't promoted to title, so it stays in the preview.
    EXPECT_EQ(imageFirst.preview(), QStringLiteral("Text below"));
}

TEST(StudyNoteDocumentTest, OperationsCompareCaseAndValues)
{
    const FractionalOrderKey key = FractionalOrderKey::first();
    const QDateTime at = testing::kReferenceNow;
    const auto move = StudyNoteBlockOperation::move(idOf(1), key, at);
    EXPECT_EQ(move, StudyNoteBlockOperation::move(idOf(1), key, at));
    // The time is part of the value: the same move made one second later is a different operation.
    EXPECT_NE(move, StudyNoteBlockOperation::move(idOf(1), key, at.addSecs(1)));
    EXPECT_NE(StudyNoteBlockOperation::remove(idOf(1)), StudyNoteBlockOperation::remove(idOf(2)));
    // Equal operations must hash alike, or hashed containers would treat them as distinct.
    EXPECT_EQ(qHash(move), qHash(StudyNoteBlockOperation::move(idOf(1), key, at)));
}

TEST(StudyNoteTitleTest, TitleFromTheFirstBlock)
{
    // 119 x, a space and 10 y make 130 characters. A cut at 120 would end on the space, which is
    // dropped, leaving the 119 x.
    const QString long130 = QString(119, u'x') + QStringLiteral(" ") + QString(10, u'y');
    ListBlock list;
    list.items = {ListItem{RichText{{InlineRun::span(QStringLiteral("a"))}}, {}},
                  ListItem{RichText{{InlineRun::span(QStringLiteral("b"))}}, {}}};
    struct Case {
        const char *name;
        std::optional<CardBlock> block;
        QString title;
    };
    // Line breaks, including U+2028 and a run of CR LF pairs, become one space, while a tab stays.
    // In the character case each e with its combining accent is two QChars but counts as one
    // character: 125 of them are cut to 120, which is 240 QChars. List items are joined by a
    // bullet, and formula and image blocks give an empty title.
    const std::vector<Case> cases{
        {"none", std::nullopt, {}},
        {"heading with spaces", testing::headingBlock(idOf(1), 1, QStringLiteral("  Cell biology  ")), "Cell biology"},
        {"lines around a blank line", paragraphBlock(idOf(1), QStringLiteral("Cell\r\n\r\nbiology")), "Cell biology"},
        {"inner tabs stay", paragraphBlock(idOf(1), QStringLiteral("a\tb\u2028c")), "a\tb c"},
        {"cut without a trailing space", paragraphBlock(idOf(1), long130), QString(119, u'x')},
        {"cut counts characters", paragraphBlock(idOf(1), QString(125, QChar(0x00E9)).replace(QChar(0x00E9), QStringLiteral("e\u0301"))),
         QString(120, QChar(0x00E9)).replace(QChar(0x00E9), QStringLiteral("e\u0301"))},
        {"list", CardBlock{idOf(1), BlockKind::list(list)}, QStringLiteral("a \u2022 b")},
        {"formula", testing::formulaBlock(idOf(1), QStringLiteral("x^2")), {}},
        {"image", CardBlock{idOf(1), BlockKind::image(ImageBlock{idOf(9), std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt})}, {}},
    };
    for (const auto &c : cases) {
        // Adds the case's name to a failure message, since all cases share one EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StudyNoteTitle::fromFirstBlock(c.block), c.title);
    }
}

TEST(StudyNoteTitleTest, PreviewSkipsNonTextBlocksAndStopsAtTheMaximum)
{
    // The formula and the blank paragraph add neither text nor an extra space between one and two.
    EXPECT_EQ(StudyNotePreview::text({testing::formulaBlock(idOf(1), QStringLiteral("x")), paragraphBlock(idOf(2), " one "),
                                      paragraphBlock(idOf(3), "\n"), paragraphBlock(idOf(4), "two\nlines")}),
              QStringLiteral("one two lines"));
    const QString block100 = QString(100, u'a');
    const QString preview = StudyNotePreview::text({paragraphBlock(idOf(1), block100), paragraphBlock(idOf(2), block100),
                                                    paragraphBlock(idOf(3), QStringLiteral("never read"))});
    // The limit is 140 characters: 100 from the first block, one joining space and 39 from the
    // second. That fills it, so nothing from the third block appears.
    EXPECT_EQ(preview, block100 + u' ' + QString(39, u'a'));
    // The text is cut without an ellipsis (U+2026) to mark it.
    EXPECT_FALSE(preview.endsWith(u'\u2026'));
}

} // namespace
} // namespace tavrel
