/*
 * Checks the store that keeps one study plan per deck or folder as a JSON payload in a database
 * row, separately for each account scope. A save or removal changes the row and stages the
 * settings document in the outbox within the same commit, so tests watch the rows, the
 * staged-change count and the count of sync-worthy commits together. Faults set before a call show
 * that a commit failing before its save leaves none of these changed. Some tests insert or rewrite
 * rows directly, to cover payloads the store did not write itself.
 */
#include "Stores/StoredDeckStudyPlanStore.h"

#include "Foundation/DecodingError.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Persistence/Models/RecordInit.h"
#include "SettingsStoreFixture.h"
#include "TestValues.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::idOf;

namespace {

// Builds a plan whose fields differ from one identifier to the next through the title. The default
// exam date has 125 milliseconds, so an encoder that rounds to whole seconds would fail the
// equality checks.
DeckStudyPlan storedPlanFor(StudyPlanScope scope, int id, const char *examDate = "2026-06-01T09:00:00.125Z")
{
    DeckStudyPlan plan(scope);
    plan.id = idOf(id);
    plan.title = QStringLiteral("Exam %1").arg(id);
    plan.examDate = QDateTime::fromString(QString::fromLatin1(examDate), Qt::ISODateWithMs);
    plan.timezoneID = QStringLiteral("Europe/Berlin");
    plan.restDays = {5, 6};
    return plan;
}

class StoredDeckStudyPlanStoreTest : public ::testing::Test, protected tavrel::testing::SettingsStoreFixture {
protected:
    // The fixture is a base class, so its context, scope and outbox exist before this member is
    // initialised from them.
    StoredDeckStudyPlanStore store{context, scope, {&outbox, hooks()}};

