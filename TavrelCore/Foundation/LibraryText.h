#pragma once

// The text rules of library names: trimming, length in user-perceived
// characters, the duplicate key and the restore key (lower case: Foundation/UnicodeText.h).

#include <QList>
#include <QString>
#include <QStringView>

namespace tavrel {

// Removes from both ends every character of the whitespace-and-newline set:
// Unicode category Z, tab, line feed, vertical tab, form feed, carriage return
// and next line (U+0085). Inner blanks stay.
[[nodiscard]] QString trimmedLibraryText(const QString &text);

// Number of user-perceived characters (extended grapheme clusters).
[[nodiscard]] qsizetype graphemeCount(QStringView text);

// Code-unit offsets of the text's user-perceived character boundaries, first 0 and last text.size():
// character i runs from element i to element i + 1. An empty text gives {0}.
[[nodiscard]] QList<qsizetype> graphemeBoundaries(QStringView text);

// The key by which folder names and deck titles are compared for duplicates:
// trimmed, then folded so that names differing only in letter case or accents
// share one key (Résumé, resume and " RESUME " are one key).
[[nodiscard]] QString normalizedLibraryName(const QString &name);

// The key of a name when a restored item's name is made unique: trimmed and lower-cased (lowercasedText).
[[nodiscard]] QString restoreNameKey(const QString &name);

} // namespace tavrel
