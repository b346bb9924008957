#pragma once

// A study note's structured properties: course, semester, topic, what kind of note it is, how far the
// user has worked through it and how much it matters for an exam. They travel as JSON inside the
// note's stored and synced form.

#include "Foundation/TextEnum.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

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
// The name of the bundled symbol the screens draw a kind with.
[[nodiscard]] QString symbolName(StudyNoteKind value);

// One labelled row of the inspector.
struct StudyNotePropertyRow {
    QString label;
    QString value;

    friend bool operator==(const StudyNotePropertyRow &, const StudyNotePropertyRow &) = default;
};

struct StudyNoteProperties {
    std::optional<QString> course;
    std::optional<QString> semester;
    std::optional<QString> topic;
    std::optional<StudyNoteKind> kind;
    StudyNoteStatus status = StudyNoteStatus::new_;
    std::optional<StudyNoteExamRelevance> examRelevance;

    // The value the inspector builds from its fields: each text trimmed, and absent when nothing is
    // left. Decoded values keep their texts as stored instead.
    [[nodiscard]] static StudyNoteProperties make(const std::optional<QString> &course,
                                                  const std::optional<QString> &semester,
                                                  const std::optional<QString> &topic, std::optional<StudyNoteKind> kind,
                                                  StudyNoteStatus status,
                                                  std::optional<StudyNoteExamRelevance> examRelevance);

    // Every property absent, status new.
    [[nodiscard]] static const StudyNoteProperties &empty();
    [[nodiscard]] bool isEmpty() const { return *this == empty(); }

    // Course, Semester, Topic, Type, Status (always) and Exam relevance, each only when set.
    [[nodiscard]] QList<StudyNotePropertyRow> displayRows() const;

    // The words of every set property (course, semester, topic, kind title, exam
    // relevance title, then the status title) joined with one space.
    [[nodiscard]] QString searchText() const;

    // One property by field name, compared lower-cased: "course", "semester",
    // "topic"; "type"/"kind", "status", "exam"/"examrelevance" give the raw text of
    // the enumeration. Absent for an unset property or any other name.
    [[nodiscard]] std::optional<QString> filterValue(const QString &field) const;

    friend bool operator==(const StudyNoteProperties &, const StudyNoteProperties &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteProperties &properties, std::size_t seed = 0) noexcept;

// Absent optionals are left out and "status" is always written; reading requires "status" and a known
// raw text for every enumeration present (DecodingError otherwise) and keeps texts untrimmed.
void to_json(nlohmann::json &json, const StudyNoteProperties &properties);
void from_json(const nlohmann::json &json, StudyNoteProperties &properties);

} // namespace tavrel
