#pragma once

// The study notes of the selected data scope in the object store: one row per note and one per block,
// every change staged in the content outbox on the shared context and saved with one commit, or rolled
// back whole and thrown (the store's, the encoder's, the order key's or the fault hook's error). A
// committed change of an existing note is announced through StudyNoteStoreChanges, after the save and
// before the write returns. Reads never fail: a failed fetch reads as no rows, a row that does not
// decode is left out. Main thread only for the container's instance; background reads build their own,
// read-only, on a context of their own.

#include "Notes/StudyNoteRepository.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Repositories/StoreWriteCommit.h"

#include <QHash>

namespace tavrel {

class StoredContentOutbox;

class LocalStudyNoteRepository final : public StudyNoteRepository {
public:
    struct Collaborators {
        // Changes are staged here as "studyNote" and "studyNoteBlock"; none: nothing is staged for
        // sync and no edit baseline exists.
        StoredContentOutbox *outbox = nullptr;
        StoreCommitHooks hooks;
    };

    // Order keys longer than this make a block edit renumber the note's keys.
    static constexpr qsizetype longestOrderKey = 64;

    // The outbox, when given, works on the same context. The scope provider and the outbox outlive
    // the repository.
    LocalStudyNoteRepository(store::ModelContext context, const persistence::SelectedScope &scopeProvider,
                             Collaborators collaborators);
    // Without outbox, fault point or callback: the read-only instances of background work.
    LocalStudyNoteRepository(store::ModelContext context, const persistence::SelectedScope &scopeProvider)
        : LocalStudyNoteRepository(std::move(context), scopeProvider, Collaborators())
    {
    }

    // Three reads for the whole scope, none per note: the note rows, each note's block count and
    // latest change (from the index of a note's blocks), and each note's first four blocks. At most
    // those four payloads a note are decoded for its title and preview, many notes side by side on
    // the global thread pool.
    [[nodiscard]] QList<StudyNoteSummary> noteSummaries() const override;
    [[nodiscard]] QList<StudyNoteSummary> noteSummaries(const std::optional<QUuid> &folderID) const override;
    [[nodiscard]] std::optional<StudyNote> note(const QUuid &id) const override;
    [[nodiscard]] std::optional<StudyNoteDocument> document(const QUuid &noteID) const override;
    // Tags are stored as given. Linked decks, tags or properties that cannot be written fail the write.
    void createNote(const StudyNote &note) override;
    // Keeps the stored `createdAt`; keeps only the valid tags, each normalised name once. Linked decks,
    // tags or properties that cannot be written fail the save, the stored note unchanged.
    void saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &editBaseline) override;
    // Stages the note's delete before its blocks' deletes.
    void deleteNote(const QUuid &id) override;
    // An inserted block takes the call's note id; an inserted id that belongs to another note fails
    // with the store's unique-key error. When a key passes the longest length, or one does not read
    // as a key, the note's keys are renumbered from "a0" in their order. The note row is not touched.
    void applyBlockOperations(const QList<StudyNoteBlockOperation> &operations, const QUuid &noteID) override;
    // Only the note's own revision, not its blocks'; empty when the server knows none.
    [[nodiscard]] std::optional<SyncEditBaseline> editBaseline(const QUuid &noteID) const override;
    [[nodiscard]] std::shared_ptr<StudyNoteChangeObservation> observeChanges(const QUuid &noteID,
                                                                            std::function<void()> handler) override;

private:
    using NoteRow = persistence::PersistedStudyNote;
    using BlockRow = persistence::PersistedStudyNoteBlock;

    // none: every note; a value: the notes whose folder is that value (none: unfiled).
    [[nodiscard]] QList<StudyNoteSummary> summaries(const std::optional<std::optional<QUuid>> &folder) const;
    [[nodiscard]] NoteRow fetchNoteRow(const QString &scope, const QUuid &id) const;
    [[nodiscard]] std::vector<BlockRow> fetchBlockRows(const QString &scope, const QUuid &noteID) const;
    // One block row as a block edit sees it: its id and key read without loading the row, which is
    // loaded only once the edit changes it.
    struct BlockSlot;
    // The note's rows, or only those of the `only` ids; every row's key is checked all the same, the
    // ids of those that make the note renumber put in `renumbering`.
    [[nodiscard]] QHash<QUuid, BlockSlot> fetchBlockSlots(const QString &scope, const QUuid &noteID,
                                                          const QSet<QUuid> *only = nullptr,
                                                          QSet<QUuid> *renumbering = nullptr) const;
    [[nodiscard]] BlockRow &loadedRow(BlockSlot &slot) const;
    // Renumbers all the rows from "a0" in their order; answers the ids of those whose key changed.
    [[nodiscard]] QSet<QUuid> rebalanceOrderKeys(std::vector<BlockSlot *> &rows) const;
    void stageBlockUpsert(const BlockSlot &slot);

    mutable store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    Collaborators m_with;
};

} // namespace tavrel
