#include "Notes/StudyNoteLinkDirectory.h"

#include "Library/DeckRepository.h"

#include <QCollator>
#include <QHashFunctions>
#include <QLocale>

#include <algorithm>

namespace tavrel {

namespace {

// The file browser's order in the user's locale. The C locale has no collation rules (and no
// numeric mode), so English ones stand in for it.
void sortLinkTargetsByName(QList<StudyNoteLinkTarget> &targets)
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseSensitive); // case as the last tie-breaker only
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
