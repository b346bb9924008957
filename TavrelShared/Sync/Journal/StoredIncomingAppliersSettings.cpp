// The settings applier: kind "settings" (study session settings, per-deck study settings, the daily
// goal and study plans), and the lookups of their rows.

#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Foundation/Uuid.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Library/LibraryRecords.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/DeckStudySettingsCoding.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Study/DeckStudyPlan.h"
#include "Study/StudySessionSettings.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"

namespace tavrel {

using namespace persistence;

namespace {

QByteArray settingsApplierBytes(const std::string &text)
{
    return {text.data(), qsizetype(text.size())};
}

// A section as the sender wrote it, in the sync coder's text.
std::string settingsApplierText(const JSONValue &value)
{
    return SyncJSON::encoder().encode(value.toJSON());
}

template <typename T>
T settingsApplierDecode(const std::string &text)
{
    return ReleaseContractJSON::makeDecoder().decode<T>(text);
}

QByteArray settingsApplierEncodedPlan(const DeckStudyPlan &plan)
{
    return settingsApplierBytes(ReleaseContractJSON::makeEncoder().encode(plan));
}

} // namespace

void StoredIncomingAppliers::applySettings(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        // The scope has one settings entity, whatever id the tombstone names.
        removeLocalEntity(QStringLiteral("settings"), envelope.entityID);
        return;
    }
    const JSONValue::Object *document = envelope.payload ? envelope.payload->objectValue() : nullptr;
    if (!document)
        throw SyncError::decoding("settings that are not an object");
    const JSONValue &payload = *envelope.payload;
    bool changed = false;

    if (const JSONValue *goal = payload.member(QStringLiteral("dailyGoal"))) {
        // Text, or a number beyond the 64-bit range, is no target and is passed over.
        if (const auto value = goal->intValue()) {
            const std::int64_t target = DailyGoalTargetLimits::clamped(*value);
            if (auto row = dailyGoalRow()) {
                // Today's progress stays when only another section of the settings changed.
                if (row.target() != target)
                    restartDailyGoal(row, target);
            } else {
                m_context.insert(initDailyGoal(m_context.schema(), scope(), target, 0).record());
            }
            changed = true;
        }
    }

    auto settings = userSettingsRow(true);
    if (!document->empty()) {
        if (const JSONValue *session = payload.member(QStringLiteral("studySessionSettings"))) {
            const std::string text = settingsApplierText(*session);
            // Proves the bytes read back; the store normalises when it reads them.
            (void)settingsApplierDecode<StudySessionSettings>(text);
            settings.setStudySessionData(settingsApplierBytes(text));
            changed = true;
        }

        const JSONValue *decks = payload.member(QStringLiteral("deckStudySettings"));
        if (const JSONValue::Object *entries = decks ? decks->objectValue() : nullptr) {
            DeckStudySettingsMap values;
            for (const auto &[name, value] : *entries) {
                const auto deckID = parseUuidText(QStringView(name));
                if (!deckID)
                    throw SyncError::decoding("deck study settings under a name that is no deck id");
                values.insert(*deckID, settingsApplierDecode<DeckStudySettings>(settingsApplierText(value)).normalized());
            }
            // The incoming map replaces the stored one whole.
            settings.setDeckStudySettingsData(encodeDeckStudySettingsMap(values));
            changed = true;
        }

        const JSONValue *plans = payload.member(QStringLiteral("studyPlans"));
        if (const JSONValue::Array *elements = plans ? plans->arrayValue() : nullptr) {
            using Plan = PersistedDeckStudyPlan;
            for (const auto &row : fetchAll<Plan>(m_context, where<Plan>(Plan::Property::scopeId, scope())))
                m_context.remove(row.record());
            for (const JSONValue &element : *elements) {
                const auto plan = settingsApplierDecode<DeckStudyPlan>(settingsApplierText(element));
                const QByteArray encoded = settingsApplierEncodedPlan(plan);
                m_context.insert(initDeckStudyPlan(m_context.schema(), plan.scope.id, scope(), rawValue(plan.scope.kind),
                                                   encoded)
                                     .record());
            }
            return;
        }
    }

    if (const auto plan = ContentSyncMapper::decodeStudyPlan(envelope.payload)) {
        const QByteArray encoded = settingsApplierEncodedPlan(*plan);
        const QString kind = rawValue(plan->scope.kind);
        // Looked up with its kind as well, so a folder plan never takes over the row (and key) of a deck
        // plan with the same id.
        if (auto row = findStudyPlan(m_context, scope(), plan->scope.id, kind)) {
            updateDeckStudyPlan(row, kind, encoded);
        } else {
            m_context.insert(initDeckStudyPlan(m_context.schema(), plan->scope.id, scope(), kind, encoded).record());
        }
        return;
    }
    if (!changed)
        throw SyncError::decoding("settings without a section this device reads");
}

PersistedDailyGoal StoredIncomingAppliers::dailyGoalRow() const
{
    try {
        return scopeRow<PersistedDailyGoal>(m_context, scope());
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

PersistedUserSettings StoredIncomingAppliers::userSettingsRow(bool createIfMissing)
{
    PersistedUserSettings row;
    try {
        row = scopeRow<PersistedUserSettings>(m_context, scope());
    } catch (const store::ObjectStoreError &) {
    }
    if (!row && createIfMissing) {
        // A fetch that failed lands here too: the scope's unique key then refuses the insert.
        row = initUserSettings(m_context.schema(), scope(), std::nullopt, std::nullopt);
        m_context.insert(row.record());
    }
    return row;
}

PersistedDeckStudyPlan StoredIncomingAppliers::studyPlanRow(const QUuid &deckOrFolderID) const
{
    using Plan = PersistedDeckStudyPlan;
    try {
        return fetchFirst<Plan>(m_context, where<Plan>(Plan::Property::scopeId, scope())
                                               && where<Plan>(Plan::Property::deckId, deckOrFolderID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

} // namespace tavrel
