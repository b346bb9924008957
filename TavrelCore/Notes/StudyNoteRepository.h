#pragma once
// The study-note store: note summaries for lists and search, whole documents for the editor, and the
// writes of metadata and block edits, each reporting the changed note to its observers during the write.

#include "Foundation/Error.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteRecords.h"
#include "Notes/StudyNoteSummary.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

// The server revisions an edit starts from, kept opaque here: the sync protocol reads the notes.
struct SyncEditBaseline;

// A write of the note store that did not happen; nothing of it was written.
class StudyNoteStoreError : public Error {
public:
    enum class Kind {
        writeFailed,    // the store could not save
        noteMissing,    // block edits for a note the store does not hold
        blockMissing,   // an update or move of a block the note does not hold
        duplicateBlock, // an insert of a block id the note already holds
    };
    StudyNoteStoreError(Kind kind, QUuid id = {});
    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The note or block the failure names; null for writeFailed.
    [[nodiscard]] const QUuid &id() const noexcept { return m_id; }
    friend bool operator==(const StudyNoteStoreError &lhs, const StudyNoteStoreError &rhs)
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_id == rhs.m_id;
    }

private:
    Kind m_kind;
    QUuid m_id;
};

// Keeps a change handler registered while it is held; releasing it unregisters the handler.
class StudyNoteChangeObservation {
public:
    virtual ~StudyNoteChangeObservation() = default;
};

class StudyNoteRepository {
public:
    virtual ~StudyNoteRepository() = default;

    // Every note summary, most recently updated first, equal instants by upper-case id text; never fails.
    [[nodiscard]] virtual QList<StudyNoteSummary> noteSummaries() const = 0;
    // The summaries of the notes in that folder (none: in no folder), in the same order.
    [[nodiscard]] virtual QList<StudyNoteSummary> noteSummaries(const std::optional<QUuid> &folderID) const;
    // The note's metadata, or none when there is no such note; never fails.
    [[nodiscard]] virtual std::optional<StudyNote> note(const QUuid &id) const = 0;
    // The note with its blocks in block order, or none; never fails.
    [[nodiscard]] virtual std::optional<StudyNoteDocument> document(const QUuid &noteID) const = 0;
    // Stores a new note without blocks; a note with that id already stored is left alone.
    virtual void saveDocument(const StudyNote &note) = 0;
    // Writes the note's metadata and reports the change to the note's observers before returning.
    virtual void saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &editBaseline) = 0;
    // Deletes the note and its blocks.
    virtual void deleteNote(const QUuid &id) = 0;
    // Applies the edits in order, all or nothing, and reports the change to the note's observers
    // before returning.
    virtual void applyBlockOperations(const QList<StudyNoteBlockOperation> &operations, const QUuid &noteID) = 0;
    // The server revisions the note's local edit starts from; none without a sync outbox.
    [[nodiscard]] virtual std::optional<SyncEditBaseline> editBaseline(const QUuid &noteID) const = 0;
    // Runs `handler` on the writing thread, during the write, whenever the note changes, for as long as
    // the returned observation is held. May return none when the store reports no changes.
    [[nodiscard]] virtual std::shared_ptr<StudyNoteChangeObservation> observeChanges(const QUuid &noteID,
                                                                                    std::function<void()> handler) = 0;

    // The summaries, in the repository's order, of the notes linked to the deck.
    [[nodiscard]] QList<StudyNoteSummary> summaries(const QUuid &linkedToDeck) const;
    // The distinct tags in use, most used first.
    [[nodiscard]] QList<StudyNoteTag> allTags() const;
};

// The list row of a stored document.
[[nodiscard]] StudyNoteSummary studyNoteSummary(const StudyNoteDocument &document);

// The store held in memory. Summaries set directly are listed as given, before the summaries of the
// stored documents (in the store's order), which leave out notes that a set summary already names.
// Writes can be made to fail, leaving everything as it was.
class InMemoryStudyNoteRepository final : public StudyNoteRepository {
public:
    explicit InMemoryStudyNoteRepository(QList<StudyNoteSummary> summaries = {});
    ~InMemoryStudyNoteRepository() override;

    void setSummaries(QList<StudyNoteSummary> summaries) { m_summaries = std::move(summaries); }
    // Stores the document as it is, replacing the note with its id; reports no change.
    void putDocument(StudyNoteDocument document);
    // While set, every write throws this error and writes nothing.
    void setWriteFailure(std::optional<StudyNoteStoreError> failure) { m_writeFailure = std::move(failure); }
    void setEditBaseline(const QUuid &noteID, const std::optional<SyncEditBaseline> &baseline);
    // Every batch of block edits applied, in order, with its note id.
    [[nodiscard]] const QList<std::pair<QUuid, QList<StudyNoteBlockOperation>>> &appliedOperations() const
    {
        return m_appliedOperations;
    }

    using StudyNoteRepository::noteSummaries;
    [[nodiscard]] QList<StudyNoteSummary> noteSummaries() const override;
    [[nodiscard]] std::optional<StudyNote> note(const QUuid &id) const override;
    [[nodiscard]] std::optional<StudyNoteDocument> document(const QUuid &noteID) const override;
    void saveDocument(const StudyNote &note) override;
    // Stores the metadata (a note without a document is kept as metadata only). Tags are kept as the
    // stored notes keep them: without invalid ones and without a later repeat of a normalised name.
    void saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &editBaseline) override;
    void saveNote(const StudyNote &note);
    void removeNote(const QUuid &id) { m_notes.remove(id); }
    void deleteNote(const QUuid &id) override;
    void applyBlockOperations(const QList<StudyNoteBlockOperation> &operations, const QUuid &noteID) override;
    [[nodiscard]] std::optional<SyncEditBaseline> editBaseline(const QUuid &noteID) const override;
    [[nodiscard]] std::shared_ptr<StudyNoteChangeObservation> observeChanges(const QUuid &noteID,
                                                                            std::function<void()> handler) override;

private:
    struct Observers;
    struct EditBaselines;
    void throwIfWritesFail() const;
    void postChange(const QUuid &noteID) const;

    QList<StudyNoteSummary> m_summaries;
    QHash<QUuid, StudyNote> m_notes;
    QHash<QUuid, StudyNoteDocument> m_documents;
    QList<std::pair<QUuid, QList<StudyNoteBlockOperation>>> m_appliedOperations;
    std::optional<StudyNoteStoreError> m_writeFailure;
    std::unique_ptr<EditBaselines> m_editBaselines;
    // Shared with the observations, which may outlive the store.
    std::shared_ptr<Observers> m_observers;
};

} // namespace tavrel
