/*
 * Edits the ordered tab list and the active id together, touching nothing else, so a caller can
 * run an operation on a copy and compare.
 */
#include "Notes/NoteTabSet.h"

#include <algorithm>

namespace tavrel {

void NoteTabSet::open(const QUuid &id)
{
    if (!openIDs.contains(id))
        openIDs.append(id);
    activeID = id;
}

void NoteTabSet::close(const QUuid &id)
{
    const qsizetype position = openIDs.indexOf(id);
    if (position < 0)
        return;
    openIDs.removeAt(position);
    if (activeID != id)
        return;
    // With A, B, C open and B active at 1, closing B leaves C at 1; closing an active C at 2 takes
    // index min(2, 1), B.
    if (openIDs.isEmpty())
        activeID.reset();
    else
        activeID = openIDs.at(std::min(position, openIDs.size() - 1));
}

void NoteTabSet::moveActive(int offset)
{
    if (openIDs.isEmpty() || !activeID)
        return;
    const qsizetype position = openIDs.indexOf(*activeID);
    if (position < 0)
        return;
    const qsizetype count = openIDs.size();
    // Adding count corrects a negative remainder: from 0 by -1 of 3, -1 becomes 2.
    activeID = openIDs.at(((position + offset) % count + count) % count);
}

void NoteTabSet::keepOnly(const QSet<QUuid> &ids)
{
    const qsizetype before = openIDs.size();
    openIDs.removeIf([&ids](const QUuid &id) { return !ids.contains(id); });
    if (openIDs.size() == before || !activeID || ids.contains(*activeID))
        return;
    if (openIDs.isEmpty())
        activeID.reset();
    else
        activeID = openIDs.constLast();
}

} // namespace tavrel
