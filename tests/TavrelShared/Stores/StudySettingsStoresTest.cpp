/*
 * Checks that study settings survive a save to the object store in normalised form, separately for
 * each scope, and that earlier values from the user defaults are moved into that store at
 * start-up. The session store and the deck store write through one context into the same settings
 * row, each to its own field. A save also stages an outbox change and counts as a sync-worthy
 * commit, and the tests read those counters to tell a real write from a skipped one. Setting
 * faultAt makes commits throw until it is reset. The move tests fill the user defaults and the
 * deck repository first and then call move().
 */
#include "Stores/EarlierStudySettingsMove.h"
#include "Stores/StoredStudySettingsStores.h"
#include "Stores/UserDefaults.h"
#include "Stores/UserDefaultsStudySettingsStores.h"

#include "Foundation/Uuid.h"
#include "Library/InMemoryDeckRepository.h"
#include "Persistence/Models/RecordInit.h"
#include "SettingsStoreFixture.h"
#include "TestValues.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::idOf;

namespace {

// Fields other than the card count keep their defaults, so a comparison with a loaded value covers
// the whole struct. The count is not normalised here: 50 comes back from a store as 50, but 2000
// would come back as 1000.
StudySessionSettings sessionWithCards(std::int64_t cards)
{
    StudySessionSettings settings;
    settings.maxCardsPerSession = cards;
    return settings;
}

// Builds the settings exactly as given, in or out of range, so the same helper serves for the
// input of a save and for the value expected after it.
DeckStudySettings deckSettingsWith(std::int64_t cards, std::int64_t autoFlip)
{
    DeckStudySettings settings;
    settings.cardsPerSession = cards;
    settings.autoFlipSeconds = autoFlip;
    return settings;
}

// The settings fixture is a base class, so its context, scope and outbox exist before the stores
// below are built from them.
class StudySettingsStoresTest : public ::testing::Test, protected tavrel::testing::SettingsStoreFixture {
protected:
    // Both stores share the context and the scope, which is why a save through one finds the row
    // that the other has made.
    StoredStudySettingsStore sessionStore{context, scope, outbox, hooks()};
    StoredDeckStudySettingsStore deckStore{context, scope, outbox, hooks()};

