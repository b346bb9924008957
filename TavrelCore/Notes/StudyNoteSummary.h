#pragma once

// One row of the notes list: everything a list, a search result or a picker needs
// about a note without its blocks, and how a search term matches it.

#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteTag.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace tavrel {

struct StudyNoteSummary {
    QUuid id;
    QString title;
    QString preview;
    std::optional<QUuid> folderID;
    QDateTime updatedAt; // the later of the note's metadata change and its latest block change
    qsizetype blockCount = 0;
    QList<QUuid> linkedDeckIDs;
    QList<StudyNoteTag> tags;
    StudyNoteProperties properties;

    // Whether the note belongs under the search term: "#..." looks at tag
    // prefixes only; any other term is a substring of the title, the preview,
    // a tag or the properties' search text. An empty term matches every note.
    [[nodiscard]] bool matches(const QString &searchTerm) const;

    friend bool operator==(const StudyNoteSummary &, const StudyNoteSummary &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteSummary &summary, std::size_t seed = 0) noexcept;

} // namespace tavrel
