#pragma once

// The pieces that built-in sentences are assembled from: a count with its noun, and user text (a
// deck title, a folder name, a note title, a tag) set inside a sentence of the app's own words.

#include <QString>

namespace tavrel {

// `one` for a count of exactly one, `other` for every other count, 0 and negatives too; "%1" in the
// chosen form is replaced by the count's digits: countedText(1, "%1 note was updated.",
// "%1 notes were updated.") gives "1 note was updated.".
[[nodiscard]] QString countedText(qint64 count, const QString &one, const QString &other);

// The count and its noun: "1 card", "0 cards", "21 cards"; the plural is the singular with an "s"
// unless given ("1 class", "2 classes").
[[nodiscard]] QString countedNoun(qint64 count, const QString &singular);
[[nodiscard]] QString countedNoun(qint64 count, const QString &singular, const QString &plural);

// User text between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE, so that a right-to-left name
// keeps to its own place in a left-to-right sentence: neither the sentence's punctuation nor its
// direction is taken over by the name ("טוב moves to the Archive." keeps its full stop at the end).
// Text shown alone is left as it is; only text put into a sentence goes through here.
[[nodiscard]] QString isolatedUserText(const QString &text);

} // namespace tavrel
