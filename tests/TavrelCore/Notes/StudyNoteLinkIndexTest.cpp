/*
 * Tests how links between notes are resolved by title and gathered into outgoing links, backlinks,
 * broken links and suggestions. linkIndexNote builds small documents with chosen ids and dates,
 * linkIndexStore puts them into an in-memory repository, and LoadStudyNoteLinkGraphUseCase reads
 * them from there; titleIndex is tried on bare summaries without a store. Dates are part of the
 * expected results: they settle which of two like titles wins and which note comes first, so
 * changing a note's minutes can change an outcome.
 */
#include "Notes/StudyNoteLinkIndex.h"

#include "Notes/StudyNoteRepository.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::idOf;
using testing::paragraphBlock;

// A note whose first block is its title and whose other blocks hold the given texts, all dated
// `minutes` after a fixed instant.
StudyNoteDocument linkIndexNote(int id, const QString &title, const QStringList &texts, int minutes)
{
    // The same time goes into the note's metadata and into its blocks, so the note's age does not
    // depend on which of them is read.
    const QDateTime at = testing::studyNoteWithID(idOf(id)).createdAt.addSecs(60 * minutes);
    StudyNote note = testing::studyNoteWithID(idOf(id));
    note.metadataUpdatedAt = at;
    // Block ids derive from the note's: note 2 with two texts gets 200 for the title, then 201 and
    // 202. They stay clear of the next note's ids for up to 99 texts.
    QList<StudyNoteBlock> blocks{StudyNoteBlock{idOf(id), FractionalOrderKey::validated(u"a0"),
                                                paragraphBlock(idOf(id * 100), title), at}};
    FractionalOrderKey key = blocks.first().orderKey;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // With no upper bound the new key sorts after the previous one, so the keys rise in the
        // order of the texts.
        key = FractionalOrderKey::between(key, std::nullopt);
        blocks.append(StudyNoteBlock{idOf(id), key, paragraphBlock(idOf(id * 100 + int(i) + 1), texts[i]), at});
    }
    return StudyNoteDocument(note, blocks);
}

std::shared_ptr<InMemoryStudyNoteRepository> linkIndexStore(const QList<StudyNoteDocument> &documents)
{
    auto store = std::make_shared<InMemoryStudyNoteRepository>();
    for (const StudyNoteDocument &document : documents)
        store->putDocument(document);
    return store;
}

TEST(StudyNoteLinkIndexTest, TitlesResolveToTheLeastRecentlyUpdatedNote)
{
    const auto summary = [](int id, const char *title, qint64 seconds) {
        StudyNoteSummary made;
        made.id = idOf(id);
        made.title = QString::fromUtf8(title);
        made.updatedAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        return made;
    };
    // The older note has the larger id, so the first checks cannot pass on the id tie-break alone.
    const StudyNoteSummary older = summary(2, "Mitosis", 100);
    StudyNoteSummary newer = summary(1, "mitosis", 200);
    // The oldest of the three, yet its title is blank once normalised, so it must get no entry in
    // the index.
    const StudyNoteSummary blank = summary(3, "   ", 50);
    // Both input orders are tried to show that the time decides, 100 before 200, and not the
    // position in the list.
    for (const auto &order : {QList<StudyNoteSummary>{older, newer, blank}, QList<StudyNoteSummary>{newer, older, blank}}) {
        const StudyNoteTitleIndex index = StudyNoteLinkIndex::titleIndex(order);
        EXPECT_EQ(index, (StudyNoteTitleIndex{{QStringLiteral("mitosis"), idOf(2)}}));
    }
    newer.updatedAt = older.updatedAt; // equal times: the smaller upper-case id text
    // The id texts begin with 00000001 and 00000002, so note 1 wins although it is listed second.
    EXPECT_EQ(StudyNoteLinkIndex::titleIndex({older, newer}).value(QStringLiteral("mitosis")), idOf(1));
}

