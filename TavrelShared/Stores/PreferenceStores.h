#pragma once

// The small device-local values kept in the user defaults, each under one key the application
// container passes in (the default keys below): the local profile preferences, the one resumable
// review session, the card editor's autosaved drafts and the record of which built-in store packs
// became which decks. They are not scoped by data scope or account and survive signing in and out.
//
// Values are compact JSON bytes written by the persistence coder (instants as seconds since
// 2001-01-01T00:00:00Z), except the store-pack record, which is a map of texts. None of the
// operations fails: absent or undecodable data reads as the default and stays in place until the next
// write of the key, and a value that cannot be encoded leaves the stored one as it was. Main thread
// only; every operation reads the stored value afresh.

#include "Library/EditorDraft.h"
#include "StorePacks/StorePackRepository.h"
#include "Study/LocalPreferencesStore.h"
#include "Study/ResumableSessionStore.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace tavrel {

class UserDefaultsLocalPreferencesStore final : public LocalPreferencesStore {
public:
    static inline const QString defaultKey = QStringLiteral("local.preferences");

    explicit UserDefaultsLocalPreferencesStore(std::shared_ptr<QSettings> defaults, QString key = defaultKey)
        : m_defaults(std::move(defaults))
        , m_key(std::move(key))
    {
    }

    [[nodiscard]] LocalPreferences loadPreferences() const override;
    void savePreferences(const LocalPreferences &preferences) override;

private:
    std::shared_ptr<QSettings> m_defaults;
    QString m_key;
};

class UserDefaultsResumableSessionStore final : public ResumableSessionStore {
public:
    static inline const QString defaultKey = QStringLiteral("study.resumable.session");

    explicit UserDefaultsResumableSessionStore(std::shared_ptr<QSettings> defaults, QString key = defaultKey)
        : m_defaults(std::move(defaults))
        , m_key(std::move(key))
    {
    }

    [[nodiscard]] std::optional<ResumableSession> load() const override;
    void save(const ResumableSession &session) override;
    void clear() override;

private:
    std::shared_ptr<QSettings> m_defaults;
    QString m_key;
};

// One JSON object of draft key to draft; the key is removed when the journal becomes empty.
class UserDefaultsEditorDraftJournal final : public EditorDraftJournal {
public:
    static inline const QString defaultKey = QStringLiteral("editor.draft.journal");

    explicit UserDefaultsEditorDraftJournal(std::shared_ptr<QSettings> defaults, QString storageKey = defaultKey)
        : m_defaults(std::move(defaults))
        , m_storageKey(std::move(storageKey))
    {
    }

    void save(const EditorDraft &draft) override;
    [[nodiscard]] std::optional<EditorDraft> draft(const QString &key) const override;
    // A key without a draft writes nothing.
    void removeDraft(const QString &key) override;

private:
    std::shared_ptr<QSettings> m_defaults;
    QString m_storageKey;
};

// A map of texts: the pack's upper-case identifier to its deck's upper-case identifier. A stored
// value that is not such a map reads as no imports; the next record or forget replaces it.
class UserDefaultsStorePackImportStore final : public StorePackImportStore {
public:
    static inline const QString defaultKey = QStringLiteral("storePackImports");

    explicit UserDefaultsStorePackImportStore(std::shared_ptr<QSettings> defaults, QString key = defaultKey)
        : m_defaults(std::move(defaults))
        , m_key(std::move(key))
    {
    }

    [[nodiscard]] std::optional<QUuid> importedDeckID(const QUuid &packID) const override;
    void recordImport(const QUuid &packID, const QUuid &deckID) override;
    // Writes the record back even when the pack had no entry.
    void forgetImport(const QUuid &packID) override;
    // Compares the stored texts with the deck's upper-case identifier exactly.
    [[nodiscard]] bool isImportedDeck(const QUuid &deckID) const override;

private:
    [[nodiscard]] QVariantMap record() const;

    std::shared_ptr<QSettings> m_defaults;
    QString m_key;
};

} // namespace tavrel
