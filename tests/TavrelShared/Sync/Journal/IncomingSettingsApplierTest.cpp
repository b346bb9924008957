/*
 * Sends "settings" envelopes through the fixture's apply and checks what the scope's daily goal,
 * user settings row and study plans hold afterwards. A test seeds rows with the store helpers or
 * userSettingsRow(true), wraps a JSON payload with settings(), applies it and reads the rows back
 * from the same context. Stored JSON is mostly decoded before comparing, so the checks rest on
 * values rather than key order or spacing. Plans planted in a second scope show that replacing and
 * deleting stay within the fixture's own scope.
 */
#include "IncomingJournalFixture.h"
#include "TestValues.h"
#include "ThrownError.h"

#include "Foundation/Uuid.h"
#include "Persistence/Models/DeckStudySettingsCoding.h"
#include "Study/DeckStudyPlan.h"
#include "Study/DeckStudySettings.h"
#include "Sync/Protocol/SyncErrors.h"

#include <nlohmann/json.hpp>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::testing;

namespace {

// Each call draws a new id, so two plans for the same scope still differ. A test that compares a
// stored plan must keep the object it sent.
DeckStudyPlan settingsTestPlan(StudyPlanScope planScope, const char *title)
{
    DeckStudyPlan plan(planScope);
    plan.id = QUuid::createUuid();
    plan.title = QString::fromLatin1(title);
    plan.examDate = QDateTime::fromString(QStringLiteral("2026-06-01T08:00:00.000Z"), Qt::ISODateWithMs);
    plan.timezoneID = QStringLiteral("Europe/Berlin");
    return plan;
}

JSONValue settingsTestJSON(const nlohmann::json &json)
{
    return JSONValue::fromJSON(json);
}

// The parse is given both ends of the byte array, so its length decides where the text stops.
// Unreadable bytes throw and fail the calling test.
DeckStudyPlan settingsTestStoredPlan(const PersistedDeckStudyPlan &row)
{
    const QByteArray bytes = row.payloadData();
    return nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size()).get<DeckStudyPlan>();
}

} // namespace

class IncomingSettingsApplierTest : public IncomingJournalFixture {
protected:
    RawSyncEnvelope settings(nlohmann::json payload, const QUuid &id = settingsEntityId())
    {
        return upsert(QStringLiteral("settings"), id, settingsTestJSON(payload));
    }

    // The target scope is a parameter so that a test can also plant rows outside the fixture's
    // scope. Saving at once makes the seed stored state before apply runs, not a pending change in
    // the same context.
    void storePlan(const DeckStudyPlan &plan, const QString &inScope)
    {
        const std::string text = nlohmann::json(plan).dump();
        context.insert(initDeckStudyPlan(schema, plan.scope.id, inScope, rawValue(plan.scope.kind),
                                         QByteArray(text.data(), qsizetype(text.size())))
                           .record());
        context.save();
    }

    void storeGoal(std::int64_t target, std::int64_t completed)
    {
        context.insert(initDailyGoal(schema, scope(), target, completed).record());
        context.save();
    }

    // Holds only the fixture scope's plans, while countOf counts rows of other scopes too. Tests
    // use the two together to show that foreign plans survive.
    std::vector<PersistedDeckStudyPlan> plans()
    {
        return fetchAll<PersistedDeckStudyPlan>(
            context, where<PersistedDeckStudyPlan>(PersistedDeckStudyPlan::Property::scopeId, scope()));
    }

    // For payloads refused with a SyncError. A section that fails with its decoder's own error is
    // checked with EXPECT_ANY_THROW instead.
    SyncError failureOf(const RawSyncEnvelope &envelope)
    {
        return errorThrownBy<SyncError>([&] { apply(envelope); }, SyncError::localApplicationFailed());
    }
};

