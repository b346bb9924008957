/*
 * Checks the stores that keep small pieces of application state under fixed keys of one shared
 * QSettings object. A test writes through a store, then reads back either through a second store
 * over the reopened file, which shows what reached the disk, or from the raw value, which pins the
 * stored form. Other tests plant raw values first and check how the stores read them and whether a
 * later write or removal leaves them alone. The stores share the settings object, so a raw write
 * is seen by a store built before it.
 */
#include "Stores/PreferenceStores.h"
#include "Stores/UserDefaults.h"
#include "UserDefaultsFiles.h"

#include "Foundation/Uuid.h"
#include "TestValues.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;
using tavrel::testing::idOf;

namespace {

class PreferenceStoresTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Declared after the folder, so it is destroyed first: members go in reverse order, and
    // QTemporaryDir deletes the directory in its destructor. The initializer also needs the
    // folder's path.
    std::shared_ptr<QSettings> defaults = UserDefaults::open(folder.filePath(QStringLiteral("Tavrel.json")));

    // The values as the next run of the application reads them from the file.
    std::shared_ptr<QSettings> reopened() { return tavrel::testing::reopenUserDefaultsFromDisk(defaults); }
};

TEST_F(PreferenceStoresTest, LocalPreferencesTrimTheDisplayName)
{
    // With nothing stored yet, loading gives the default value instead of failing.
    UserDefaultsLocalPreferencesStore store(defaults);
    EXPECT_EQ(store.loadPreferences(), LocalPreferences::defaultValue());
    store.savePreferences({true, QStringLiteral("  Ada Lovelace\n")});
    EXPECT_EQ(UserDefaultsLocalPreferencesStore(reopened()).loadPreferences(),
              (LocalPreferences{true, QStringLiteral("Ada Lovelace")}));

    // Written untrimmed by an earlier version: read trimmed.
    defaults->setValue(UserDefaultsLocalPreferencesStore::defaultKey,
                       QByteArray(R"({"hasCompletedOnboarding":false,"displayName":" Grace "})"));
    EXPECT_EQ(store.loadPreferences(), (LocalPreferences{false, QStringLiteral("Grace")}));
}

// Shows that a value of the wrong shape costs the user nothing on disk: reading falls back to the
// default or to nothing, and neither a read nor a removal overwrites the bytes.
TEST_F(PreferenceStoresTest, UndecodableValuesReadAsDefaultsAndStayInPlace)
{
    // Well-formed JSON with a text where the preferences hold a boolean, so parsing succeeds and
    // decoding is what fails.
    const QByteArray broken("{\"hasCompletedOnboarding\": \"yes\"}");
    defaults->setValue(UserDefaultsLocalPreferencesStore::defaultKey, broken);
    defaults->setValue(UserDefaultsResumableSessionStore::defaultKey, broken);
    defaults->setValue(UserDefaultsEditorDraftJournal::defaultKey, broken);

    EXPECT_EQ(UserDefaultsLocalPreferencesStore(defaults).loadPreferences(), LocalPreferences::defaultValue());
    EXPECT_EQ(UserDefaultsResumableSessionStore(defaults).load(), std::nullopt);
    UserDefaultsEditorDraftJournal journal(defaults);
    EXPECT_EQ(journal.draft(QStringLiteral("card:x")), std::nullopt);
    // A removal has to read the journal first. If it treated the undecodable value as an empty
    // journal and wrote that back, the stored bytes would be lost.
    journal.removeDraft(QStringLiteral("card:x"));

    auto again = reopened();
    for (const QString &key : {UserDefaultsLocalPreferencesStore::defaultKey, UserDefaultsResumableSessionStore::defaultKey,
                               UserDefaultsEditorDraftJournal::defaultKey})
        EXPECT_EQ(UserDefaults::data(*again, key), broken) << key.toStdString();
}

TEST_F(PreferenceStoresTest, TheResumableSessionKeepsItsInstantsAsSecondsSince2001)
{
    ResumableSession session;
    session.deckId = idOf(1);
    session.deckTitle = QStringLiteral("Biology");
    session.cardIds = {idOf(2), idOf(3)};
    session.completedCount = 1;
    // One minute, forty seconds and a half after the start of 2001 in UTC, so the stored number is
    // 60 + 40 + 0.5 = 100.5. The half second shows that fractions survive.
    session.updatedAt = QDateTime::fromString(QStringLiteral("2001-01-01T00:01:40.500Z"), Qt::ISODateWithMs);
    session.stats.ratingCounts = {{QStringLiteral("good"), 1}};
    session.stats.earliestFutureDue = session.updatedAt.addDays(1);
    session.sessionID = idOf(4);

    UserDefaultsResumableSessionStore store(defaults);
    store.save(session);
    EXPECT_EQ(UserDefaultsResumableSessionStore(reopened()).load(), session);
    // Parses the raw value, because a round trip through the store would also pass if both
    // directions used another epoch.
    const auto stored = nlohmann::json::parse(UserDefaults::data(*defaults, UserDefaultsResumableSessionStore::defaultKey)->toStdString());
    EXPECT_EQ(stored["updatedAt"], 100.5);
    // One day later than updatedAt: 86400 + 100.5. The nested stats follow the same date rule as
    // the outer object.
    EXPECT_EQ(stored["stats"]["earliestFutureDue"], 86500.5);

    // Clearing removes the key itself and does not leave an empty value behind.
    store.clear();
    EXPECT_FALSE(defaults->contains(UserDefaultsResumableSessionStore::defaultKey));
    EXPECT_EQ(store.load(), std::nullopt);
}

