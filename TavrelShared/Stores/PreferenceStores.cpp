/*
 * Keeps four kinds of small app state in a QSettings object, each store under its own key.
 * Preferences and the resumable session are single values, replaced whole on save. The draft
 * journal and the store-pack imports are maps under one key, so a change reads the whole map,
 * alters one entry and writes the whole map back. Reads answer a missing or undecodable value with
 * defaults, nothing or an empty map.
 */
#include "Stores/PreferenceStores.h"

#include "Foundation/PersistenceJSON.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"
#include "Stores/UserDefaults.h"
#include "Stores/UserDefaultsJSON.h"

#include <array>
#include <string_view>

namespace tavrel {

namespace {

// The session's instants, which its JSON form writes as RFC 3339 text, in the persistence coder's form.
constexpr std::array<std::string_view, 2> resumableSessionInstants{"updatedAt", "stats.earliestFutureDue"};

} // namespace

// Local preferences.

LocalPreferences UserDefaultsLocalPreferencesStore::loadPreferences() const
{
    // Normalised on reading as well as on saving, so a stored value that did not come through
    // savePreferences still reaches callers in normal form.
    const auto preferences = UserDefaults::decodedData<LocalPreferences>(*m_defaults, m_key);
    return preferences ? preferences->normalized() : LocalPreferences::defaultValue();
}

void UserDefaultsLocalPreferencesStore::savePreferences(const LocalPreferences &preferences)
{
    UserDefaults::setEncodedData(*m_defaults, m_key, preferences.normalized());
}

// Resumable session.

std::optional<ResumableSession> UserDefaultsResumableSessionStore::load() const
{
    auto tree = UserDefaults::jsonData(*m_defaults, m_key);
    if (!tree)
        return std::nullopt;
    try {
        // Must run before the decode: the session's JSON form reads its instants as RFC 3339,
        // while the stored tree holds them in the persistence form. save does the reverse.
        rewriteInstants(*tree, resumableSessionInstants, PersistenceJSON::instantForm, JSONInstantForm::rfc3339);
        return tree->get<ResumableSession>();
    } catch (const Error &) {
    } catch (const nlohmann::json::exception &) {
    }
    return std::nullopt;
}

void UserDefaultsResumableSessionStore::save(const ResumableSession &session)
{
    try {
        nlohmann::json tree = session;
        // Works on the tree in memory, so a throw here comes before the settings are touched.
        rewriteInstants(tree, resumableSessionInstants, JSONInstantForm::rfc3339, PersistenceJSON::instantForm);
        UserDefaults::setJSONData(*m_defaults, m_key, tree);
    } catch (const Error &) {
        // An instant without a JSON form: the earlier session stays.
    }
}

void UserDefaultsResumableSessionStore::clear()
{
    m_defaults->remove(m_key);
}

// Editor draft journal.

namespace {

using DraftJournal = QHash<QString, EditorDraft>;

DraftJournal readDraftJournal(const QSettings &defaults, const QString &storageKey)
{
    const auto tree = UserDefaults::jsonData(defaults, storageKey);
    if (!tree || !tree->is_object())
        return {};
    DraftJournal journal;
    try {
        for (auto it = tree->cbegin(); it != tree->cend(); ++it)
            journal.insert(QString::fromStdString(it.key()), it.value().get<EditorDraft>());
    } catch (const Error &) {
        // One draft that does not decode makes the whole journal read as empty; the entries
        // already collected are dropped too.
        return {};
    } catch (const nlohmann::json::exception &) {
        return {};
    }
    return journal;
}

void writeDraftJournal(QSettings &defaults, const QString &storageKey, const DraftJournal &journal)
{
    // An empty journal is stored as no key at all, which readDraftJournal reads back as empty.
    if (journal.isEmpty()) {
        defaults.remove(storageKey);
        return;
    }
    nlohmann::json tree = nlohmann::json::object();
    try {
        for (auto it = journal.cbegin(); it != journal.cend(); ++it)
            tree[it.key().toStdString()] = it.value();
    } catch (const Error &) {
        return; // a draft without a JSON form: the earlier journal stays
    }
    UserDefaults::setJSONData(defaults, storageKey, tree);
}

} // namespace

void UserDefaultsEditorDraftJournal::save(const EditorDraft &draft)
{
    DraftJournal journal = readDraftJournal(*m_defaults, m_storageKey);
    // Replaces an earlier draft with the same key: with drafts A and B stored, saving a new B
    // leaves A and the new B.
    journal.insert(draft.key, draft);
    writeDraftJournal(*m_defaults, m_storageKey, journal);
}

std::optional<EditorDraft> UserDefaultsEditorDraftJournal::draft(const QString &key) const
{
    const DraftJournal journal = readDraftJournal(*m_defaults, m_storageKey);
    const auto found = journal.constFind(key);
    if (found == journal.cend())
        return std::nullopt;
    return *found;
}

void UserDefaultsEditorDraftJournal::removeDraft(const QString &key)
{
    DraftJournal journal = readDraftJournal(*m_defaults, m_storageKey);
    // An unknown key ends here, without rewriting the settings.
    if (journal.remove(key) == 0)
        return;
    writeDraftJournal(*m_defaults, m_storageKey, journal);
}

// Store-pack imports.

QVariantMap UserDefaultsStorePackImportStore::record() const
{
    const QVariant stored = m_defaults->value(m_key);
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    QVariantMap map = stored.toMap();
    // The const view keeps the loop from detaching the map, whose data is shared with `stored`.
    // One value that is not a string rejects the whole record.
    for (const QVariant &value : std::as_const(map)) {
        if (value.typeId() != QMetaType::QString)
            return {};
    }
    return map;
}

std::optional<QUuid> UserDefaultsStorePackImportStore::importedDeckID(const QUuid &packID) const
{
    const QVariant deckText = record().value(uuidUpperText(packID));
    if (!deckText.isValid())
        return std::nullopt;
    return parseUuidText(deckText.toString());
}

void UserDefaultsStorePackImportStore::recordImport(const QUuid &packID, const QUuid &deckID)
{
    QVariantMap map = record();
    // Holds one deck per pack: recording P with deck A and then P with deck B leaves only B, and
    // isImportedDeck no longer finds A unless another pack maps to it. Keys and values use the
    // upper-case text that the lookups build.
    map.insert(uuidUpperText(packID), uuidUpperText(deckID));
    m_defaults->setValue(m_key, map);
}

void UserDefaultsStorePackImportStore::forgetImport(const QUuid &packID)
{
    QVariantMap map = record();
    map.remove(uuidUpperText(packID));
    // Removing the last import leaves an empty map under the key, which record reads like a
    // missing one.
    m_defaults->setValue(m_key, map);
}

bool UserDefaultsStorePackImportStore::isImportedDeck(const QUuid &deckID) const
{
    const QString deckText = uuidUpperText(deckID);
    const QVariantMap map = record();
    // The map is keyed by pack, so finding a deck scans the values. The match is on exact text,
    // hence the same upper-case form as in recordImport.
    return std::any_of(map.cbegin(), map.cend(), [&](const QVariant &value) { return value.toString() == deckText; });
}

} // namespace tavrel
