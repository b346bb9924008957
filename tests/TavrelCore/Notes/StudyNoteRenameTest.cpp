/*
 * Checks renaming a note together with the [[links]] that name it, from the rewriting of one text
 * up to a rename across a store, and creating a note by following a link. Links find their note by
 * title, so a rename has to refuse titles a link cannot spell, retitle the note through its first
 * block and then rewrite the links in other notes. The tests run on InMemoryStudyNoteRepository
 * and read the outcome back from it, using its applied operations to see whether anything was
 * written. A fixed clock makes written times comparable.
 */
#include "Notes/StudyNoteRename.h"

#include "Notes/StudyNoteLinkIndex.h"
#include "Notes/StudyNoteLinkParser.h"
#include "Notes/StudyNoteRepository.h"
#include "Notes/StudyNoteText.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::idOf;
using testing::paragraphBlock;

// Parsed once and shared, so the clock and the expected values are the same instant. The trailing
// Z sets it in UTC.
const QDateTime &renameTestTime()
{
    static const QDateTime time = QDateTime::fromString(QStringLiteral("2026-05-01T09:00:00.000Z"), Qt::ISODateWithMs);
    return time;
}

// Takes the place of the current time in the use cases, so that tests can compare the times they
// write for equality.
std::function<QDateTime()> renameTestClock()
{
    return [] { return renameTestTime(); };
}

StudyNoteDocument renameTestNote(int id, const QList<CardBlock> &blocks)
{
    return testing::studyNoteDocument(idOf(id), blocks);
}

// The document must be present and the index in range; neither is checked here.
QString renameBlockText(const std::optional<StudyNoteDocument> &document, qsizetype index)
{
    return studyNoteBlockText(document->blocks().at(index).block);
}

TEST(StudyNoteRenameTest, RewriterKeepsMarksSectionsAndOtherLinks)
{
    // Titles match whatever their letter case and runs of spaces, so " cell  biology " is found.
    // Only the title is exchanged: the section and the label stay, though the spaces around "#"
    // and "|" go. "Cell biology 2" is a different title, as a link must match as a whole and not
    // by its beginning.
    EXPECT_EQ(StudyNoteLinkRewriter::rewriteText(QStringLiteral("see [[ cell  biology # Mitosis | the cycle ]], [[Cell biology 2]]"),
                                                 QStringLiteral("cell biology"), QStringLiteral("Cytology")),
              QStringLiteral("see [[Cytology#Mitosis|the cycle]], [[Cell biology 2]]"));

    const CardBlock bold = testing::boldParagraphBlock(idOf(5), QStringLiteral("[[Cell biology]]"));
    // The new title is trimmed before it is written, and the text keeps its bold mark and its
    // block identifier.
    const std::optional<CardBlock> rewritten = StudyNoteLinkRewriter::rewrite(bold, QStringLiteral("Cell biology"), QStringLiteral(" Cytology "));
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(*rewritten, testing::boldParagraphBlock(idOf(5), QStringLiteral("[[Cytology]]")));

    // The link begins in a plain span and ends in a bold one, so no single run holds all of it.
    // The rewriter leaves such a block alone and returns nothing.
    const CardBlock halfBold{idOf(6), BlockKind::paragraph(ParagraphContent{
                                          RichText{{InlineRun::span(QStringLiteral("[[Cell ")),
                                                    InlineRun::span(QStringLiteral("biology]]"), {TextMark::bold()})}},
                                          {}})};
    EXPECT_FALSE(StudyNoteLinkRewriter::rewrite(halfBold, QStringLiteral("Cell biology"), QStringLiteral("Cytology")));
    // Links in code count as well, and the language of the block is kept.
    const CardBlock code{idOf(7), BlockKind::codeBlock(QStringLiteral("c"), QStringLiteral("x = [[cell biology]]"))};
    EXPECT_EQ(StudyNoteLinkRewriter::rewrite(code, QStringLiteral("Cell biology"), QStringLiteral("Cytology")),
              (CardBlock{idOf(7), BlockKind::codeBlock(QStringLiteral("c"), QStringLiteral("x = [[Cytology]]"))}));
    // Both titles are the same once letter case and spacing are ignored, so existing links still
    // fit and there is nothing to rewrite.
    EXPECT_FALSE(StudyNoteLinkRewriter::rewrite(bold, QStringLiteral("Cell biology"), QStringLiteral("CELL  Biology")));
}

