#pragma once
// Finds the "[[title#section|text]]" links in note text. Every position counts user-perceived
// characters of a block's plain text; brackets, "#" and "|" count only as whole characters.

#include "Notes/StudyNoteLinks.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrel {

struct CardBlock;
class StudyNoteDocument;

namespace StudyNoteLinkParser {

// The links of the text, in text order. No escapes, no nesting: the first "]]" after the latest "[["
// closes it, and an empty target is ordinary text.
[[nodiscard]] QList<StudyNoteLinkReference> references(const QString &text);
// The reference of the text between the brackets, split at its first "|" and then at its first "#";
// none when the trimmed target is empty.
[[nodiscard]] std::optional<StudyNoteLinkReference> reference(const QString &inner, StudyNoteLinkRange range);
// Up to 90 characters either side of the link, trimmed, with "…" where text was cut.
[[nodiscard]] QString context(StudyNoteLinkRange range, const QString &text);
// The links of one block of the note, in text order.
[[nodiscard]] QList<StudyNoteLinkOccurrence> occurrences(const CardBlock &block, const QUuid &noteID);
// The links of every block, blocks in block order.
[[nodiscard]] QList<StudyNoteLinkOccurrence> occurrences(const StudyNoteDocument &document);
// The form titles and targets are compared in.
[[nodiscard]] inline QString normalizedTitle(const QString &text) { return StudyNoteLinkReference::normalized(text); }
// Whether a link written with the title as its target names that title again: false for a blank
// title and for one holding a "#", a "|", a "[[" or a "]]", or ending in "]".
[[nodiscard]] bool isLinkableTitle(const QString &title);

} // namespace StudyNoteLinkParser

} // namespace tavrel
