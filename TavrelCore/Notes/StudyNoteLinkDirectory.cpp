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

} // namespace

std::size_t qHash(const StudyNoteLinkTarget &target, std::size_t seed) noexcept
{
    return qHashMulti(seed, target.id, target.name);
}

QList<StudyNoteLinkTarget> DeckBackedStudyNoteLinkDirectory::folderTargets() const
{
    QList<StudyNoteLinkTarget> targets;
    for (const Folder &folder : repository->folderSummaries()) {
        if (!folder.isArchived())
            targets.append(StudyNoteLinkTarget{folder.id, folder.name});
    }
    sortLinkTargetsByName(targets);
    return targets;
}

QList<StudyNoteLinkTarget> DeckBackedStudyNoteLinkDirectory::deckTargets() const
{
    QList<StudyNoteLinkTarget> targets;
    for (const Deck &deck : repository->deckSummaries()) {
        if (!deck.isArchived())
            targets.append(StudyNoteLinkTarget{deck.id, deck.title});
    }
    sortLinkTargetsByName(targets);
    return targets;
}

} // namespace tavrel