TEST(StudyNoteRenameTest, RenameRetitlesTheNoteAndRewritesOtherNotes)
{
    auto store = std::make_shared<InMemoryStudyNoteRepository>();
    // Four roles: the note to rename, with a link to itself; a note with three links in two
    // blocks; a note with one link; and a note whose link only begins with the same words.
    store->putDocument(renameTestNote(1, {testing::headingBlock(idOf(10), 1, QStringLiteral("Cell biology")),
                                          paragraphBlock(idOf(11), QStringLiteral("own [[Cell biology]]"))}));
    store->putDocument(renameTestNote(2, {paragraphBlock(idOf(20), QStringLiteral("[[cell biology]] [[Cell biology]]")),
                                          paragraphBlock(idOf(21), QStringLiteral("[[CELL biology]]"))}));
    store->putDocument(renameTestNote(3, {paragraphBlock(idOf(30), QStringLiteral("[[Cell biology]]"))}));
    store->putDocument(renameTestNote(4, {paragraphBlock(idOf(40), QStringLiteral("[[Cell biology 2]]"))}));
    const RenameStudyNoteUseCase rename(store, renameTestClock());

    // A blank title is no error: the call returns 0 and writes nothing.
    EXPECT_EQ(rename.execute(idOf(1), QStringLiteral("   ")), 0);
    EXPECT_TRUE(store->appliedOperations().isEmpty());

    EXPECT_EQ(rename.execute(idOf(1), QStringLiteral("Cell Biology")), 0); // the links still resolve
    // The one operation is the new title itself, which is written even though no link changes.
    EXPECT_EQ(store->appliedOperations().size(), 1);
    EXPECT_EQ(renameBlockText(store->document(idOf(2)), 0), QStringLiteral("[[cell biology]] [[Cell biology]]"));

    // The result counts other notes, not links or blocks: note 2 with its three links and note 3
    // with one make 2.
    EXPECT_EQ(rename.execute(idOf(1), QStringLiteral(" Cytology ")), 2);
    EXPECT_EQ(store->document(idOf(1))->title(), QStringLiteral("Cytology"));
    EXPECT_EQ(store->document(idOf(1))->blocks().first().block,
              testing::headingBlock(idOf(10), 1, QStringLiteral("Cytology")));
    // The renamed note's own link keeps the old title, since the rewrite covers other notes only.
    EXPECT_EQ(renameBlockText(store->document(idOf(1)), 1), QStringLiteral("own [[Cell biology]]"));
    EXPECT_EQ(renameBlockText(store->document(idOf(2)), 0), QStringLiteral("[[Cytology]] [[Cytology]]"));
    EXPECT_EQ(renameBlockText(store->document(idOf(2)), 1), QStringLiteral("[[Cytology]]"));
    // A rewritten block gets the time of the clock as its updatedAt.
    EXPECT_EQ(store->document(idOf(2))->blocks().at(1).updatedAt, renameTestTime());
    EXPECT_EQ(renameBlockText(store->document(idOf(4)), 0), QStringLiteral("[[Cell biology 2]]"));
}

