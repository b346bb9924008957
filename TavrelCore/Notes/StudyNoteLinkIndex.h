#pragma once
// Links between notes resolved by title: the outgoing links of a note, the backlinks into it, the
// links whose target names no note, and the use case that reads them from the note store.

#include "Notes/StudyNoteLinks.h"
#include "Notes/StudyNoteSummary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstddef>
#include <memory>

namespace tavrel {

class StudyNoteDocument;
class StudyNoteRepository;

// Normalised title to the id of the note its links resolve to.
using StudyNoteTitleIndex = QHash<QString, QUuid>;

struct StudyNoteBrokenLink {
    QString normalizedTarget; // the group's key and its identity in lists
    QString target;           // as the group's first occurrence writes it
    QList<StudyNoteLinkOccurrence> occurrences; // never empty
    friend bool operator==(const StudyNoteBrokenLink &, const StudyNoteBrokenLink &) = default;
};

struct StudyNoteLinkGraph {
    QList<StudyNoteOutgoingLink> outgoing;
    QList<StudyNoteBacklink> backlinks;

    [[nodiscard]] static const StudyNoteLinkGraph &empty();
    // The targets no note has, one per normalised target, as its first link writes it.
    [[nodiscard]] QStringList unresolvedTargets() const;
    friend bool operator==(const StudyNoteLinkGraph &, const StudyNoteLinkGraph &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteBrokenLink &link, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteLinkGraph &graph, std::size_t seed = 0) noexcept;

namespace StudyNoteLinkIndex {

// Of notes sharing a normalised title, the least recently updated holds it (equal instants: the
// smaller upper-case id text), whatever the order of the summaries. Empty titles are left out.
[[nodiscard]] StudyNoteTitleIndex titleIndex(const QList<StudyNoteSummary> &summaries);
// The document's links in block and text order, links to itself and repeats included.
[[nodiscard]] QList<StudyNoteOutgoingLink> outgoingLinks(const StudyNoteDocument &document,
                                                         const StudyNoteTitleIndex &titleIndex);
// The links of other notes into the note, by source title in the user's list order, equal titles by
// context.
[[nodiscard]] QList<StudyNoteBacklink> backlinks(const QUuid &noteID, const QList<StudyNoteLinkOccurrence> &occurrences,
                                                 const StudyNoteTitleIndex &titleIndex,
                                                 const QHash<QUuid, QString> &titles);
// The unresolved links grouped by normalised target, sorted by target in the user's list order.
[[nodiscard]] QList<StudyNoteBrokenLink> brokenLinks(const QList<StudyNoteLinkOccurrence> &occurrences,
                                                     const StudyNoteTitleIndex &titleIndex);

} // namespace StudyNoteLinkIndex

// Reads the notes afresh on every call; never fails.
class LoadStudyNoteLinkGraphUseCase {
public:
    explicit LoadStudyNoteLinkGraphUseCase(std::shared_ptr<StudyNoteRepository> repository)
        : repository(std::move(repository))
    {
    }

    // The empty graph for a note that does not exist.
    [[nodiscard]] StudyNoteLinkGraph execute(const QUuid &noteID) const;
    // Notes whose normalised title starts with the query, then those containing it, each group newest
    // first; for a blank query the newest titled notes. At most `limit`.
    [[nodiscard]] QList<StudyNoteSummary> suggestions(const QString &matching, qsizetype limit) const;
    [[nodiscard]] QList<StudyNoteBrokenLink> brokenLinks() const;
    [[nodiscard]] QList<StudyNoteLinkOccurrence> allOccurrences() const;

    std::shared_ptr<StudyNoteRepository> repository;
};

} // namespace tavrel
