#pragma once

// What the library and the universal search read of study notes: the list row
// of a note with its tags and properties, and how a search term matches it.

#include "Foundation/TextEnum.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <optional>

namespace tavrel {

enum class StudyNoteKind { lecture, exercise, summary, formula, definition, research, exam };
enum class StudyNoteStatus { new_, inProgress, reviewed, completed };
enum class StudyNoteExamRelevance { low, medium, high };

template <>
inline std::span<const StudyNoteKind> allCases<StudyNoteKind>()
{
    static constexpr std::array values{StudyNoteKind::lecture, StudyNoteKind::exercise,   StudyNoteKind::summary,
                                       StudyNoteKind::formula, StudyNoteKind::definition, StudyNoteKind::research,
                                       StudyNoteKind::exam};
    return values;
}
template <>
inline std::span<const StudyNoteStatus> allCases<StudyNoteStatus>()
{
    static constexpr std::array values{StudyNoteStatus::new_, StudyNoteStatus::inProgress, StudyNoteStatus::reviewed,
                                       StudyNoteStatus::completed};
    return values;
}
template <>
inline std::span<const StudyNoteExamRelevance> allCases<StudyNoteExamRelevance>()
{
    static constexpr std::array values{StudyNoteExamRelevance::low, StudyNoteExamRelevance::medium,
                                       StudyNoteExamRelevance::high};
    return values;
}

[[nodiscard]] QString rawValue(StudyNoteKind value);
[[nodiscard]] QString rawValue(StudyNoteStatus value);
[[nodiscard]] QString rawValue(StudyNoteExamRelevance value);
[[nodiscard]] QString title(StudyNoteKind value);
[[nodiscard]] QString title(StudyNoteStatus value);
[[nodiscard]] QString title(StudyNoteExamRelevance value);

struct StudyNoteProperties {
    std::optional<QString> course;
    std::optional<QString> semester;
    std::optional<QString> topic;
    std::optional<StudyNoteKind> kind;
    StudyNoteStatus status = StudyNoteStatus::new_;
    std::optional<StudyNoteExamRelevance> examRelevance;

    // Every property absent, status new.
    [[nodiscard]] static const StudyNoteProperties &empty();
    [[nodiscard]] bool isEmpty() const { return *this == empty(); }

    // The words of every set property (course, semester, topic, kind title, exam
    // relevance title, then the status title) joined with one space.
    [[nodiscard]] QString searchText() const;

    // One property by field name, compared lower-cased: "course", "semester",
    // "topic"; "type"/"kind", "status", "exam"/"examrelevance" give the raw text of
    // the enumeration. Absent for an unset property or any other name.
    [[nodiscard]] std::optional<QString> valueForFieldNamed(const QString &fieldName) const;

    friend bool operator==(const StudyNoteProperties &, const StudyNoteProperties &) = default;
};

struct StudyNoteTag {
    QString name;           // as shown: trimmed, one leading "#" removed, trimmed again
    QString normalizedName; // the identity of the tag

    // A tag from the text a user typed.
    [[nodiscard]] static StudyNoteTag make(const QString &text);
    // Trimmed, one leading "#" removed, trimmed again, lower-cased.
    [[nodiscard]] static QString normalize(const QString &text);

    friend bool operator==(const StudyNoteTag &, const StudyNoteTag &) = default;
};

// A note's list row, everything a list or a search needs without its blocks.
struct StudyNoteSummary {
    QUuid id;
    QString title;
    QString preview;
    QList<QUuid> linkedDeckIDs;
    QList<StudyNoteTag> tags;
    StudyNoteProperties properties;

    // Whether the note belongs under the search term: "#..." looks at tag
    // prefixes only; any other term is a substring of the title, the preview,
    // a tag or the properties' search text. An empty term matches every note.
    [[nodiscard]] bool matches(const QString &searchTerm) const;

    friend bool operator==(const StudyNoteSummary &, const StudyNoteSummary &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteProperties &properties, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteTag &tag, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteSummary &summary, std::size_t seed = 0) noexcept;

} // namespace tavrel
