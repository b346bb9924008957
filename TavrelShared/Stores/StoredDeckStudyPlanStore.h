#pragma once

// The study plans of the selected data scope in the object store: at most one plan per deck or
// folder, each a row holding the plan's release-contract JSON. Every change is saved together with
// the upsert of the scope's settings document, which carries the plans when it syncs, or rolled back
// whole and thrown. Reads never fail: a failed fetch reads as no plan, and a payload that does not
// decode is passed over and left in place. Main thread only, on the shared context.

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"
#include "Stores/StoreCommit.h"
#include "Study/DeckStudyPlanStore.h"

#include <QByteArray>
#include <QHash>

#include <optional>

namespace tavrel {

class StoredContentOutbox;

class StoredDeckStudyPlanStore final : public DeckStudyPlanStore {
public:
    struct Collaborators {
        // Changes stage the settings document here; none: nothing is staged.
        StoredContentOutbox *outbox = nullptr;
        StoreCommitHooks hooks;
    };

    // The outbox, when given, works on the same context, so its rows are saved or rolled back
    // together with the plans. The scope provider and the outbox outlive the store.
    StoredDeckStudyPlanStore(store::ModelContext context, const persistence::SelectedScope &scopeProvider,
                             Collaborators collaborators);
    // Without outbox, fault point or callback.
    StoredDeckStudyPlanStore(store::ModelContext context, const persistence::SelectedScope &scopeProvider)
        : StoredDeckStudyPlanStore(std::move(context), scopeProvider, Collaborators())
    {
    }

    using DeckStudyPlanStore::load;
    using DeckStudyPlanStore::remove;

    [[nodiscard]] std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const override;
    // In the order the rows are fetched.
    [[nodiscard]] QList<DeckStudyPlan> allPlans() const override;
    // Throws EncodingError before anything changes when the plan has no JSON form, and the store's
    // error (a failed fetch or save) after rolling back.
    void save(const DeckStudyPlan &plan) override;
    // A scope without a plan: nothing is staged or saved. Throws like save.
    void remove(const StudyPlanScope &scope) override;

private:
    // The plan decoded from each payload of the last listing, or none for one that does not decode:
    // a listing decodes only the payloads that changed since (the calendar lists every plan at each
    // reload). Keyed by the stored bytes themselves, so a row written by any context or connection
    // is decoded afresh; it holds the last listing's payloads only.
    using DecodedPayloads = QHash<QByteArray, std::optional<DeckStudyPlan>>;

    mutable store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    Collaborators m_with;
    mutable DecodedPayloads m_decodedPayloads;
};

} // namespace tavrel
