/*
 * Turns links written as titles into links between note ids. titleIndex() settles which note holds
 * each normalised title, and the other index functions look every link target up in that result,
 * so one call must use one index throughout. These functions work only on what they are handed;
 * the use case reads summaries and documents from the repository and passes them in. Outgoing
 * links need a single document, whereas backlinks and broken links need the occurrences of all
 * notes.
 */
#include "Notes/StudyNoteLinkIndex.h"

#include "Foundation/Uuid.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteLinkParser.h"
#include "Notes/StudyNoteNameOrder.h"
#include "Notes/StudyNoteRepository.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>

namespace tavrel {

namespace {

// Unicode scalar order of the composed texts; UTF-16 order differs above the BMP.
bool linkIndexCharacterPrecedes(const QString &lhs, const QString &rhs)
{
    // U+1F600 starts with the UTF-16 unit D83D and would sort before U+FF5E; as scalars it comes
    // after. Composing first makes an accented letter compare equal whether it is stored as one
    // code point or two.
    const QList<uint> left = lhs.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = rhs.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// Finds a note only if the reference normalises its target as titleIndex() normalises titles. An
// empty target stays unresolved, since that index holds no empty key.
std::optional<QUuid> resolvedLinkTarget(const StudyNoteLinkReference &reference, const StudyNoteTitleIndex &titleIndex)
{
    const auto found = titleIndex.constFind(reference.normalizedTarget());
    return found == titleIndex.cend() ? std::nullopt : std::optional<QUuid>(*found);
}

} // namespace

const StudyNoteLinkGraph &StudyNoteLinkGraph::empty()
{
    // Built once on the first call, so the returned reference stays valid between calls.
    static const StudyNoteLinkGraph graph;
    return graph;
}

QStringList StudyNoteLinkGraph::unresolvedTargets() const
{
    QStringList targets;
    // Holds normalised forms while the result holds the written ones, so differing spellings of
    // one target give a single entry, in the order of the outgoing links.
    QSet<QString> seen;
    for (const StudyNoteOutgoingLink &link : outgoing) {
        if (link.targetNoteID)
            continue;
        const QString normalized = link.reference.normalizedTarget();
        if (!seen.contains(normalized)) {
            seen.insert(normalized);
            targets.append(link.reference.target);
        }
    }
    return targets;
}

std::size_t qHash(const StudyNoteBrokenLink &link, std::size_t seed) noexcept
{
    return qHashMulti(seed, link.normalizedTarget, link.target, link.occurrences);
}

std::size_t qHash(const StudyNoteLinkGraph &graph, std::size_t seed) noexcept
{
    return qHashMulti(seed, graph.outgoing, graph.backlinks);
}

namespace StudyNoteLinkIndex {

StudyNoteTitleIndex titleIndex(const QList<StudyNoteSummary> &summaries)
{
    // The pointers refer to elements of the summaries list, which must stay unchanged until the
    // ids are copied out below.
    QHash<QString, const StudyNoteSummary *> holders;
    holders.reserve(summaries.size());
    for (const StudyNoteSummary &summary : summaries) {
        const QString normalized = StudyNoteLinkParser::normalizedTitle(summary.title);
        if (normalized.isEmpty())
            continue;
        // A reference to the slot in the hash: a new title gets a null pointer, which is why null
        // is tested first, and assigning to it updates the hash directly.
        const StudyNoteSummary *&holder = holders[normalized];
        // Of two notes with the same title updated at 10:00 and 11:00, the first holds it. If that
        // one is then updated at 12:00, the title and the links to it pass to the other. The id
        // comparison makes ties independent of the input order.
        if (holder == nullptr || summary.updatedAt < holder->updatedAt
            || (summary.updatedAt == holder->updatedAt && uuidUpperText(summary.id) < uuidUpperText(holder->id)))
            holder = &summary;
    }
    StudyNoteTitleIndex index;
    index.reserve(holders.size());
    for (auto holder = holders.cbegin(); holder != holders.cend(); ++holder)
        index.insert(holder.key(), holder.value()->id);
    return index;
}

QList<StudyNoteOutgoingLink> outgoingLinks(const StudyNoteDocument &document, const StudyNoteTitleIndex &titleIndex)
{
    QList<StudyNoteOutgoingLink> links;
    for (StudyNoteLinkOccurrence &occurrence : StudyNoteLinkParser::occurrences(document)) {
        // Resolved before the next statement moves the reference out of the occurrence.
        std::optional<QUuid> target = resolvedLinkTarget(occurrence.reference, titleIndex);
        links.append(StudyNoteOutgoingLink{occurrence.sourceBlockID, std::move(occurrence.reference), target});
    }
    return links;
}

QList<StudyNoteBacklink> backlinks(const QUuid &noteID, const QList<StudyNoteLinkOccurrence> &occurrences,
                                   const StudyNoteTitleIndex &titleIndex, const QHash<QUuid, QString> &titles)
{
    QList<StudyNoteBacklink> links;
    for (const StudyNoteLinkOccurrence &occurrence : occurrences) {
        // An unresolved link yields an empty optional, which never equals an id, so it is dropped
        // here too. Several links from the same note each stay as a separate backlink.
        if (occurrence.sourceNoteID == noteID || resolvedLinkTarget(occurrence.reference, titleIndex) != noteID)
            continue;
        // A source missing from the titles gets an empty title.
        links.append(StudyNoteBacklink{occurrence.sourceNoteID, titles.value(occurrence.sourceNoteID),
                                       occurrence.sourceBlockID, occurrence.context, occurrence.reference.section});
    }
    const QCollator collator = studyNoteNameCollator();
    std::stable_sort(links.begin(), links.end(), [&collator](const StudyNoteBacklink &lhs, const StudyNoteBacklink &rhs) {
        if (lhs.sourceTitle != rhs.sourceTitle)
            return collator.compare(lhs.sourceTitle, rhs.sourceTitle) < 0;
        return linkIndexCharacterPrecedes(lhs.context, rhs.context);
    });
    return links;
}

QList<StudyNoteBrokenLink> brokenLinks(const QList<StudyNoteLinkOccurrence> &occurrences,
                                       const StudyNoteTitleIndex &titleIndex)
{
    QList<StudyNoteBrokenLink> groups;
    // Stores positions and not pointers, because appending to the groups may move them in memory.
    QHash<QString, qsizetype> groupByTarget;
    for (const StudyNoteLinkOccurrence &occurrence : occurrences) {
        if (resolvedLinkTarget(occurrence.reference, titleIndex))
            continue;
        const QString normalized = occurrence.reference.normalizedTarget();
        const auto group = groupByTarget.constFind(normalized);
        if (group != groupByTarget.cend()) {
            groups[*group].occurrences.append(occurrence);
            continue;
        }
        // The size before the append is the new group's position: with two groups present, the
        // third gets 2.
        groupByTarget.insert(normalized, groups.size());
        groups.append(StudyNoteBrokenLink{normalized, occurrence.reference.target, {occurrence}});
    }
    const QCollator collator = studyNoteNameCollator();
    // Sorting must wait until all occurrences are grouped, since it makes the stored positions
    // stale.
    std::stable_sort(groups.begin(), groups.end(), [&collator](const StudyNoteBrokenLink &lhs, const StudyNoteBrokenLink &rhs) {
        return collator.compare(lhs.target, rhs.target) < 0;
    });
    return groups;
}

} // namespace StudyNoteLinkIndex

StudyNoteLinkGraph LoadStudyNoteLinkGraphUseCase::execute(const QUuid &noteID) const
{
    // Checked first, so that an unknown note does not cost a read of every document.
    const std::optional<StudyNoteDocument> document = repository->document(noteID);
    if (!document)
        return StudyNoteLinkGraph::empty();
    const QList<StudyNoteSummary> summaries = repository->noteSummaries();
    const StudyNoteTitleIndex index = StudyNoteLinkIndex::titleIndex(summaries);
    QHash<QUuid, QString> titles;
    titles.reserve(summaries.size());
    // Inserting would overwrite, so the check keeps the first title should an id occur twice.
    for (const StudyNoteSummary &summary : summaries)
        if (!titles.contains(summary.id))
            titles.insert(summary.id, summary.title);
    // The backlinks make this call load every note's document, not just the one asked for.
    return StudyNoteLinkGraph{StudyNoteLinkIndex::outgoingLinks(*document, index),
                              StudyNoteLinkIndex::backlinks(noteID, allOccurrences(), index, titles)};
}

QList<StudyNoteSummary> LoadStudyNoteLinkGraphUseCase::suggestions(const QString &matching, qsizetype limit) const
{
    const QString query = StudyNoteLinkParser::normalizedTitle(matching);
    // A negative limit must become 0, because mid() takes a length of -1 to mean everything up to
    // the end.
    limit = std::max<qsizetype>(0, limit);
    QList<StudyNoteSummary> titled;
    for (const StudyNoteSummary &summary : repository->noteSummaries()) {
        if (!summary.title.isEmpty())
            titled.append(summary);
    }
    // Nothing is sorted on this path: the order is the one the repository delivers.
    if (query.isEmpty())
        return titled.mid(0, limit);
    struct Ranked {
        int rank;
        StudyNoteSummary summary;
    };
    std::vector<Ranked> ranked;
    // The summaries are moved out of the local list, so each title is normalised before its
    // summary is handed on.
    for (StudyNoteSummary &summary : titled) {
        const QString title = StudyNoteLinkParser::normalizedTitle(summary.title);
        // For the query "bio", the normalised title "bio lab" gets rank 0 and "my bio" rank 1, so
        // the former comes first even if it is older.
        if (title.startsWith(query))
            ranked.push_back({0, std::move(summary)});
        else if (title.contains(query))
            ranked.push_back({1, std::move(summary)});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &lhs, const Ranked &rhs) {
        if (lhs.rank != rhs.rank)
            return lhs.rank < rhs.rank;
        return lhs.summary.updatedAt > rhs.summary.updatedAt;
    });
    QList<StudyNoteSummary> found;
    // The limit applies only after sorting, so the best matches are the ones that remain.
    for (qsizetype index = 0; index < qsizetype(ranked.size()) && index < limit; ++index)
        found.append(std::move(ranked[index].summary));
    return found;
}

QList<StudyNoteBrokenLink> LoadStudyNoteLinkGraphUseCase::brokenLinks() const
{
    return StudyNoteLinkIndex::brokenLinks(allOccurrences(), StudyNoteLinkIndex::titleIndex(repository->noteSummaries()));
}

// Follows the repository's note order, which thereby decides whose spelling brokenLinks() shows
// for a target. A summary whose document cannot be found adds nothing.
QList<StudyNoteLinkOccurrence> LoadStudyNoteLinkGraphUseCase::allOccurrences() const
{
    QList<StudyNoteLinkOccurrence> found;
    for (const StudyNoteSummary &summary : repository->noteSummaries()) {
        if (const std::optional<StudyNoteDocument> document = repository->document(summary.id))
            found.append(StudyNoteLinkParser::occurrences(*document));
    }
    return found;
}

} // namespace tavrel
