#pragma once

// The notes open as tabs, left to right, and the active one. A plain value: the workspace keeps it as
// view state, it starts empty and is never stored. Through these operations an id is open at most
// once and the active id is none or one of the open ids.

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace tavrel {

struct NoteTabSet {
    QList<QUuid> openIDs;
    std::optional<QUuid> activeID;

    // Appends the id unless it is open already (its place does not change), then makes it active.
    void open(const QUuid &id);
    // Removes the id; when it was active, the tab now in its place (its right-hand neighbour) or the
    // new last tab becomes active, none when no tab is left. An id that is not open changes nothing.
    void close(const QUuid &id);
    // Steps the active tab by the offset, wrapping around both ends; nothing without an active tab.
    void moveActive(int offset);
    // Keeps the open ids that are in the set, in order. An active tab that was dropped passes to the
    // last tab left (not a neighbour), or to none.
    void keepOnly(const QSet<QUuid> &ids);

    friend bool operator==(const NoteTabSet &, const NoteTabSet &) = default;
};

} // namespace tavrel