    std::size_t settingsRows() { return fetchAll<PersistedUserSettings>(context).size(); }
    PersistedUserSettings settingsRow() { return scopeRow<PersistedUserSettings>(context, scope.selectedScopeId()); }
    // Writes the row past the stores, so bytes that a store would never encode can be put in
    // place. It stages nothing for sync and leaves syncWorthyCommits alone, which lets a test
    // expect 0 afterwards. Call it only while the scope has no row yet.
    void storeRow(const std::optional<QByteArray> &session, const std::optional<QByteArray> &decks)
    {
        context.insert(initUserSettings(context.schema(), scope.selectedScopeId(), session, decks).record());
        context.save();
    }
};

TEST_F(StudySettingsStoresTest, SessionSettingsLoadAsDefaultsUntilTheFirstSaveMakesTheRow)
{
    EXPECT_EQ(sessionStore.loadStudySettings(), StudySessionSettings::defaultValue());
    EXPECT_EQ(deckStore.settings(idOf(1)), DeckStudySettings::defaultValue());
    // Loading must not create the row as a side effect.
    EXPECT_EQ(settingsRows(), 0u);

    sessionStore.saveStudySettings(sessionWithCards(50));
    deckStore.save(deckSettingsWith(30, 5), idOf(1));
    EXPECT_EQ(settingsRows(), 1u);
    EXPECT_EQ(sessionStore.loadStudySettings(), sessionWithCards(50));
    EXPECT_EQ(deckStore.settings(idOf(1)), deckSettingsWith(30, 5));
    // Two saves stage two changes, yet they share one outbox row because both concern the same
    // settings row.
    EXPECT_EQ(settingsOutboxRows(), 1u);
    EXPECT_EQ(stagedChanges(), 2);
    EXPECT_EQ(syncWorthyCommits, 2);
}

TEST_F(StudySettingsStoresTest, SavesStoreNormalisedValues)
{
    // The card count is held between 5 and 1000: 2000 drops to 1000, 3 rises to 5, and 20 is
    // stored as it is.
    const struct {
        std::int64_t cards;
        std::int64_t stored;
    } sessionCases[] = {{2000, 1000}, {3, 5}, {20, 20}};
    for (const auto &c : sessionCases) {
        SCOPED_TRACE(c.cards);
        sessionStore.saveStudySettings(sessionWithCards(c.cards));
        // This alone would also pass if the value were normalised on loading, so the raw bytes are
        // checked next.
        EXPECT_EQ(sessionStore.loadStudySettings().maxCardsPerSession, c.stored);
        // The stored JSON already holds the normalised value.
        const auto stored = nlohmann::json::parse(settingsRow().studySessionData()->toStdString());
        EXPECT_EQ(stored["maxCardsPerSession"], c.stored);
    }

    // Deck card counts are held between 5 and 100. An auto-flip time that is not accepted becomes
    // 0 and is not rounded to a neighbour: 7 gives 0, while 3 and 30 are kept.
    const struct {
        DeckStudySettings given;
        DeckStudySettings stored;
    } deckCases[] = {
        {deckSettingsWith(20, 7), deckSettingsWith(20, 0)},
        {deckSettingsWith(200, 30), deckSettingsWith(100, 30)},
        {deckSettingsWith(1, 3), deckSettingsWith(5, 3)},
    };
    for (const auto &c : deckCases) {
        deckStore.save(c.given, idOf(2));
        EXPECT_EQ(deckStore.settings(idOf(2)), c.stored);
    }
}

TEST_F(StudySettingsStoresTest, DeckSettingsAreStoredAsAnArrayAlternatingUpperCaseIdsAndSettings)
{
    // The id is given in lower case, so the upper-case text expected below has to come from the
    // encoder.
    const QUuid deck = tavrel::testing::uuid("a1b2c3d4-e5f6-4789-abcd-ef0123456789");
    deckStore.save(deckSettingsWith(40, 10), deck);
    const auto stored = nlohmann::json::parse(settingsRow().deckStudySettingsData()->toStdString());
    ASSERT_TRUE(stored.is_array());
    // The size must be certain before indexing, as reading past the end of a const JSON array is
    // undefined.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], "A1B2C3D4-E5F6-4789-ABCD-EF0123456789");
    EXPECT_EQ(stored[1]["cardsPerSession"], 40);
    EXPECT_EQ(stored[1]["autoFlipSeconds"], 10);

    // Reading takes identifiers in either case; a deck listed twice keeps its last settings.
    const auto decoded = StoredDeckStudySettingsStore::decodeValues(QByteArray::fromStdString(
        nlohmann::json::array({"a1b2c3d4-e5f6-4789-abcd-ef0123456789", stored[1],
                               uuidUpperText(deck).toStdString(), nlohmann::json(deckSettingsWith(60, 3))})
            .dump()));
    // Both spellings parse to the same QUuid, so the second pair (60 cards, flip after 3) replaces
    // the first (40 and 10).
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value(deck), deckSettingsWith(60, 3));
    // An id without settings, a text that is no id, an object in place of the array, and a number
    // in place of an id. Each gives no value at all, which callers can tell apart from an empty
    // map.
    for (const char *bad : {"[\"A1B2C3D4-E5F6-4789-ABCD-EF0123456789\"]", "[\"not an id\", {}]", "{}", "[1, {}]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(StoredDeckStudySettingsStore::decodeValues(QByteArray(bad)));
    }
}

TEST_F(StudySettingsStoresTest, UndecodableStoredValuesReadAsDefaultsAndStayUntilASave)
{
    // The session text is valid JSON with a wrong type, the deck text is no JSON at all; both
    // kinds of damage have to read as defaults.
    storeRow(QByteArray("{\"maxCardsPerSession\": \"many\"}"), QByteArray("not json"));
    EXPECT_EQ(sessionStore.loadStudySettings(), StudySessionSettings::defaultValue());
    EXPECT_EQ(deckStore.settings(idOf(3)), DeckStudySettings::defaultValue());
    // settings() hides the damage behind defaults, whereas loadValues() reports it. The move
    // relies on that difference.
    EXPECT_FALSE(deckStore.loadValues());
    EXPECT_EQ(settingsRow().deckStudySettingsData(), QByteArray("not json"));
    EXPECT_EQ(settingsRow().studySessionData(), QByteArray("{\"maxCardsPerSession\": \"many\"}"));

    // The next save for one deck replaces the field with that deck alone.
    deckStore.save(deckSettingsWith(25, 0), idOf(3));
    ASSERT_TRUE(deckStore.loadValues());
    EXPECT_EQ(deckStore.values().size(), 1);
    EXPECT_EQ(deckStore.settings(idOf(3)), deckSettingsWith(25, 0));
}

TEST_F(StudySettingsStoresTest, AFailedCommitRollsBackAndRereadsTheWorkingCopy)
{
    deckStore.save(deckSettingsWith(30, 0), idOf(4));
    sessionStore.saveStudySettings(sessionWithCards(40));
    // Taken after two good saves, so the failed ones can be shown to stage nothing more.
    const std::int64_t staged = stagedChanges();

    faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_THROW(deckStore.save(deckSettingsWith(50, 0), idOf(5)), std::runtime_error);
    // Looks in the working copy itself, because settings() would answer with defaults for a
    // missing deck and could not show whether the entry is really gone.
    EXPECT_FALSE(deckStore.values().contains(idOf(5)));
    EXPECT_EQ(deckStore.values().value(idOf(4)), deckSettingsWith(30, 0));
    EXPECT_THROW(sessionStore.saveStudySettings(sessionWithCards(90)), std::runtime_error);
    // A change left pending in the context would be written by the next unrelated save.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(stagedChanges(), staged);

    faultAt.reset();
    EXPECT_EQ(sessionStore.loadStudySettings(), sessionWithCards(40));
    EXPECT_EQ(deckStore.settings(idOf(5)), DeckStudySettings::defaultValue());
    // The two saves made before the fault; neither failed save is counted.
    EXPECT_EQ(syncWorthyCommits, 2);
}

TEST_F(StudySettingsStoresTest, EachScopeHasItsOwnRow)
{
    sessionStore.saveStudySettings(sessionWithCards(70));
    // The stores were built before this switch, so they have to look up the selected scope on each
    // call and not keep the first one.
    scope.select(QStringLiteral("account:other"));
    EXPECT_EQ(sessionStore.loadStudySettings(), StudySessionSettings::defaultValue());
    sessionStore.saveStudySettings(sessionWithCards(80));
    EXPECT_EQ(settingsRows(), 2u);
}

// The start-up move from the user defaults.
class EarlierStudySettingsMoveTest : public StudySettingsStoresTest {
protected:
    // Declared before the defaults, since their path lies in this folder, and therefore destroyed
    // after them.
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::open(folder.filePath(QStringLiteral("defaults.json")));
    InMemoryDeckRepository decks;