TEST_F(IncomingSettingsApplierTest, AWholeDocumentTruncatesTheGoalStoresEachSectionAndAnEmptyPlanListDeletesEveryPlan)
{
    // Two plans of different kinds are seeded so that the empty list has something to delete: an
    // empty "studyPlans" means no plans, whereas a missing one leaves them alone.
    storePlan(settingsTestPlan(StudyPlanScope::deck(idOf(1)), "a"), scope());
    storePlan(settingsTestPlan(StudyPlanScope::folder(idOf(2)), "b"), scope());
    DeckStudySettings deckSettings;
    deckSettings.cardsPerSession = 40;
    nlohmann::json decks;
    decks[uuidLowerText(idOf(7)).toStdString()] = deckSettings;

    apply(settings({{"dailyGoal", 25.9},
                    {"studySessionSettings", {{"maxCardsPerSession", 2000}}},
                    {"deckStudySettings", decks},
                    {"studyPlans", nlohmann::json::array()}}));

    const auto goal = appliers().dailyGoalRow();
    ASSERT_TRUE(goal);
    EXPECT_EQ(goal.target(), 25);
    EXPECT_EQ(goal.completed(), 0);
    EXPECT_TRUE(plans().empty());
    const auto row = appliers().userSettingsRow(false);
    ASSERT_TRUE(row);
    // The session section is kept as received; the store reading it clamps to its own range.
    const QByteArray session = row.studySessionData().value_or(QByteArray());
    EXPECT_EQ(nlohmann::json::parse(session.constData(), session.constData() + session.size()),
              (nlohmann::json{{"maxCardsPerSession", 2000}}));
    EXPECT_EQ(decodeDeckStudySettingsMap(row.deckStudySettingsData().value_or(QByteArray())),
              (DeckStudySettingsMap{{idOf(7), deckSettings}}));
}

TEST_F(IncomingSettingsApplierTest, TheGoalIsClampedAndAGoalThatIsNoNumberIsPassedOver)
{
    // Targets end up within 1 to 500: 0 and -4 become 1, 900 becomes 500, and 25.9 loses its
    // fraction. The last pair must leave 500 stored, because the refused goals below are checked
    // against that value.
    const std::pair<nlohmann::json, std::int64_t> targets[] = {{0, 1}, {900, 500}, {25.9, 25}, {-4, 1}, {500, 500}};
    for (const auto &[given, stored] : targets) {
        SCOPED_TRACE(given.dump());
        apply(settings({{"dailyGoal", given}}));
        EXPECT_EQ(appliers().dailyGoalRow().target(), stored);
    }
    // Five applied goals leave one row, so each later goal updates the existing row instead of
    // adding another.
    EXPECT_EQ(countOf<PersistedDailyGoal>(), 1);

    // Alone, a goal that is no number (or none a 64-bit integer holds) leaves nothing to apply.
    for (const nlohmann::json &given : {nlohmann::json("20"), nlohmann::json(1e30), nlohmann::json(nullptr)}) {
        SCOPED_TRACE(given.dump());
        EXPECT_EQ(failureOf(settings({{"dailyGoal", given}})), SyncError::decoding());
        EXPECT_EQ(appliers().dailyGoalRow().target(), 500);
    }
}

TEST_F(IncomingSettingsApplierTest, UnreadablePayloadsFailAndLeaveNothingBehind)
{
    storeGoal(20, 3);
    const RawSyncEnvelope notAnObject = upsert(QStringLiteral("settings"), settingsEntityId(), JSONValue::array({}));
    const RawSyncEnvelope absent = upsert(QStringLiteral("settings"), settingsEntityId(), std::nullopt);
    // The goal of 40 is valid on its own. It stands beside the bad deck name to show that one
    // unreadable section also keeps the good one from being stored.
    const RawSyncEnvelope badDeckName = settings({{"dailyGoal", 40}, {"deckStudySettings", {{"deck-seven", DeckStudySettings()}}}});
    for (const auto &envelope :
         {notAnObject, absent, settings(nlohmann::json::object()), settings({{"theme", "dark"}}), badDeckName,
          settings({{"dailyGoal", "20"}})}) {
        EXPECT_EQ(failureOf(envelope), SyncError::decoding());
    }
    // A section that does not read as its type fails with its decoder's error; rolled back all the same.
    EXPECT_ANY_THROW(apply(settings({{"dailyGoal", 40}, {"studyPlans", {{{"title", "no scope"}}}}})));
    EXPECT_ANY_THROW(apply(settings({{"dailyGoal", 40}, {"studySessionSettings", "fast"}})));

    // Three of the refused payloads carried a valid goal of 40, so finding 20 and 3 here proves
    // that nothing was applied in part.
    EXPECT_EQ(appliers().dailyGoalRow().target(), 20);
    EXPECT_EQ(appliers().dailyGoalRow().completed(), 3);
    EXPECT_EQ(countOf<PersistedUserSettings>(), 0);
}

