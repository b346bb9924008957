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

// A write of the note store that did not happen; nothing of it was written. The twin's write-failure
// switch throws it; the stored repository throws the store's, the encoder's or the order key's errors.
class StudyNoteStoreError : public Error {
public:
    enum class Kind {
        writeFailed, // the store could not save
    };
    explicit StudyNoteStoreError(Kind kind);
    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    friend bool operator==(const StudyNoteStoreError &lhs, const StudyNoteStoreError &rhs)
    {
        return lhs.m_kind == rhs.m_kind;
    }

private:
    Kind m_kind;
};

// Keeps a change handler registered while it is held; releasing it unregisters the handler.
class StudyNoteChangeObservation {
public:
    virtual ~StudyNoteChangeObservation() = default;
};

// Reads never fail: what cannot be read reads as nothing. A write aimed at a note the store does not
// hold does nothing and reports nothing (createNote aside). The writes throw the commit's failure
// after rolling back, so that nothing of a failed write stays.
class StudyNoteRepository {
public:
    virtual ~StudyNoteRepository() = default;

    // Every note summary, most recently updated first, equal instants by upper-case id text.
    [[nodiscard]] virtual QList<StudyNoteSummary> noteSummaries() const = 0;
    // The summaries of the notes in that folder (none: exactly the notes in no folder), in the same order.
    [[nodiscard]] virtual QList<StudyNoteSummary> noteSummaries(const std::optional<QUuid> &folderID) const;
    // The note's metadata, its title computed from its first block; none when there is no such note.
    [[nodiscard]] virtual std::optional<StudyNote> note(const QUuid &id) const = 0;
    // The note with its blocks in block order, or none.
    [[nodiscard]] virtual std::optional<StudyNoteDocument> document(const QUuid &noteID) const = 0;
    // Stores a new note without blocks, its tags as given; a note with that id already stored is left
    // alone. Posts no change: nobody observes a note that did not exist.
    virtual void createNote(const StudyNote &note) = 0;
    // Writes the note's metadata, stamped by the caller, and reports the change to the note's
    // observers before returning. With a baseline, what it stages for sync starts from those revisions.
    virtual void saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &editBaseline) = 0;
    // Deletes the note and its blocks, and reports the change.
    virtual void deleteNote(const QUuid &id) = 0;
    // Applies the edits in order, all or nothing, and reports the change to the note's observers
    // before returning. An update or move of a block the note does not hold is passed over.
    virtual void applyBlockOperations(const QList<StudyNoteBlockOperation> &operations, const QUuid &noteID) = 0;
    // The server revisions the note's local edit starts from; none without a sync outbox.
    [[nodiscard]] virtual std::optional<SyncEditBaseline> editBaseline(const QUuid &noteID) const = 0;
    // Runs `handler` on the writing thread, after the write's save and before the write returns,
    // whenever the note changes, for as long as the returned observation is held. May return none when
    // the store reports no changes.
    [[nodiscard]] virtual std::shared_ptr<StudyNoteChangeObservation> observeChanges(const QUuid &noteID,
                                                                                    std::function<void()> handler) = 0;

    // The summaries, in the repository's order, of the notes linked to the deck.
    [[nodiscard]] QList<StudyNoteSummary> summaries(const QUuid &linkedToDeck) const;
    // The distinct tags in use, most used first.
    [[nodiscard]] QList<StudyNoteTag> allTags() const;
};

// The list row of a stored document.
[[nodiscard]] StudyNoteSummary studyNoteSummary(const StudyNoteDocument &document);

// The store held in memory, for previews and tests: the note metadata by id and each note's blocks.
// Titles, previews and orders are computed with the stored repository's domain functions. Where it
// differs from the stored repository:
// - a summary's preview is made from every block after the first, not from the next three only;
// - `createNote` and `saveNote` keep the note as given: `saveNote` replaces `createdAt` too and does
//   not filter the tags;
// - an inserted block is kept exactly as given, its own note id included;
// - order keys are neither validated nor rebalanced;
// - no data scopes, no sync outbox; `editBaseline` is none unless a test set one.
// Its test aids: summaries set directly are listed as given, before the summaries of the held notes
// (which leave out notes a set summary already names); while a write failure is set, every write
// throws it and changes nothing; observers hear saves, deletes and block edits of an existing note,
// during the write.
class InMemoryStudyNoteRepository final : public StudyNoteRepository {
public:
    // Each note held under its id, a later one replacing an earlier; no blocks yet.
    explicit InMemoryStudyNoteRepository(const QList<StudyNote> &notes = {});
    ~InMemoryStudyNoteRepository() override;

    void setSummaries(QList<StudyNoteSummary> summaries) { m_summaries = std::move(summaries); }
    // Holds the document's note and blocks as they are, replacing the note with its id; reports no change.
    void putDocument(const StudyNoteDocument &document);
    // While set, every write throws this error and writes nothing.
    void setWriteFailure(std::optional<StudyNoteStoreError> failure) { m_writeFailure = std::move(failure); }
    void setEditBaseline(const QUuid &noteID, const std::optional<SyncEditBaseline> &baseline);
    // Every batch of block edits applied to a held note, in order, with its note id.
    [[nodiscard]] const QList<std::pair<QUuid, QList<StudyNoteBlockOperation>>> &appliedOperations() const
    {
        return m_appliedOperations;
    }

    using StudyNoteRepository::noteSummaries;
    [[nodiscard]] QList<StudyNoteSummary> noteSummaries() const override;
    [[nodiscard]] std::optional<StudyNote> note(const QUuid &id) const override;
    [[nodiscard]] std::optional<StudyNoteDocument> document(const QUuid &noteID) const override;
    void createNote(const StudyNote &note) override;
    void saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &editBaseline) override;
    void saveNote(const StudyNote &note);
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
    [[nodiscard]] StudyNoteDocument heldDocument(const StudyNote &note) const;

    QList<StudyNoteSummary> m_summaries;
    QHash<QUuid, StudyNote> m_notes;
    // A note without an entry has no blocks.
    QHash<QUuid, QList<StudyNoteBlock>> m_blocks;
    QList<std::pair<QUuid, QList<StudyNoteBlockOperation>>> m_appliedOperations;
    std::optional<StudyNoteStoreError> m_writeFailure;
    std::unique_ptr<EditBaselines> m_editBaselines;
    // Shared with the observations, which may outlive the store.
    std::shared_ptr<Observers> m_observers;
};

} // namespace tavrel