// Replacing a first block that holds more than its title would lose that text, so a heading goes first.
TEST(StudyNoteRenameTest, FirstBlockIsReplacedOnlyWhenItIsWhollyTheTitle)
{
    const QString longText = QString(130, QLatin1Char('w'));
    const CardBlock marked{idOf(12), BlockKind::paragraph(ParagraphContent{
                                         RichText{{InlineRun::span(QStringLiteral("Energy ")),
                                                   InlineRun::span(QStringLiteral("bold"), {TextMark::bold()}),
                                                   InlineRun::inlineFormula(QStringLiteral("E=mc^2"))}},
                                         ParagraphStyle{TextAlignment::center, 1}})};
    // A list is never wholly a title, even when its only item is a single short line.
    const CardBlock list{idOf(13), BlockKind::list(ListBlock{ListStyle::bullet, {ListItem{RichText{{InlineRun::span(QStringLiteral("item"))}}, {}}}})};
    struct RetitleCase {
        const char *name;
        QList<CardBlock> blocks;
        bool replaced;
    };
    // In the rows marked true the first block holds the title and nothing more, so its text can be
    // exchanged. In the others it holds more than that or is of another kind, or there is no block
    // at all, and a new heading has to carry the title.
    const std::vector<RetitleCase> cases{
        {"a heading that is the title", {testing::headingBlock(idOf(10), 2, QStringLiteral("Old"))}, true},
        {"a marked paragraph with a formula", {marked}, true},
        {"a paragraph of two lines", {paragraphBlock(idOf(11), QStringLiteral("Old\nsecond line"))}, false},
        {"a paragraph longer than a title", {paragraphBlock(idOf(14), longText)}, false},
        {"a bulleted list", {list}, false},
        {"no blocks", {}, false},
    };
    for (const RetitleCase &row : cases) {
        SCOPED_TRACE(row.name);
        auto store = std::make_shared<InMemoryStudyNoteRepository>();
        const StudyNoteDocument before = renameTestNote(1, row.blocks);
        store->putDocument(before);
        (void)RenameStudyNoteUseCase(store, renameTestClock()).execute(idOf(1), QStringLiteral("New"));
        const StudyNoteDocument after = *store->document(idOf(1));
        EXPECT_EQ(after.title(), QStringLiteral("New"));
        if (row.replaced) {
            ASSERT_EQ(after.blocks().size(), before.blocks().size());
            const CardBlock &first = after.blocks().first().block;
            // The block is changed in place: it keeps its identifier and its type, so a level 2
            // heading does not turn into a paragraph or a new block.
            EXPECT_EQ(first.id, before.blocks().first().id());
            EXPECT_EQ(first.kind.typeText(), before.blocks().first().block.kind.typeText());
            // Marks and formula belong to the old title text and go with it. The centred, indented
            // style belongs to the paragraph and stays.
            if (row.blocks.first().id == marked.id) {
                EXPECT_EQ(first.kind.as<BlockKind::Paragraph>()->content,
                          (ParagraphContent{RichText{{InlineRun::span(QStringLiteral("New"))}}, ParagraphStyle{TextAlignment::center, 1}}));
            }
        } else {
            ASSERT_EQ(after.blocks().size(), before.blocks().size() + 1);
            // The inserted heading has level 1, whatever follows it.
            EXPECT_EQ(after.blocks().first().block.kind, BlockKind::heading(1, ParagraphContent::plain(QStringLiteral("New"))));
            // Whole records are compared, so the old blocks must come through untouched, just one
            // place further down.
            for (qsizetype i = 0; i < before.blocks().size(); ++i)
                EXPECT_EQ(after.blocks()[i + 1], before.blocks()[i]);
            // Without a neighbour to be placed before, the heading takes the first order key.
            if (before.blocks().isEmpty()) {
                EXPECT_EQ(after.blocks().first().orderKey, FractionalOrderKey::first());
            }
        }
    }
}

TEST(StudyNoteRenameTest, AFailedWriteStopsTheRenameKeepingEarlierNotes)
{
    auto store = std::make_shared<InMemoryStudyNoteRepository>();
    store->putDocument(renameTestNote(1, {paragraphBlock(idOf(10), QStringLiteral("Old"))}));
    for (int id = 2; id <= 6; ++id)
        store->putDocument(renameTestNote(id, {paragraphBlock(idOf(id * 10), QStringLiteral("[[Old]]"))}));
    // Fail the fourth write: the retitle, two linking notes, then the third.
    int writes = 0;
    // Holds the observations until the rename is over, so that the counting goes on through all
    // its writes.
    std::vector<std::shared_ptr<StudyNoteChangeObservation>> observations;
    for (int id = 1; id <= 6; ++id)
        observations.push_back(store->observeChanges(idOf(id), [&] {
            // An observer hears of a change once it is made, so the third call ends the third
            // write and the failure set there meets the fourth.
            if (++writes == 3)
                store->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
        }));
    // The store's error reaches the caller unchanged in type; the rename does not turn it into a
    // smaller count.
    EXPECT_THROW((void)RenameStudyNoteUseCase(store, renameTestClock()).execute(idOf(1), QStringLiteral("New")),
                 StudyNoteStoreError);
    int rewritten = 0;
    for (int id = 2; id <= 6; ++id)
        rewritten += renameBlockText(store->document(idOf(id)), 0) == QStringLiteral("[[New]]") ? 1 : 0;
    // Three writes went through, the retitle and two of the five linking notes, and none of them
    // is rolled back. The check counts the notes and does not say which two they are.
    EXPECT_EQ(rewritten, 2);
}

