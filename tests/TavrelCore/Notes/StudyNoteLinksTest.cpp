/*
 * Covers the value types that describe links: the normal form of a title, a reference written back
 * as markup, its label, and the ids that tell outgoing links and backlinks apart. The references
 * are built by hand with no parsing or store, so their ranges are simply given.
 */
#include "Notes/StudyNoteLinks.h"

#include "TestValues.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(StudyNoteLinkReferenceTest, NormalFormTrimsCollapsesLowerCasesAndComposes)
{
    // Tab, newline, line separator and no-break space all count as whitespace: a run inside the
    // text becomes one space, and a text of nothing else becomes empty.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("  Cell\t\nBiology "), QStringLiteral("cell biology")},
        {QStringLiteral("Cell  \u2028 BIOLOGY"), QStringLiteral("cell biology")},
        {QStringLiteral("Caf\u00e9"), QStringLiteral("caf\u00e9")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("caf\u00e9")}, // canonically equivalent, one form
        {QStringLiteral("Cafe"), QStringLiteral("cafe")},            // no accent folding
        {QStringLiteral("\u00a0 \n"), QString()},
    };
    for (const auto &[text, normal] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(StudyNoteLinkReference::normalized(text), normal);
    }
    EXPECT_EQ((StudyNoteLinkReference{QStringLiteral("Cell  Biology"), {}, {}, {}}).normalizedTarget(),
              QStringLiteral("cell biology"));
}

TEST(StudyNoteLinkReferenceTest, MarkupAndLabel)
{
    const StudyNoteLinkReference bare{QStringLiteral("Mitosis"), std::nullopt, std::nullopt, {0, 11}};
    EXPECT_EQ(bare.markup(), QStringLiteral("[[Mitosis]]"));
    // The argument replaces the target alone. As the full reference below shows, section and
    // display text are carried over unchanged.
    EXPECT_EQ(bare.markup(QStringLiteral("Cell division")), QStringLiteral("[[Cell division]]"));
    // Without a display text the label falls back to the target.
    EXPECT_EQ(bare.displayLabel(), QStringLiteral("Mitosis"));

    const StudyNoteLinkReference full{QStringLiteral("Cell biology"), QStringLiteral("Mitosis"),
                                      QStringLiteral("the cell cycle"), {4, 48}};
    EXPECT_EQ(full.markup(), QStringLiteral("[[Cell biology#Mitosis|the cell cycle]]"));
    EXPECT_EQ(full.markup(QStringLiteral("Biology")), QStringLiteral("[[Biology#Mitosis|the cell cycle]]"));
    EXPECT_EQ(full.displayLabel(), QStringLiteral("the cell cycle"));
}

TEST(StudyNoteLinkReferenceTest, LinkIdentifiersAndBrokenLinks)
{
    const QUuid block = testing::uuid("0a1b2c3d-0000-0000-0000-00000000000e");
    // Both references have the same target and stand in the same block, so only the lower bounds,
    // 3 and 20, can keep the link ids apart.
    const StudyNoteLinkReference first{QStringLiteral("A"), {}, {}, {3, 8}};
    const StudyNoteLinkReference second{QStringLiteral("A"), {}, {}, {20, 25}};
    const StudyNoteOutgoingLink broken{block, first, std::nullopt};
    const StudyNoteOutgoingLink resolved{block, second, testing::idOf(5)};
    // The block id in upper case, then the range's lower bound.
    EXPECT_EQ(broken.id(), QStringLiteral("0A1B2C3D-0000-0000-0000-00000000000E|3"));
    EXPECT_NE(broken.id(), resolved.id());
    // Being broken depends on the missing note id; the two links are otherwise alike but for their
    // range.
    EXPECT_TRUE(broken.isBroken());
    EXPECT_FALSE(resolved.isBroken());

    const StudyNoteBacklink backlink{testing::idOf(1), QStringLiteral("Source"), block, QStringLiteral("see [[A]]"),
                                     std::nullopt};
    // Made of the source note's id, the block id and the context; the source title is not part of
    // it.
    EXPECT_EQ(backlink.id(),
              QStringLiteral("00000001-0000-0000-0000-000000000000|0A1B2C3D-0000-0000-0000-00000000000E|see [[A]]"));
}

} // namespace
} // namespace tavrel
