#include "Notes/StudyNoteLinkDirectory.h"

#include "Library/DeckRepository.h"
#include "Notes/StudyNoteNameOrder.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

namespace {

// The file browser's order in the user's locale.
void sortLinkTargetsByName(QList<StudyNoteLinkTarget> &targets)
{
    const QCollator collator = studyNoteNameCollator();
    std::stable_sort(targets.begin(), targets.end(),
                     [&collator](const StudyNoteLinkTarget &lhs, const StudyNoteLinkTarget &rhs) {
                         return collator.compare(lhs.name, rhs.name) < 0;
                     });
}

// The items that are not archived, as targets sorted by name. The repository's own filter is not
// relied on.
template <typename Item>
QList<StudyNoteLinkTarget> activeLinkTargets(const QList<Item> &items, QString Item::*name)
{
    QList<StudyNoteLinkTarget> targets;
    for (const Item &item : items) {
        if (!item.isArchived())
            targets.append(StudyNoteLinkTarget{item.id, item.*name});
    }
    sortLinkTargetsByName(targets);
    return targets;
}

} // namespace

std::size_t qHash(const StudyNoteLinkTarget &target, std::size_t seed) noexcept
{
    return qHashMulti(seed, target.id, target.name);
}

QList<StudyNoteLinkTarget> DeckBackedStudyNoteLinkDirectory::folderTargets() const
{
    return activeLinkTargets(repository->folderSummaries(), &Folder::name);
}

QList<StudyNoteLinkTarget> DeckBackedStudyNoteLinkDirectory::deckTargets() const
{
    return activeLinkTargets(repository->deckSummaries(), &Deck::title);
}

} // namespace tavrel