TEST(StudyNoteLinkIndexTest, GraphHasOutgoingLinksAndSortedBacklinks)
{
    const StudyNoteDocument target = linkIndexNote(1, QStringLiteral("Cell biology"),
                                                   {QStringLiteral("self [[cell biology]] and [[Nowhere]]")}, 1);
    // The text starting with "b" is in the earlier block, so the backlinks below show a sort by
    // context within one note, not block order.
    const StudyNoteDocument lecture10 = linkIndexNote(2, QStringLiteral("Lecture 10"),
                                                      {QStringLiteral("b [[Cell Biology#Mitosis]]"), QStringLiteral("a [[CELL  biology]]")}, 2);
    const StudyNoteDocument lecture2 = linkIndexNote(3, QStringLiteral("Lecture 2"), {QStringLiteral("[[Caf\u00e9]] [[cell biology]]")}, 3);
    const StudyNoteDocument cafe = linkIndexNote(4, QStringLiteral("Cafe"), {}, 4);
    const LoadStudyNoteLinkGraphUseCase useCase(linkIndexStore({target, lecture10, lecture2, cafe}));

    const StudyNoteLinkGraph graph = useCase.execute(idOf(1));
    ASSERT_EQ(graph.outgoing.size(), 2);
    EXPECT_EQ(graph.outgoing[0].targetNoteID, idOf(1)); // a link to itself stays among the outgoing links
    // A link without a matching title stays in the list, just without a note id; unresolvedTargets
    // then gives its target as written.
    EXPECT_FALSE(graph.outgoing[1].targetNoteID.has_value());
    EXPECT_EQ(graph.unresolvedTargets(), QStringList{"Nowhere"});

    QStringList backlinks;
    for (const StudyNoteBacklink &link : graph.backlinks)
        backlinks.append(link.sourceTitle + QLatin1Char(':') + link.context + QLatin1Char(':') + link.section.value_or(QString()));
    // Each entry reads title, context, section; nothing after the last colon means no section.
    // Plain character order would put "Lecture 10" before "Lecture 2". The note's link to itself,
    // though outgoing, is not among its backlinks.
    EXPECT_EQ(backlinks, (QStringList{"Lecture 2:[[Caf\u00e9]] [[cell biology]]:", "Lecture 10:a [[CELL  biology]]:",
                                      "Lecture 10:b [[Cell Biology#Mitosis]]:Mitosis"}));

    // An id the store does not hold gives the empty graph, not an error.
    EXPECT_EQ(useCase.execute(idOf(99)), StudyNoteLinkGraph::empty());
}

TEST(StudyNoteLinkIndexTest, BrokenLinksGroupByNormalisedTarget)
{
    const StudyNoteDocument first = linkIndexNote(1, QStringLiteral("One"), {QStringLiteral("[[Photosynthesis]] [[zeta]]")}, 2);
    const StudyNoteDocument second = linkIndexNote(2, QStringLiteral("Two"), {QStringLiteral("[[ photosynthesis ]] [[One]]")}, 1);
    const LoadStudyNoteLinkGraphUseCase useCase(linkIndexStore({first, second}));
    const QList<StudyNoteBrokenLink> broken = useCase.brokenLinks();
    // Four links make two groups: both spellings of photosynthesis fall together, zeta stands
    // alone, and [[One]] resolves to the first note, so it is not broken.
    ASSERT_EQ(broken.size(), 2);
    EXPECT_EQ(broken[0].normalizedTarget, QStringLiteral("photosynthesis"));
    EXPECT_EQ(broken[0].target, QStringLiteral("Photosynthesis")); // note One is the newer, so listed first
    EXPECT_EQ(broken[0].occurrences.size(), 2);
    EXPECT_EQ(broken[1].target, QStringLiteral("zeta"));
}

TEST(StudyNoteLinkIndexTest, SuggestionsRankPrefixBeforeContainedThenNewest)
{
    const LoadStudyNoteLinkGraphUseCase useCase(linkIndexStore({
        linkIndexNote(1, QStringLiteral("Plant cell walls"), {}, 5),
        linkIndexNote(2, QStringLiteral("Cell biology"), {}, 1),
        linkIndexNote(3, QStringLiteral("Cellular respiration"), {}, 3),
        linkIndexNote(4, QStringLiteral("Cytology"), {}, 4),
        linkIndexNote(5, QString(), {}, 9),
    }));
    const auto titles = [](const QList<StudyNoteSummary> &summaries) {
        QStringList found;
        for (const StudyNoteSummary &summary : summaries)
            found.append(summary.title);
        return found;
    };
    // The query is trimmed and its case ignored. Notes 3 and 2 begin with "cell" and come newest
    // first, minute 3 before minute 1; note 1, at minute 5, is newer than both but only contains
    // the word, so it goes last.
    EXPECT_EQ(titles(useCase.suggestions(QStringLiteral(" CELL "), 8)),
              (QStringList{"Cellular respiration", "Cell biology", "Plant cell walls"}));
    // The limit applies after ranking; cutting down to the newest note first would lose this
    // match.
    EXPECT_EQ(titles(useCase.suggestions(QStringLiteral("cell"), 1)), QStringList{"Cellular respiration"});
    // A blank query lists notes by date alone, minutes 5 and 4. The note without a title is left
    // out although it is the newest, at minute 9.
    EXPECT_EQ(titles(useCase.suggestions(QStringLiteral("  "), 2)), (QStringList{"Plant cell walls", "Cytology"}));
}

} // namespace
} // namespace tavrel