    // Identifiers with letters, so their upper- and lower-case texts differ.
    QUuid addDeck(int n)
    {
        // The number is padded to two digits, so 1 gives "abcdef01-...". From 100 on the first
        // group would have nine digits and no longer form a UUID.
        const QUuid id = tavrel::testing::uuid(QStringLiteral("abcdef%1-0000-4000-8000-00000000000a").arg(n, 2, 10, QLatin1Char('0')).toLatin1().constData());
        decks.createDeck(Deck::full(id, std::nullopt, QStringLiteral("Deck %1").arg(n), QString(),
                                    QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor(), std::nullopt, {}));
        return id;
    }
    // Can be called twice in one test to act as two starts over the same data.
    void move() { moveEarlierStudySettings(defaults, sessionStore, deckStore, decks); }
};

TEST_F(EarlierStudySettingsMoveTest, MovesValuesThatDifferFromTheDefaultsAndKeepsTheKeys)
{
    // Of the four decks only this one may move: the second holds default values, the third is
    // archived, and the fourth has its settings under a lower-case key, which is not looked up.
    const QUuid moved = addDeck(1);
    const QUuid atDefaults = addDeck(2);
    const QUuid archived = addDeck(3);
    const QUuid lowerCaseKey = addDeck(4);
    decks.archiveDeck(archived, tavrel::testing::kReferenceNow);
    UserDefaultsStudySettingsStore(defaults).saveStudySettings(sessionWithCards(60));
    UserDefaultsDeckStudySettingsStore earlierDecks(defaults);
    earlierDecks.save(deckSettingsWith(45, 0), moved);
    earlierDecks.save(DeckStudySettings::defaultValue(), atDefaults);
    earlierDecks.save(deckSettingsWith(35, 0), archived);
    // Copies a value known to decode, so the case of the key is the only reason for this deck to
    // be left out.
    defaults->setValue(QStringLiteral("deck.study.settings.") + uuidLowerText(lowerCaseKey),
                       defaults->value(UserDefaultsDeckStudySettingsStore::key(moved)));
    const QStringList keysBefore = defaults->allKeys();

    move();
    EXPECT_EQ(sessionStore.loadStudySettings(), sessionWithCards(60));
    ASSERT_TRUE(deckStore.loadValues());
    EXPECT_EQ(deckStore.values(), (StoredDeckStudySettingsStore::Values{{moved, deckSettingsWith(45, 0)}}));
    EXPECT_EQ(syncWorthyCommits, 2); // one save each, however many decks moved
    EXPECT_EQ(defaults->allKeys(), keysBefore);
}

TEST_F(EarlierStudySettingsMoveTest, TheObjectStoreWins)
{
    const QUuid deck = addDeck(1);
    const QUuid other = addDeck(2);
    sessionStore.saveStudySettings(sessionWithCards(25));
    deckStore.save(deckSettingsWith(15, 0), deck);
    UserDefaultsStudySettingsStore(defaults).saveStudySettings(sessionWithCards(99));
    UserDefaultsDeckStudySettingsStore(defaults).save(deckSettingsWith(75, 0), deck);
    UserDefaultsDeckStudySettingsStore(defaults).save(deckSettingsWith(65, 0), other);
    // Counts the two saves above; the move may add one for the other deck and none for the
    // session.
    const int commits = syncWorthyCommits;

    move();
    EXPECT_EQ(sessionStore.loadStudySettings(), sessionWithCards(25));
    EXPECT_EQ(deckStore.settings(deck), deckSettingsWith(15, 0));
    EXPECT_EQ(deckStore.settings(other), deckSettingsWith(65, 0)); // a deck without stored settings moves
    EXPECT_EQ(syncWorthyCommits, commits + 1);
    EXPECT_TRUE(defaults->contains(UserDefaultsStudySettingsStore::key));
}

TEST_F(EarlierStudySettingsMoveTest, DefaultsAndAbsentValuesWriteNothing)
{
    const QUuid deck = addDeck(1);
    // Defaults are what a missing row reads as anyway, so moving them would only create a row and
    // sync it for nothing.
    UserDefaultsStudySettingsStore(defaults).saveStudySettings(StudySessionSettings::defaultValue());
    UserDefaultsDeckStudySettingsStore(defaults).save(DeckStudySettings::defaultValue(), deck);
    move();
    EXPECT_EQ(settingsRows(), 0u);
    EXPECT_EQ(settingsOutboxRows(), 0u);
    EXPECT_EQ(syncWorthyCommits, 0);
}

TEST_F(EarlierStudySettingsMoveTest, UnreadableStoredDeckSettingsAreNotOverwritten)
{
    const QUuid deck = addDeck(1);
    // With this text unreadable, the move cannot know which decks already have settings, and a
    // save would replace the whole field. No earlier session settings exist here, so the commit
    // count below speaks for the decks alone.
    storeRow(std::nullopt, QByteArray("[\"broken\""));
    UserDefaultsDeckStudySettingsStore(defaults).save(deckSettingsWith(45, 0), deck);
    move();
    EXPECT_EQ(settingsRow().deckStudySettingsData(), QByteArray("[\"broken\""));
    EXPECT_EQ(syncWorthyCommits, 0);
}

TEST_F(EarlierStudySettingsMoveTest, AFailedSaveLeavesTheMoveForTheNextStart)
{
    const QUuid deck = addDeck(1);
    UserDefaultsStudySettingsStore(defaults).saveStudySettings(sessionWithCards(60));
    UserDefaultsDeckStudySettingsStore(defaults).save(deckSettingsWith(45, 0), deck);
    faultAt = S3DomainCommitFaultPoint::beforeSave;
    // The stores throw on a failed commit, but the move must hold that back so that it does not
    // stop the start.
    EXPECT_NO_THROW(move());
    EXPECT_EQ(settingsRows(), 0u);

    faultAt.reset();
    // The earlier keys are still in the defaults and the store is still empty, so the second run
    // finds the same work to do.
    move();
    EXPECT_EQ(sessionStore.loadStudySettings(), sessionWithCards(60));
    EXPECT_EQ(deckStore.settings(deck), deckSettingsWith(45, 0));
}

TEST(UserDefaultsStudySettingsStores, ReadNormalisedValuesAndDefaultsForWhatDoesNotDecode)
{
    QTemporaryDir folder;
    auto defaults = UserDefaults::open(folder.filePath(QStringLiteral("defaults.json")));
    UserDefaultsStudySettingsStore sessions(defaults);
    UserDefaultsDeckStudySettingsStore decks(defaults);
    EXPECT_EQ(sessions.loadStudySettings(), StudySessionSettings::defaultValue());

    // Written straight to the key, past the store's own save, so the limit of 1000 has to be
    // applied on reading.
    defaults->setValue(UserDefaultsStudySettingsStore::key, QByteArray("{\"maxCardsPerSession\": 5000}"));
    EXPECT_EQ(sessions.loadStudySettings(), sessionWithCards(1000));
    defaults->setValue(UserDefaultsDeckStudySettingsStore::key(idOf(1)), QByteArray("{\"cardsPerSession\": 40}"));
    EXPECT_EQ(decks.settings(idOf(1)), DeckStudySettings::defaultValue()); // all eight members are required
    EXPECT_EQ(UserDefaultsDeckStudySettingsStore::key(tavrel::testing::uuid("a1b2c3d4-e5f6-4789-abcd-ef0123456789")),
              QStringLiteral("deck.study.settings.A1B2C3D4-E5F6-4789-ABCD-EF0123456789"));
}

} // namespace
