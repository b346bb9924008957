#pragma once

// The study-note stores as the library use cases and the universal search see them.

#include "Notes/StudyNoteRecords.h"
#include "Notes/StudyNoteSummary.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace tavrel {

class StudyNoteRepository {
public:
    virtual ~StudyNoteRepository() = default;
    // Every note summary of the library, in the repository's order; never fails.
    [[nodiscard]] virtual QList<StudyNoteSummary> noteSummaries() const = 0;
    // The note's metadata, or none when there is no such note; never fails.
    [[nodiscard]] virtual std::optional<StudyNote> note(const QUuid &id) const = 0;
};

// Note summaries held in memory, in the order given, and notes by id.
class InMemoryStudyNoteRepository final : public StudyNoteRepository {
public:
    explicit InMemoryStudyNoteRepository(QList<StudyNoteSummary> summaries = {}) : m_summaries(std::move(summaries)) {}

    void setSummaries(QList<StudyNoteSummary> summaries) { m_summaries = std::move(summaries); }
    [[nodiscard]] QList<StudyNoteSummary> noteSummaries() const override { return m_summaries; }

    // Stores the note, replacing the one with its id. As in the stored notes, the tags are kept
    // without invalid ones and without a later repeat of a normalised name.
    void saveNote(StudyNote note)
    {
        QList<StudyNoteTag> tags;
        for (const StudyNoteTag &tag : note.tags)
            StudyNoteTag::appendUnique(tag, tags);
        note.tags = std::move(tags);
        m_notes.insert(note.id, std::move(note));
    }
    void removeNote(const QUuid &id) { m_notes.remove(id); }
    [[nodiscard]] std::optional<StudyNote> note(const QUuid &id) const override
    {
        const auto found = m_notes.constFind(id);
        return found == m_notes.cend() ? std::nullopt : std::optional<StudyNote>(*found);
    }

private:
    QList<StudyNoteSummary> m_summaries;
    QHash<QUuid, StudyNote> m_notes;
};

} // namespace tavrel
