#pragma once

// The study-note origins of cards in the object store: one row per card and data scope, every change
// staged in the content outbox on the shared context and saved with one commit, or rolled back whole
// and thrown. Reads never fail: a failed fetch reads as no origin. Main thread only, on the context
// the deck repository shares, so origins recorded along with a card creation are saved with it.

#include "Notes/StudyNoteCardOriginStore.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Stores/StoreCommit.h"

namespace tavrel {

class StoredContentOutbox;

class LocalStudyNoteCardOriginStore final : public StudyNoteCardOriginStore {
public:
    struct Collaborators {
        // Changes are staged here as "studyNoteCardOrigin"; none: nothing is staged for sync.
        StoredContentOutbox *outbox = nullptr;
        StoreCommitHooks hooks;
    };

    // The outbox, when given, works on the same context. The scope provider and the outbox outlive
    // the store.
    LocalStudyNoteCardOriginStore(store::ModelContext context, const persistence::SelectedScope &scopeProvider,
                                  Collaborators collaborators);
    // Without outbox, fault point or callback.
    LocalStudyNoteCardOriginStore(store::ModelContext context, const persistence::SelectedScope &scopeProvider)
        : LocalStudyNoteCardOriginStore(std::move(context), scopeProvider, Collaborators())
    {
    }

    using StudyNoteCardOriginStore::recordOrigins;

    [[nodiscard]] QList<StudyNoteCardOrigin> originsOfNote(const QUuid &noteID) const override;
    [[nodiscard]] std::optional<StudyNoteCardOrigin> origin(const QUuid &cardID) const override;
    [[nodiscard]] QHash<QUuid, StudyNoteCardOrigin> originsOfCards(const QList<QUuid> &cardIDs) const override;
    // Throws the store's error after rolling back.
    void recordOrigins(const QList<StudyNoteCardOrigin> &origins) override;
    // Commits also when none of the cards had an origin. Throws the store's error after rolling back.
    void deleteOrigins(const QList<QUuid> &cardIDs) override;

protected:
    // Stages the origins first, so that a work saving the shared context saves them with its own rows.
    void recordOriginsAlongWith(const QList<StudyNoteCardOrigin> &origins, const std::function<void()> &work) override;

private:
    [[nodiscard]] persistence::PersistedStudyNoteCardOrigin fetchRow(const QString &scope, const QUuid &cardID) const;
    // Throws the store's error (a failed lookup or a payload that cannot be staged); the caller rolls back.
    void stageOrigins(const QList<StudyNoteCardOrigin> &origins);

    mutable store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    Collaborators m_with;
};

} // namespace tavrel
