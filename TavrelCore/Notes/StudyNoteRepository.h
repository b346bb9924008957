#pragma once

// The study-note stores as the library use cases and the universal search see them.

#include "Notes/StudyNoteSummary.h"

#include <QList>
#include <QUuid>

namespace tavrel {

class StudyNoteRepository {
public:
    virtual ~StudyNoteRepository() = default;
    // Every note summary of the library, in the repository's order; never fails.
    [[nodiscard]] virtual QList<StudyNoteSummary> noteSummaries() const = 0;
};

// The record of which note a card was drafted from.
class StudyNoteCardOriginStore {
public:
    virtual ~StudyNoteCardOriginStore() = default;
    // Removes the origins of the cards (an id without one is ignored) and stages
    // their sync deletion; may throw the store's error.
    virtual void forget(const QList<QUuid> &cardIDs) = 0;
};

// Note summaries held in memory, in the order given.
class InMemoryStudyNoteRepository final : public StudyNoteRepository {
public:
    explicit InMemoryStudyNoteRepository(QList<StudyNoteSummary> summaries = {}) : m_summaries(std::move(summaries)) {}

    void setSummaries(QList<StudyNoteSummary> summaries) { m_summaries = std::move(summaries); }
    [[nodiscard]] QList<StudyNoteSummary> noteSummaries() const override { return m_summaries; }

private:
    QList<StudyNoteSummary> m_summaries;
};

} // namespace tavrel
