/*
 * Loads and saves two JSON values that sit in separate columns of one settings row. Both stores
 * reach the row through the free fetchSettingsRow: a load asks for it without creating it and
 * falls back to defaults, while a save creates it when missing, sets its own column, stages the
 * settings document and commits. The session store leaves the commit to stageThenCommit. The deck
 * store runs the same steps by hand, because after a rollback it must also reload its working
 * copy. A deck save rewrites the whole map, so it has to load before it changes an entry.
 */
#include "Stores/StoredStudySettingsStores.h"

#include "Foundation/Uuid.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/DeckStudySettingsCoding.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Outbox/StoredContentOutbox.h"

namespace tavrel {

using namespace persistence;

namespace {

// Borrows the bytes without copying them, so the array must outlive the decode that reads the
// view.
std::string_view studySettingsBytesView(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

QByteArray studySettingsBytes(const std::string &text)
{
    return {text.data(), qsizetype(text.size())};
}

} // namespace

PersistedUserSettings fetchSettingsRow(store::ModelContext &context, const QString &scope, bool createIfMissing)
{
    // Stays outside the try below, so that a failed lookup reaches the saving caller instead of
    // turning into an empty view.
    if (createIfMissing)
        return scopeRowCreating<PersistedUserSettings>(context, scope, [&](const SchemaRef &schema) {
            return initUserSettings(schema, scope, std::nullopt, std::nullopt);
        });
    try {
        return scopeRow<PersistedUserSettings>(context, scope);
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// Session settings.

StoredStudySettingsStore::StoredStudySettingsStore(store::ModelContext context,
                                                   const persistence::SelectedScope &scopeProvider,
                                                   StoredContentOutbox &outbox, StoreCommitHooks hooks)
    : m_context(std::move(context))
    , m_scope(scopeProvider)
    , m_outbox(outbox)
    , m_hooks(std::move(hooks))
{
}

PersistedUserSettings StoredStudySettingsStore::fetchSettingsRow(bool createIfMissing) const
{
    // The qualified name is needed: inside the class the plain name finds this one-argument
    // member. The scope is asked for on each call, so a changed selection takes effect at the next
    // read or save.
    return tavrel::fetchSettingsRow(m_context, m_scope.selectedScopeId(), createIfMissing);
}

StudySessionSettings StoredStudySettingsStore::loadStudySettings() const
{
    const auto row = fetchSettingsRow(false);
    if (!row)
        return StudySessionSettings::defaultValue();
    const auto data = row.studySessionData();
    if (!data)
        return StudySessionSettings::defaultValue();
    // Both kinds of decoding error end at the defaults below. The decoded value is normalised here
    // too, so callers get a normalised value whatever the row holds.
    try {
        return ReleaseContractJSON::makeDecoder()
            .decode<StudySessionSettings>(studySettingsBytesView(*data))
            .normalized();
    } catch (const Error &) {
    } catch (const nlohmann::json::exception &) {
    }
    return StudySessionSettings::defaultValue();
}

void StoredStudySettingsStore::saveStudySettings(const StudySessionSettings &settings)
{
    // Encoded first: a value without a JSON form changes nothing.
    const QByteArray data = studySettingsBytes(ReleaseContractJSON::makeEncoder().encode(settings.normalized()));
    // The row is fetched inside the callback because creating it already inserts into the context;
    // a later failure has to undo that insertion together with the changed column and the staged
    // document.
    stageThenCommit(m_context, m_hooks, [&] {
        auto row = fetchSettingsRow(true);
        row.setStudySessionData(data);
        stageSettingsDocument(m_outbox);
        return true;
    });
}

// Per-deck settings.

StoredDeckStudySettingsStore::StoredDeckStudySettingsStore(store::ModelContext context,
                                                           const persistence::SelectedScope &scopeProvider,
                                                           StoredContentOutbox &outbox, StoreCommitHooks hooks)
    : m_context(std::move(context))
    , m_scope(scopeProvider)
    , m_outbox(outbox)
    , m_hooks(std::move(hooks))
{
}

QByteArray StoredDeckStudySettingsStore::encodeValues(const Values &values)
{
    return encodeDeckStudySettingsMap(values);
}

std::optional<StoredDeckStudySettingsStore::Values> StoredDeckStudySettingsStore::decodeValues(const QByteArray &data)
{
    return decodeDeckStudySettingsMap(data);
}

bool StoredDeckStudySettingsStore::loadValues() const
{
    // Cleared before the early returns, so that a missing row or value leaves an empty copy and
    // not the entries of an earlier read.
    m_values.clear();
    const auto row = tavrel::fetchSettingsRow(m_context, m_scope.selectedScopeId(), false);
    if (!row)
        return true;
    const auto data = row.deckStudySettingsData();
    if (!data)
        return true;
    auto decoded = decodeValues(*data);
    if (!decoded)
        return false;
    m_values = std::move(*decoded);
    return true;
}

void StoredDeckStudySettingsStore::persistValues()
{
    // Encoded first: a value without a JSON form changes nothing.
    const QByteArray data = encodeValues(m_values);
    try {
        auto row = tavrel::fetchSettingsRow(m_context, m_scope.selectedScopeId(), true);
        row.setDeckStudySettingsData(data);
        stageSettingsDocument(m_outbox);
        commitStoreWrite(m_context, m_hooks);
    } catch (...) {
        // commitStoreWrite rolled back already where it failed; a second rollback changes nothing.
        m_context.rollback();
        // Has to follow the rollback: read earlier, the row could still show the bytes that were
        // just staged.
        loadValues();
        throw;
    }
}

DeckStudySettings StoredDeckStudySettingsStore::settings(const QUuid &deckID) const
{
    // The answer can be ignored here: an unreadable value leaves the copy empty, and the lookup
    // below then gives the defaults.
    loadValues();
    return m_values.value(deckID, DeckStudySettings::defaultValue());
}

void StoredDeckStudySettingsStore::save(const DeckStudySettings &settings, const QUuid &deckID)
{
    // Without this read, the write would drop entries stored since the last load. If the row holds
    // decks A and B and C is saved, the copy becomes A, B and C, and all three are encoded.
    loadValues();
    setValue(deckID, settings);
    persistValues();
}

} // namespace tavrel