// The key is derived from the deck and the optional card, so a draft for a new card and one for an
// existing card of the same deck get different keys.
EditorDraft preferenceDraft(const QUuid &deck, std::optional<QUuid> card)
{
    EditorDraft draft;
    draft.key = EditorDraft::keyFor(deck, card);
    draft.deckID = deck;
    draft.cardID = card;
    draft.updatedAt = QDateTime::fromString(QStringLiteral("2026-01-02T03:04:05.250Z"), Qt::ISODateWithMs);
    return draft;
}

TEST_F(PreferenceStoresTest, TheDraftJournalHoldsEveryDraftInOneValue)
{
    UserDefaultsEditorDraftJournal journal(defaults);
    const EditorDraft newCard = preferenceDraft(idOf(1), std::nullopt);
    const EditorDraft existing = preferenceDraft(idOf(1), idOf(2));
    journal.save(newCard);
    journal.save(existing);
    EXPECT_EQ(UserDefaultsEditorDraftJournal(reopened()).draft(newCard.key), newCard);
    EXPECT_EQ(journal.draft(existing.key), existing);
    const auto stored = nlohmann::json::parse(UserDefaults::data(*defaults, UserDefaultsEditorDraftJournal::defaultKey)->toStdString());
    // Two saves under different keys leave two entries in the one JSON value; the second save must
    // keep the first draft.
    EXPECT_EQ(stored.size(), 2u);

    // Removing a key the journal lacks writes nothing, not even an unchanged copy.
    defaults->setValue(UserDefaultsEditorDraftJournal::defaultKey, QByteArray("{}"));
    journal.removeDraft(QStringLiteral("card:absent"));
    EXPECT_EQ(UserDefaults::data(*defaults, UserDefaultsEditorDraftJournal::defaultKey), QByteArray("{}"));

    journal.save(newCard);
    journal.removeDraft(newCard.key);
    EXPECT_FALSE(defaults->contains(UserDefaultsEditorDraftJournal::defaultKey));
}

TEST_F(PreferenceStoresTest, StorePackImportsAreAMapOfUpperCaseTexts)
{
    UserDefaultsStorePackImportStore store(defaults);
    // The identifier contains letters, so the upper-case form of the map key can be told from the
    // lower-case one.
    const QUuid pack = tavrel::testing::uuid("a1b2c3d4-e5f6-4789-abcd-ef0123456789");
    store.recordImport(pack, idOf(1));
    store.recordImport(pack, idOf(2)); // replaces the earlier deck
    UserDefaultsStorePackImportStore reread(reopened());
    EXPECT_EQ(reread.importedDeckID(pack), idOf(2));
    EXPECT_TRUE(reread.isImportedDeck(idOf(2)));
    EXPECT_FALSE(reread.isImportedDeck(idOf(1)));
    EXPECT_EQ(defaults->value(UserDefaultsStorePackImportStore::defaultKey).toMap(),
              (QVariantMap{{QStringLiteral("A1B2C3D4-E5F6-4789-ABCD-EF0123456789"), uuidUpperText(idOf(2))}}));

    // A deck written in lower case is found for its pack but not recognised as an imported deck.
    const QUuid lettered = tavrel::testing::uuid("abcdef01-2345-4678-9abc-def012345678");
    // The two lookups differ here: finding the deck of a pack turns the stored text into an
    // identifier, where case does not matter, while recognising an imported deck depends on the
    // upper-case text.
    defaults->setValue(UserDefaultsStorePackImportStore::defaultKey,
                       QVariantMap{{uuidUpperText(pack), uuidLowerText(lettered)}});
    EXPECT_EQ(store.importedDeckID(pack), lettered);
    EXPECT_FALSE(store.isImportedDeck(lettered));

    // Forgetting the last import keeps the key in place, unlike the draft journal, which removes
    // its key once empty.
    store.forgetImport(pack);
    EXPECT_EQ(store.importedDeckID(pack), std::nullopt);
    EXPECT_TRUE(defaults->contains(UserDefaultsStorePackImportStore::defaultKey));
}

TEST_F(PreferenceStoresTest, AStorePackRecordWithANonTextValueReadsEmptyUntilRewritten)
{
    UserDefaultsStorePackImportStore store(defaults);
    // The number 7 beside a valid text entry spoils the whole map: the valid entry for the first
    // pack is not found either.
    defaults->setValue(UserDefaultsStorePackImportStore::defaultKey,
                       QVariantMap{{uuidUpperText(idOf(1)), uuidUpperText(idOf(5))}, {uuidUpperText(idOf(2)), 7}});
    EXPECT_EQ(store.importedDeckID(idOf(1)), std::nullopt);
    EXPECT_FALSE(store.isImportedDeck(idOf(5)));

    // Recording starts from what the store could read, which is an empty map, so the new entry
    // replaces both planted ones.
    store.recordImport(idOf(3), idOf(6));
    EXPECT_EQ(defaults->value(UserDefaultsStorePackImportStore::defaultKey).toMap(),
              (QVariantMap{{uuidUpperText(idOf(3)), uuidUpperText(idOf(6))}}));
}

} // namespace
