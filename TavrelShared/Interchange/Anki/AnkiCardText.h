#pragma once

// The question and answer texts of one Anki card, made from its note's fields through its note
// type's template, and the card kind carried in the tags this system's exporter writes. The template
// language is read by hand scans that match what the documented patterns would, each in time near
// linear in the text, so a crafted template cannot stall an import.

#include "Interchange/InterchangeImportContext.h"
#include "Interchange/InterchangePackage.h"
#include "Interchange/Anki/AnkiCollection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <utility>

namespace tavrel {

using AnkiFieldMap = QHash<QString, QString>;

// (question, answer) of the template at `ord` (the first when `ord` is out of range). The answer
// never repeats the question: FrontSide renders as nothing and the answer separator is removed. A
// reference the learner is asked to type ({{type:Back}}) renders as nothing on the question side, so
// the question never shows its own answer; the answer side keeps the field.
[[nodiscard]] std::pair<QString, QString> renderAnkiCardSides(const QStringList &fields, const QStringList &fieldNames,
                                                             const QList<AnkiTemplate> &templates, std::int64_t ord);

// Sections ({{#F}}...{{/F}}) and inverted sections ({{^F}}...{{/F}}) resolved, at most 40 of each kind;
// a field counts as empty only when it has no characters at all.
[[nodiscard]] QString applyAnkiTemplateSections(const QString &text, const AnkiFieldMap &fieldMap);

// The value one field reference (the text between its braces) renders as: trimmed of spaces and
// tabs, the part after the last colon names the field; nothing when there is no such field.
[[nodiscard]] QString substituteAnkiFieldReference(QStringView reference, const AnkiFieldMap &fieldMap);
// Every {{reference}} of the text replaced; with `typedAsNothing`, a type reference renders as nothing.
[[nodiscard]] QString substituteAnkiFieldReferences(const QString &text, const AnkiFieldMap &fieldMap,
                                                    bool typedAsNothing = false);
// Whether a reference (the text between its braces) asks for its field to be typed: its first
// filter is "type" (type:Back, type:nc:Back).
[[nodiscard]] bool isAnkiTypeReference(QStringView reference);
// The field the question template at `ord` asks the learner to type, its first type reference after
// sections are resolved; none when it asks for none.
[[nodiscard]] std::optional<QString> ankiTypedAnswerField(const QStringList &fields, const QStringList &fieldNames,
                                                          const QList<AnkiTemplate> &templates, std::int64_t ord);

// Every answer separator element (<hr id=answer>) removed.
[[nodiscard]] QString removeAnkiAnswerSeparators(const QString &text);

// A cloze note's first field as the question, its second as the answer (or "Reveal the cloze
// deletion." when that is missing or blank), markers unchanged.
[[nodiscard]] std::pair<QString, QString> ankiClozeSides(const QStringList &fields);

// The kind this system's exporter recorded in a tag; basic without one.
[[nodiscard]] InterchangeCardKind ankiCardKind(const QStringList &tags);

// Sound references and audio elements replaced by visible placeholders, one warning each (per
// kind, the later reference's first).
[[nodiscard]] QString replaceAnkiAudioReferences(const QString &text, InterchangeImportContext &context);

} // namespace tavrel
