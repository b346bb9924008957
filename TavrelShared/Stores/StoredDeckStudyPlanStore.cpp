/*
 * Finds a plan's row by data scope, plan scope identifier and kind text, and keeps the plan itself
 * as JSON bytes in that row. Writes hand stageThenCommit a step that changes the row, stages the
 * settings document and answers whether there is anything to save. The cache of decoded payloads
 * serves the listing alone; as it is keyed by the bytes, save and remove need not clear it.
 */
#include "Stores/StoredDeckStudyPlanStore.h"

#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Outbox/StoredContentOutbox.h"

namespace tavrel {

using namespace persistence;

namespace {

// The text is part of the row's lookup, so rows stored under one of these words are no longer
// found if the word changes.
QString studyPlanKindText(const StudyPlanScope &scope)
{
    return scope.isFolder() ? QStringLiteral("folder") : QStringLiteral("deck");
}

// Anything thrown outside the two caught types passes through to the caller.
std::optional<DeckStudyPlan> decodedStudyPlan(const QByteArray &payload)
{
    try {
        return ReleaseContractJSON::makeDecoder().decode<DeckStudyPlan>(
            std::string_view(payload.constData(), std::size_t(payload.size())));
    } catch (const Error &) {
        return std::nullopt;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace

StoredDeckStudyPlanStore::StoredDeckStudyPlanStore(store::ModelContext context,
                                                   const persistence::SelectedScope &scopeProvider,
                                                   Collaborators collaborators)
    : m_context(std::move(context))
    , m_scope(scopeProvider)
    , m_with(std::move(collaborators))
{
}

std::optional<DeckStudyPlan> StoredDeckStudyPlanStore::plan(const StudyPlanScope &scope) const
{
    try {
        const auto row = findStudyPlan(m_context, m_scope.selectedScopeId(), scope.id, studyPlanKindText(scope));
        return row ? decodedStudyPlan(row.payloadData()) : std::nullopt;
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
}

QList<DeckStudyPlan> StoredDeckStudyPlanStore::allPlans() const
{
    std::vector<PersistedDeckStudyPlan> rows;
    try {
        rows = fetchAll<PersistedDeckStudyPlan>(
            m_context, where<PersistedDeckStudyPlan>(PersistedDeckStudyPlan::Property::scopeId,
                                                     m_scope.selectedScopeId()));
    } catch (const store::ObjectStoreError &) {
        // Leaves before the cache is replaced, so the next listing can still use the earlier
        // decodings.
        return {};
    }
    QList<DeckStudyPlan> plans;
    plans.reserve(qsizetype(rows.size()));
    // Filled only with payloads met in this pass, so bytes no row holds any more fall away when it
    // replaces the old map.
    DecodedPayloads decodedNow;
    decodedNow.reserve(qsizetype(rows.size()));
    for (const auto &row : rows) {
        const QByteArray payload = row.payloadData();
        auto known = decodedNow.constFind(payload);
        if (known == decodedNow.constEnd()) {
            const auto earlier = m_decodedPayloads.constFind(payload);
            // An earlier none is taken over too, so a payload that failed to decode is not tried
            // again. With three distinct payloads of which one is new since the last listing, one
            // is decoded.
            known = decodedNow.insert(payload, earlier != m_decodedPayloads.constEnd() ? *earlier
                                                                                     : decodedStudyPlan(payload));
        }
        if (*known)
            plans.append(**known);
    }
    m_decodedPayloads = std::move(decodedNow);
    return plans;
}

void StoredDeckStudyPlanStore::save(const DeckStudyPlan &plan)
{
    const std::string json = ReleaseContractJSON::makeEncoder().encode(plan);
    const QByteArray payload(json.data(), qsizetype(json.size()));
    const QString kind = studyPlanKindText(plan.scope);
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        // A fetch that fails is thrown, not taken for "no plan": a second row for the scope would be
        // inserted beside the stored one.
        if (auto row = findStudyPlan(m_context, scope, plan.scope.id, kind)) {
            updateDeckStudyPlan(row, kind, payload);
        } else {
            m_context.insert(initDeckStudyPlan(m_context.schema(), plan.scope.id, scope, kind, payload).record());
        }
        if (m_with.outbox)
            stageSettingsDocument(*m_with.outbox);
        return true;
    });
}

void StoredDeckStudyPlanStore::remove(const StudyPlanScope &scope)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        // As in save: a failed fetch is thrown, so a delete that could not look is never reported done.
        const auto row = findStudyPlan(m_context, m_scope.selectedScopeId(), scope.id, studyPlanKindText(scope));
        // False tells stageThenCommit that nothing was staged.
        if (!row)
            return false;
        m_context.remove(row.record());
        if (m_with.outbox)
            stageSettingsDocument(*m_with.outbox);
        return true;
    });
}

} // namespace tavrel
