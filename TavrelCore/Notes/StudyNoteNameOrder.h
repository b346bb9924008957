#pragma once
// The order of names in the notes' lists (link targets, backlinks, broken links): the user's
// collation, case-insensitive first with case as the last tie-breaker, digit runs by value.

#include <QCollator>

namespace tavrel {

// The C locale has no collation rules (and no numeric mode), so English ones stand in for it.
[[nodiscard]] QCollator studyNoteNameCollator();

} // namespace tavrel