// Sending the stored target of 20 again keeps the 7 completed, even with another section beside
// it. Sending 30 changes the target and sets completed to 0.
TEST_F(IncomingSettingsApplierTest, TodaysProgressIsResetOnlyWhenTheTargetChanges)
{
    storeGoal(20, 7);
    apply(settings({{"dailyGoal", 20}, {"studySessionSettings", {{"maxCardsPerSession", 30}}}}));
    EXPECT_EQ(appliers().dailyGoalRow().target(), 20);
    EXPECT_EQ(appliers().dailyGoalRow().completed(), 7);

    apply(settings({{"dailyGoal", 30}}));
    EXPECT_EQ(appliers().dailyGoalRow().target(), 30);
    EXPECT_EQ(appliers().dailyGoalRow().completed(), 0);
}

TEST_F(IncomingSettingsApplierTest, PerDeckSettingsAreNormalisedAndReplaceTheStoredMap)
{
    DeckStudySettings kept;
    kept.cardsPerSession = 10;
    DeckStudySettingsMap before{{idOf(1), kept}};
    auto row = appliers().userSettingsRow(true);
    row.setDeckStudySettingsData(encodeDeckStudySettingsMap(before));
    row.setStudySessionData(QByteArray(R"({"maxCardsPerSession":30})"));
    context.save();

    DeckStudySettings incoming;
    incoming.cardsPerSession = 500;
    incoming.autoFlipSeconds = 7;
    nlohmann::json decks;
    // The key is upper case here and lower case in the whole-document test; both must read as the
    // same deck id.
    decks[uuidUpperText(idOf(2)).toStdString()] = incoming;
    // An unknown key is ignored when a known section stands beside it. A payload holding nothing
    // but unknown keys is refused as undecodable.
    apply(settings({{"deckStudySettings", decks}, {"somethingNew", true}}));

    // Normalising brings 500 cards per session down to 100 and turns an auto-flip of 7 seconds
    // into 0.
    DeckStudySettings expected = incoming;
    expected.cardsPerSession = 100;
    expected.autoFlipSeconds = 0;
    row = appliers().userSettingsRow(false);
    // The map holds deck 2 alone: the stored entry for deck 1 is gone because the section replaces
    // the map and does not merge into it.
    EXPECT_EQ(decodeDeckStudySettingsMap(row.deckStudySettingsData().value_or(QByteArray())),
              (DeckStudySettingsMap{{idOf(2), expected}}));
    // Sections the payload leaves out stay as they were.
    EXPECT_EQ(row.studySessionData(), QByteArray(R"({"maxCardsPerSession":30})"));
    EXPECT_FALSE(appliers().dailyGoalRow());
}