// A link written with such a title would name another title, so every link to the note would break.
TEST(StudyNoteRenameTest, ATitleLinksCouldNotNameIsRefusedBeforeAnythingIsWritten)
{
    auto store = std::make_shared<InMemoryStudyNoteRepository>();
    store->putDocument(renameTestNote(1, {testing::headingBlock(idOf(10), 1, QStringLiteral("Basics"))}));
    store->putDocument(renameTestNote(2, {paragraphBlock(idOf(20), QStringLiteral("see [[Basics#Types|types]]"))}));
    const RenameStudyNoteUseCase rename(store, renameTestClock());
    const CreateNoteFromLinkUseCase create(store, renameTestClock());

    // Each title would break the link around it: "#" starts a section, so [[C# basics]] would name
    // "C"; "|" starts a label; "[[" and "]]" open and close a link. A final "]" runs into the
    // closing brackets, and " x] " shows that the title is trimmed before this is judged.
    for (const QString &title : {QStringLiteral("C# basics"), QStringLiteral("Either|Or"), QStringLiteral("a [[b"),
                                 QStringLiteral("a]]b"), QStringLiteral("List[0]"), QStringLiteral(" x] ")}) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_FALSE(StudyNoteLinkParser::isLinkableTitle(title));
        EXPECT_THROW((void)rename.execute(idOf(1), title), StudyNoteTitleNotLinkable);
        EXPECT_THROW((void)create.execute(title, std::nullopt), StudyNoteTitleNotLinkable);
    }
    // Not even the retitle was written, and the two summaries show that no note was created
    // either.
    EXPECT_TRUE(store->appliedOperations().isEmpty());
    EXPECT_EQ(store->noteSummaries().size(), 2);
    EXPECT_EQ(renameBlockText(store->document(idOf(2)), 0), QStringLiteral("see [[Basics#Types|types]]"));

    // Lone brackets that leave the link whole, and a "#" that carries a combining mark, are fine.
    for (const QString &title : {QStringLiteral("[a"), QStringLiteral("a[b"), QStringLiteral("a]b"),
                                 QStringLiteral("]a"), QStringLiteral("C#\u0301")}) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(StudyNoteLinkParser::isLinkableTitle(title));
    }
    // The section and label of the link survive next to the brackets in the new title.
    EXPECT_EQ(rename.execute(idOf(1), QStringLiteral("Set [a]b")), 1);
    EXPECT_EQ(renameBlockText(store->document(idOf(2)), 0), QStringLiteral("see [[Set [a]b#Types|types]]"));
    // Loading the graph parses the rewritten text again, which shows that the link with brackets
    // in its title still leads to note 1.
    const StudyNoteLinkGraph graph = LoadStudyNoteLinkGraphUseCase(store).execute(idOf(2));
    ASSERT_EQ(graph.outgoing.size(), 1);
    EXPECT_EQ(graph.outgoing.first().targetNoteID, idOf(1));
}

TEST(StudyNoteRenameTest, FollowingALinkOpensOrCreatesTheNote)
{
    auto store = std::make_shared<InMemoryStudyNoteRepository>();
    store->putDocument(renameTestNote(1, {paragraphBlock(idOf(10), QStringLiteral("photosynthesis"))}));
    store->putDocument(renameTestNote(2, {paragraphBlock(idOf(20), QStringLiteral("[[Respiration]]"))}));
    const CreateNoteFromLinkUseCase create(store, renameTestClock());
    // A note with this title exists, in another letter case, so its identifier is returned and
    // nothing is written.
    EXPECT_EQ(create.execute(QStringLiteral("Photosynthesis"), std::nullopt), idOf(1));
    EXPECT_TRUE(store->appliedOperations().isEmpty());

    // No note has this title yet, so one is created in the given folder. It starts with empty
    // properties, no tags and a single level 1 heading that carries the title.
    const QUuid created = create.execute(QStringLiteral("Respiration"), idOf(77));
    const std::optional<StudyNoteDocument> document = store->document(created);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->note().folderID, idOf(77));
    EXPECT_EQ(document->note().properties, StudyNoteProperties::empty());
    EXPECT_TRUE(document->note().tags.isEmpty());
    EXPECT_EQ(document->note().createdAt, renameTestTime());
    ASSERT_EQ(document->blocks().size(), 1);
    EXPECT_EQ(document->blocks().first().orderKey, FractionalOrderKey::first());
    EXPECT_EQ(document->blocks().first().block.kind, BlockKind::heading(1, ParagraphContent::plain(QStringLiteral("Respiration"))));

    // The link in note 2 was written before its target existed and resolves now without being
    // touched, because links are looked up by title.
    const StudyNoteLinkGraph graph = LoadStudyNoteLinkGraphUseCase(store).execute(idOf(2));
    ASSERT_EQ(graph.outgoing.size(), 1);
    EXPECT_EQ(graph.outgoing.first().targetNoteID, created);
}

} // namespace
} // namespace tavrel
