#pragma once

// A free-form tag of a study note: the text as the user typed it, cleaned, and the normalised form
// that decides which tags are the same.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>

namespace tavrel {

struct StudyNoteSummary;

struct StudyNoteTag {
    QString name;           // as shown: trimmed, one leading "#" removed, trimmed again
    QString normalizedName; // the identity of the tag

    // A tag from the text a user typed.
    [[nodiscard]] static StudyNoteTag make(const QString &text);
    // Trimmed, one leading "#" removed, trimmed again, lower-cased.
    [[nodiscard]] static QString normalized(const QString &text);

    // A non-empty normalised name without "::" or "#".
    [[nodiscard]] bool isValid() const;
    // "#" + name.
    [[nodiscard]] QString displayName() const;

    // The list operations compare normalised names only, so differently written forms of one tag
    // count as the same tag.
    // Appends the tag unless it is invalid or the list already holds its normalised name.
    static void appendUnique(const StudyNoteTag &tag, QList<StudyNoteTag> &tags);
    [[nodiscard]] static bool contains(const QString &normalizedName, const QList<StudyNoteTag> &tags);
    // Removes every tag with that normalised name; the others keep their order.
    static void remove(const QString &normalizedName, QList<StudyNoteTag> &tags);
    // The distinct tags of the notes, each as first written: most used first, equal use by
    // normalised name. Invalid tags are gathered like the others.
    [[nodiscard]] static QList<StudyNoteTag> allTags(const QList<StudyNoteSummary> &notes);

    friend bool operator==(const StudyNoteTag &, const StudyNoteTag &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteTag &tag, std::size_t seed = 0) noexcept;

// {"name", "normalizedName"}, both required; read exactly as stored.
void to_json(nlohmann::json &json, const StudyNoteTag &tag);
void from_json(const nlohmann::json &json, StudyNoteTag &tag);

} // namespace tavrel