TEST_F(IncomingSettingsApplierTest, APlanListReplacesEveryPlanAndASinglePlanReplacesOnlyItsOwn)
{
    const auto deckPlan = settingsTestPlan(StudyPlanScope::deck(idOf(1)), "deck");
    const auto folderPlan = settingsTestPlan(StudyPlanScope::folder(idOf(2)), "folder");
    storePlan(settingsTestPlan(StudyPlanScope::deck(idOf(9)), "old"), scope());
    // This plan shares deck id 9 with the one above, so a delete that matched on the deck id
    // without the scope would remove it too.
    storePlan(settingsTestPlan(StudyPlanScope::deck(idOf(9)), "other scope"), QStringLiteral("anonymous:other"));

    // A list wins over a single plan beside it.
    apply(settings({{"studyPlans", {deckPlan, folderPlan}},
                    {"studyPlan", settingsTestPlan(StudyPlanScope::deck(idOf(3)), "ignored")}}));
    auto rows = plans();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(appliers().studyPlanRow(idOf(1)).scopeKindRaw(), QStringLiteral("deck"));
    EXPECT_EQ(appliers().studyPlanRow(idOf(2)).scopeKindRaw(), QStringLiteral("folder"));
    EXPECT_EQ(appliers().studyPlanRow(idOf(2)).scopedKey(),
              ScopedKeys::studyPlanKey(scope(), idOf(2), QStringLiteral("folder")));
    EXPECT_EQ(settingsTestStoredPlan(appliers().studyPlanRow(idOf(1))), deckPlan);
    EXPECT_EQ(countOf<PersistedDeckStudyPlan>(), 3); // the other scope's plan stays

    auto changed = deckPlan;
    changed.title = QStringLiteral("renamed");
    // The single plan finds its row by scope id and kind, so the deck's row is rewritten and the
    // count stays at 2.
    apply(settings({{"studyPlan", changed}}));
    EXPECT_EQ(plans().size(), 2u);
    EXPECT_EQ(settingsTestStoredPlan(appliers().studyPlanRow(idOf(1))), changed);
    EXPECT_EQ(settingsTestStoredPlan(appliers().studyPlanRow(idOf(2))), folderPlan);

    // A folder plan sharing a deck plan's id is a plan of its own, never written over the deck's row.
    const auto sameIdFolder = settingsTestPlan(StudyPlanScope::folder(idOf(1)), "folder one");
    apply(settings({{"studyPlan", sameIdFolder}}));
    EXPECT_EQ(plans().size(), 3u);
    // Two rows now share id 1, so the lookup has to name the kind; the id alone no longer tells
    // them apart.
    EXPECT_EQ(settingsTestStoredPlan(findStudyPlan(context, scope(), idOf(1), QStringLiteral("deck"))), changed);
    EXPECT_EQ(settingsTestStoredPlan(findStudyPlan(context, scope(), idOf(1), QStringLiteral("folder"))), sameIdFolder);
}

TEST_F(IncomingSettingsApplierTest, ASinglePlanOnAnEmptyScopeCreatesTheSettingsRowToo)
{
    apply(settings({{"studyPlan", settingsTestPlan(StudyPlanScope::deck(idOf(1)), "p")}}));
    EXPECT_EQ(plans().size(), 1u);
    const auto row = appliers().userSettingsRow(false);
    ASSERT_TRUE(row);
    // The row exists but both sections are null, which keeps "never received" distinct from a
    // section that was sent empty.
    EXPECT_EQ(row.studySessionData(), std::nullopt);
    EXPECT_EQ(row.deckStudySettingsData(), std::nullopt);
    EXPECT_FALSE(appliers().dailyGoalRow());
}

TEST_F(IncomingSettingsApplierTest, ATombstoneUnderAnyIdRemovesTheScopesSettingsGoalAndPlans)
{
    storeGoal(20, 2);
    (void)appliers().userSettingsRow(true);
    context.save();
    storePlan(settingsTestPlan(StudyPlanScope::deck(idOf(1)), "a"), scope());
    storePlan(settingsTestPlan(StudyPlanScope::folder(idOf(2)), "b"), scope());
    storePlan(settingsTestPlan(StudyPlanScope::deck(idOf(1)), "other"), QStringLiteral("anonymous:other"));

    // Id 77 belongs to none of the seeded plans; the entity type and the scope decide what is
    // removed.
    apply(tombstone(QStringLiteral("settings"), idOf(77)));
    EXPECT_EQ(countOf<PersistedDailyGoal>(), 0);
    EXPECT_EQ(countOf<PersistedUserSettings>(), 0);
    EXPECT_TRUE(plans().empty());
    // The plan left over is the other scope's, although it has the same deck id as one of the
    // deleted plans.
    EXPECT_EQ(countOf<PersistedDeckStudyPlan>(), 1);
}
