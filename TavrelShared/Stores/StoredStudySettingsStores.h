#pragma once

// The study settings of the selected data scope in the object store: the session settings and the
// per-deck settings share the scope's one settings row, and every save goes out with the upsert of
// the scope's settings document, which carries them when it syncs. Reads never fail: no row, no
// value, a value that does not decode or a failed fetch reads as the defaults (the stored value
// stays). Saves store the normalised value and stage the document, then commit; a failure rolls the
// context back and is thrown. Main thread only, on the shared context.

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Stores/StoreCommit.h"
#include "Study/DeckStudySettingsStore.h"
#include "Study/StudySettingsStore.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>

#include <optional>

namespace tavrel {

class StoredContentOutbox;

// The scope's settings row. With `createIfMissing`, a scope without one gets a new row with both
// values absent, inserted and not saved; a failed fetch is then thrown (a new row would stand in for
// the stored one). Without it, no row and a failed fetch both give an invalid view.
[[nodiscard]] persistence::PersistedUserSettings fetchSettingsRow(store::ModelContext &context,
                                                                  const QString &scope, bool createIfMissing);

class StoredStudySettingsStore final : public StudySettingsStore {
public:
    // The outbox works on the same context. The scope provider and the outbox outlive the store.
    StoredStudySettingsStore(store::ModelContext context, const persistence::SelectedScope &scopeProvider,
                             StoredContentOutbox &outbox, StoreCommitHooks hooks = {});

    [[nodiscard]] persistence::PersistedUserSettings fetchSettingsRow(bool createIfMissing) const;

    [[nodiscard]] StudySessionSettings loadStudySettings() const override;
    void saveStudySettings(const StudySessionSettings &settings) override;

private:
    mutable store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    StoredContentOutbox &m_outbox;
    StoreCommitHooks m_hooks;
};

class StoredDeckStudySettingsStore final : public DeckStudySettingsStore {
public:
    using Values = QHash<QUuid, DeckStudySettings>;

    // The outbox works on the same context. The scope provider and the outbox outlive the store.
    StoredDeckStudySettingsStore(store::ModelContext context, const persistence::SelectedScope &scopeProvider,
                                 StoredContentOutbox &outbox, StoreCommitHooks hooks = {});

    // Both re-read the row first: values() is only a working copy.
    [[nodiscard]] DeckStudySettings settings(const QUuid &deckID) const override;
    void save(const DeckStudySettings &settings, const QUuid &deckID) override;

    // Replaces the working copy with the stored per-deck settings, normalised; empty when there are
    // none or they cannot be read. Answers false when a stored value is there but cannot be read.
    bool loadValues() const;
    // Writes the whole working copy into the row, stages the settings document and commits. After a
    // failed commit the working copy is read again, so it matches the stored row, and the error is
    // thrown; an encoding failure is thrown before anything changes.
    void persistValues();

    [[nodiscard]] const Values &values() const { return m_values; }
    // Sets one deck's entry of the working copy, normalised; persistValues() stores it.
    void setValue(const QUuid &deckID, const DeckStudySettings &settings) { m_values.insert(deckID, settings.normalized()); }

    // The stored form: one JSON array alternating each deck's upper-case identifier and its settings
    // object (keys sorted), in the hash's order.
    [[nodiscard]] static QByteArray encodeValues(const Values &values);
    // None when the bytes are not that form (a text that is not an identifier, an odd length, a
    // settings object that does not decode). A deck listed twice keeps its last settings.
    [[nodiscard]] static std::optional<Values> decodeValues(const QByteArray &data);

private:
    mutable store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    StoredContentOutbox &m_outbox;
    StoreCommitHooks m_hooks;
    mutable Values m_values;
};

} // namespace tavrel
