/*
 * Checks the built-in study note outlines and the properties that a new note takes from its
 * template. templateBlockShapes turns the blocks from makeBlocks() into short strings, so a whole
 * outline can be compared with one readable list, and it fails the running test itself when a
 * block carries unexpected content. Identity is checked from two sides: block ids must be fresh on
 * each call, while a template's own id decides the kind of note.
 */
#include "Notes/StudyNoteTemplate.h"

#include "CardContent/CardContentDocument.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tavrel {
namespace {

// "h1 Lecture", "p", "list 3", "divider": the kind and text of each block, for comparing outlines.
QStringList templateBlockShapes(const QList<CardBlock> &blocks)
{
    QStringList shapes;
    for (const CardBlock &block : blocks) {
        // Plain content is rebuilt from the heading's own text and compared with the original, so
        // a heading with formatting beyond plain text fails here although its shape string would
        // look right.
        if (const auto *heading = block.kind.as<BlockKind::Heading>()) {
            EXPECT_EQ(heading->content, ParagraphContent::plain(heading->content.text.plainText()));
            shapes.append(QStringLiteral("h%1 %2").arg(heading->level).arg(heading->content.text.plainText()));
        } else if (const auto *paragraph = block.kind.as<BlockKind::Paragraph>()) {
            EXPECT_EQ(paragraph->content, ParagraphContent::plain(QString()));
            shapes.append(QStringLiteral("p"));
        } else if (const auto *list = block.kind.as<BlockKind::List>()) {
            EXPECT_EQ(list->list.style, ListStyle::bullet);
            // Each bullet must be one empty text run, so "list 3" stands for three blank bullets
            // and not merely for three items.
            for (const ListItem &item : list->list.items)
                EXPECT_EQ(item, (ListItem{RichText{{InlineRun::span(QString())}}, {}}));
            shapes.append(QStringLiteral("list %1").arg(list->list.items.size()));
        } else if (block.kind.as<BlockKind::Divider>()) {
            shapes.append(QStringLiteral("divider"));
        } else {
            // An unhandled kind still takes a place in the result, so the comparison shows where
            // it stands instead of a shorter list.
            shapes.append(QStringLiteral("?"));
        }
    }
    return shapes;
}

TEST(StudyNoteTemplateTest, BuiltInOutlinesBecomeTheirBlocks)
{
    const QList<StudyNoteTemplate> &all = StudyNoteTemplate::builtIns();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all.first(), StudyNoteTemplate::lecture());
    EXPECT_EQ(all.last(), StudyNoteTemplate::summaryTemplate());
    EXPECT_EQ(StudyNoteTemplate::exam().name, QStringLiteral("Exam question"));

    EXPECT_EQ(templateBlockShapes(StudyNoteTemplate::lecture().makeBlocks()),
              (QStringList{"h1 Lecture", "h2 Summary", "p", "h2 Concepts", "list 3", "h2 Definitions", "list 2",
                           "h2 Formulas", "p", "h2 Open questions", "list 2"}));
    EXPECT_EQ(templateBlockShapes(StudyNoteTemplate::summaryTemplate().makeBlocks()),
              (QStringList{"h1 Summary", "h2 In one paragraph", "p", "h2 Key points", "list 4", "divider",
                           "h2 Still unclear", "list 2"}));
    // For these two outlines the count alone is fixed; their wording can change without touching
    // this test.
    EXPECT_EQ(StudyNoteTemplate::exercise().makeBlocks().size(), 9u);
    EXPECT_EQ(StudyNoteTemplate::exam().makeBlocks().size(), 9u);

    // Two calls: the same shapes, no shared ids.
    const QList<CardBlock> first = StudyNoteTemplate::exercise().makeBlocks();
    const QList<CardBlock> second = StudyNoteTemplate::exercise().makeBlocks();
    EXPECT_EQ(templateBlockShapes(first), templateBlockShapes(second));
    QSet<QUuid> ids;
    for (const auto *blocks : {&first, &second}) {
        for (const CardBlock &block : *blocks)
            ids.insert(block.id);
    }
    // A set drops duplicates: 9 + 9 blocks must leave 18 ids, and a repeat within one call or
    // between the two would leave fewer.
    EXPECT_EQ(ids.size(), qsizetype(first.size() + second.size()));

    // A count below zero still yields the list block, with its size held at 0.
    const StudyNoteTemplate::Item negative{StudyNoteTemplate::Item::BulletPlaceholder{-2}};
    EXPECT_EQ(templateBlockShapes(negative.makeBlocks()), QStringList{"list 0"});
}

TEST(StudyNoteTemplateTest, InitialPropertiesTakeTheKindOfABuiltInID)
{
    const std::vector<std::pair<const StudyNoteTemplate *, std::optional<StudyNoteKind>>> cases{
        {&StudyNoteTemplate::lecture(), StudyNoteKind::lecture},
        {&StudyNoteTemplate::exercise(), StudyNoteKind::exercise},
        {&StudyNoteTemplate::exam(), StudyNoteKind::exam},
        {&StudyNoteTemplate::summaryTemplate(), StudyNoteKind::summary},
    };
    for (const auto &[noteTemplate, kind] : cases) {
        StudyNoteProperties expected;
        expected.kind = kind;
        EXPECT_EQ(noteTemplate->initialProperties(), expected);
    }
    // The copy keeps everything of the lecture except its id, so the empty properties show that
    // the kind is looked up by id.
    StudyNoteTemplate custom = StudyNoteTemplate::lecture();
    custom.id = QStringLiteral("custom.lecture");
    EXPECT_EQ(custom.initialProperties(), StudyNoteProperties::empty());
}

} // namespace
} // namespace tavrel