    // Counts rows of any scope and with any payload, including those the store passes over when
    // listing.
    std::size_t planRows() { return fetchAll<PersistedDeckStudyPlan>(context).size(); }
};

TEST_F(StoredDeckStudyPlanStoreTest, SavedPlansReadBackAndReplaceInTheirRow)
{
    const DeckStudyPlan deckPlan = storedPlanFor(StudyPlanScope::deck(idOf(1)), 10);
    // A folder plan with the same identifier is a plan of its own.
    const DeckStudyPlan folderPlan = storedPlanFor(StudyPlanScope::folder(idOf(1)), 11, "2026-07-01T08:00:00Z");
    store.save(deckPlan);
    store.save(folderPlan);

    EXPECT_EQ(store.plan(deckPlan.scope), deckPlan); // the exam date keeps its milliseconds
    EXPECT_EQ(store.plan(folderPlan.scope), folderPlan);
    EXPECT_EQ(store.allPlans().size(), 2);
    // Both saves use the same outbox row for the settings document, while the staged-change count
    // rises once per save: one row, two changes.
    EXPECT_EQ(settingsOutboxRows(), 1u);
    EXPECT_EQ(stagedChanges(), 2);
    EXPECT_EQ(syncWorthyCommits, 2);

    // Saving a plan for a scope that already has one updates its row. The count stays at two, and
    // the folder's plan is not touched.
    DeckStudyPlan changed = deckPlan;
    changed.maximumReviewsPerDay = 55;
    store.save(changed);
    EXPECT_EQ(planRows(), 2u);
    EXPECT_EQ(store.plan(deckPlan.scope), changed);
    EXPECT_EQ(store.load(QList<QUuid>{idOf(1)}), QList<DeckStudyPlan>{changed});

    // Another scope sees none of them.
    scope.select(QStringLiteral("account:someone"));
    EXPECT_TRUE(store.allPlans().isEmpty());
    EXPECT_EQ(store.plan(deckPlan.scope), std::nullopt);
}

TEST_F(StoredDeckStudyPlanStoreTest, ARowWithoutKindIsADeckPlan)
{
    const DeckStudyPlan plan = storedPlanFor(StudyPlanScope::deck(idOf(2)), 20);
    const std::string json = nlohmann::json(plan).dump();
    // Inserted directly, because a save through the store fills the kind in. The null kind must
    // read as a deck and must not match a folder of the same identifier.
    context.insert(initDeckStudyPlan(context.schema(), idOf(2), scope.selectedScopeId(), std::nullopt,
                                     QByteArray::fromStdString(json))
                       .record());
    context.save();

    EXPECT_EQ(store.plan(StudyPlanScope::deck(idOf(2))), plan);
    EXPECT_EQ(store.plan(StudyPlanScope::folder(idOf(2))), std::nullopt);

    // Saving it again fills the kind into the same row.
    store.save(plan);
    const auto rows = fetchAll<PersistedDeckStudyPlan>(context);
    // One row means the save found the row without a kind. A lookup by the exact kind would have
    // inserted a second one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().scopeKindRaw(), QStringLiteral("deck"));
}

TEST_F(StoredDeckStudyPlanStoreTest, MatchingDecksIgnoresFoldersAndEmptyLists)
{
    store.save(storedPlanFor(StudyPlanScope::folder(idOf(3)), 30));
    store.save(storedPlanFor(StudyPlanScope::deck(idOf(4)), 40));
    // An empty list asks for no decks and gives no plans; it does not mean a listing without a
    // filter.
    EXPECT_TRUE(store.load(QList<QUuid>{}).isEmpty());
    EXPECT_TRUE(store.load(QList<QUuid>{idOf(3)}).isEmpty());
    // Two identifiers are asked for, but idOf(3) has only a folder plan, so just the plan of
    // idOf(4) comes back.
    EXPECT_EQ(store.load(QList<QUuid>{idOf(3), idOf(4)}).size(), 1);
}

TEST_F(StoredDeckStudyPlanStoreTest, RemovingStagesTheDocumentOnlyWhenAPlanWent)
{
    // Nothing was stored, so there must be no commit: an empty one would stage the settings
    // document and count as sync-worthy without a change.
    store.remove(StudyPlanScope::deck(idOf(5)));
    EXPECT_EQ(settingsOutboxRows(), 0u);
    EXPECT_EQ(syncWorthyCommits, 0);

    store.save(storedPlanFor(StudyPlanScope::deck(idOf(5)), 50));
    store.remove(StudyPlanScope::folder(idOf(5))); // another kind: nothing to remove
    EXPECT_EQ(stagedChanges(), 1);
    store.remove(StudyPlanScope::deck(idOf(5)));
    EXPECT_EQ(planRows(), 0u);
    EXPECT_EQ(stagedChanges(), 2);
    // One commit for the save and one for the removal that found its plan; the removal of the
    // other kind adds nothing.
    EXPECT_EQ(syncWorthyCommits, 2);
}

TEST_F(StoredDeckStudyPlanStoreTest, AFailedCommitKeepsTheEarlierPlanAndStagesNothing)
{
    const DeckStudyPlan first = storedPlanFor(StudyPlanScope::deck(idOf(6)), 60);
    store.save(first);
    const std::int64_t staged = stagedChanges();

    // The fault stays set for the next three calls, which cover the three kinds of change:
    // updating a row, inserting one and deleting one.
    faultAt = S3DomainCommitFaultPoint::beforeSave;
    DeckStudyPlan second = first;
    second.maximumNewCardsPerDay = 3;
    EXPECT_THROW(store.save(second), std::runtime_error);
    EXPECT_THROW(store.save(storedPlanFor(StudyPlanScope::deck(idOf(7)), 70)), std::runtime_error);
    EXPECT_THROW(store.remove(first.scope), std::runtime_error);
    // The shared context must be rolled back after each failure. Otherwise a later save by another
    // user of the context would write the abandoned change.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(store.plan(first.scope), first);
    EXPECT_EQ(store.plan(StudyPlanScope::deck(idOf(7))), std::nullopt);
    EXPECT_EQ(stagedChanges(), staged);
    EXPECT_EQ(syncWorthyCommits, 1);

    // After the save, a failure changes nothing: the plan stays saved.
    faultAt = S3DomainCommitFaultPoint::afterSave;
    // By this point the data is stored, so throwing would report a failure that did not happen.
    // The commit still counts as sync-worthy, which takes the count from 1 to 2.
    EXPECT_NO_THROW(store.save(second));
    EXPECT_EQ(store.plan(first.scope), second);
    EXPECT_EQ(syncWorthyCommits, 2);
}

TEST_F(StoredDeckStudyPlanStoreTest, UndecodablePayloadsArePassedOverAndKept)
{
    context.insert(initDeckStudyPlan(context.schema(), idOf(8), scope.selectedScopeId(), QStringLiteral("deck"),
                                     QByteArray("{not json"))
                       .record());
    context.save();
    // A readable plan beside the broken one shows that a single bad payload does not spoil the
    // listing.
    store.save(storedPlanFor(StudyPlanScope::deck(idOf(9)), 90));

    EXPECT_EQ(store.plan(StudyPlanScope::deck(idOf(8))), std::nullopt);
    EXPECT_EQ(store.allPlans().size(), 1);
    ASSERT_EQ(planRows(), 2u);
    // Reads the row itself, since the store reports such a plan as absent, and checks that saving
    // another plan left the bytes as they were.
    EXPECT_EQ(findStudyPlan(context, scope.selectedScopeId(), idOf(8), QStringLiteral("deck")).payloadData(),
              QByteArray("{not json"));
}

// A listing decodes only payloads it has not seen, so each step rewrites the stored bytes through
// another context (as the sync apply does) and the next listing must read what is stored now.
TEST_F(StoredDeckStudyPlanStoreTest, ListingsReadEveryPayloadAsStoredNow)
{
    const StudyPlanScope deck = StudyPlanScope::deck(idOf(1));
    const DeckStudyPlan first = storedPlanFor(deck, 10);
    DeckStudyPlan second = first;
    second.maximumReviewsPerDay = 55;
    // The same plan must give the same bytes at each call, because the later steps depend on a
    // payload returning exactly to an earlier one.
    const auto bytesOf = [](const DeckStudyPlan &plan) {
        const std::string json = ReleaseContractJSON::makeEncoder().encode(plan);
        return QByteArray(json.data(), qsizetype(json.size()));
    };
    store.save(first);
    ASSERT_EQ(store.allPlans(), QList<DeckStudyPlan>{first});

    // A second context on the same container stores changes without going through the store, so
    // the store gets no notice of them.
    store::ModelContext writer = container->newContext();
    // The order matters: a changed payload, then one that fails to decode, then the first bytes
    // again. A decoded plan held over from an earlier step would show up as a wrong listing.
    const struct {
        const char *step;
        QByteArray payload;
        QList<DeckStudyPlan> listed;
    } steps[] = {
        {"changed behind the store", bytesOf(second), {second}},
        {"no longer decodes", QByteArray("{not json"), {}},
        {"decodes again, as it was first", bytesOf(first), {first}},
        {"the same bytes again", bytesOf(first), {first}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        auto row = findStudyPlan(writer, scope.selectedScopeId(), deck.id, QStringLiteral("deck"));
        ASSERT_TRUE(row);
        updateDeckStudyPlan(row, QStringLiteral("deck"), step.payload);
        writer.save();
        EXPECT_EQ(store.allPlans(), step.listed);
        EXPECT_EQ(store.allPlans(), step.listed); // a second listing of unchanged rows
    }

    // Two rows holding the same bytes list as two plans.
    context.insert(initDeckStudyPlan(context.schema(), idOf(2), scope.selectedScopeId(), std::nullopt, bytesOf(first))
                       .record());
    context.save();
    EXPECT_EQ(store.allPlans(), (QList<DeckStudyPlan>{first, first}));
}

TEST_F(StoredDeckStudyPlanStoreTest, APlanWithoutAJSONFormChangesNothing)
{
    DeckStudyPlan plan = storedPlanFor(StudyPlanScope::deck(idOf(10)), 100);
    // JSON has no way to write NaN, so encoding the plan fails and the save throws before anything
    // is stored or left pending in the context.
    plan.targetRetention = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(store.save(plan), EncodingError);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(planRows(), 0u);
    EXPECT_EQ(syncWorthyCommits, 0);
}

} // namespace
