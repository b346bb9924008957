/*
 * Runs the migrator over a library the fixture builds and checks what an open leaves behind. The
 * tests arrange registry rows, placeholder rows and the earlier sync state file as they need them,
 * then call runPass, which returns the scope the library opens in. The outcome is read back from
 * the registry rows, the scopes of the moved rows and the presence of the file. Several tests run
 * a second pass on the same context, since an open must land in the scope that the one before it
 * chose. The last test reaches the import through PersistenceController instead.
 */
#include "LegacyImport/LegacyScopeMigrator.h"

#include "Foundation/DeterministicUuid.h"
#include "Foundation/Uuid.h"
#include "LegacyImportFixtures.h"
#include "LegacyJournalFixtures.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"

#include <gtest/gtest.h>

namespace tavrel::legacy {
namespace {

using namespace persistence;
using legacy_fixtures::accountWithSyncState;

// A plain copy of the registry fields the tests compare, so a whole registry can be checked with
// one vector comparison. PrintTo lets gtest show a mismatch as text such as "account:K complete
// active".
struct MigratorRegistryRow {
    QString scopeId;
    QString state;
    bool active = false;
    friend bool operator==(const MigratorRegistryRow &, const MigratorRegistryRow &) = default;
    friend void PrintTo(const MigratorRegistryRow &row, std::ostream *os)
    {
        *os << row.scopeId.toStdString() << " " << row.state.toStdString() << (row.active ? " active" : "");
    }
};

class LegacyScopeMigratorTest : public legacy_fixtures::LegacyImportTest {
public:
    // The clock reads the fixture's time at each call, so a createdAt written by the migrator can
    // be compared with it exactly.
    LegacyScopeMigrator migrator{[this] { return now; }};

    // Leaving the argument out means the fixture's own path, not "no file": a test without a file
    // simply does not write one there.
    LocalDataScope runPass(std::optional<QString> file = std::nullopt)
    {
        return migrator.run(context, file ? file : std::optional(legacyFile), 100, LegacyStateRetirement::retire);
    }
    // Rows come in the order the fetch returns them, so the tests that look at back() count on a
    // newly added row being returned last.
    std::vector<MigratorRegistryRow> registry()
    {
        std::vector<MigratorRegistryRow> rows;
        for (const auto &row : fetchAll<PersistedLocalDataScope>(context))
            rows.push_back({row.scopeId(), row.migrationStateRaw(), row.isActive()});
        return rows;
    }
    // The id is derived from the file's path, so the expected scope can be worked out without
    // running a pass, and repeated opens of one path must agree on it.
    QString corruptScope() const
    {
        return LocalDataScope::legacyAmbiguous(deterministicUUID(QStringLiteral("corrupt-legacy|") + legacyFile)).rawValue();
    }
};

// A fresh scope has an id no test can know beforehand, so its form is checked instead: the prefix,
// then nothing but a canonical UUID in lower case. The same id with "ABCD" in place of "abcd" is
// refused.
bool isFreshScopeOf(const QString &scope, QLatin1StringView prefix)
{
    if (!scope.startsWith(prefix))
        return false;
    const QString id = scope.mid(prefix.size());
    return isCanonicalUuidText(id) && id == id.toLower();
}

TEST_F(LegacyScopeMigratorTest, AFreshLibraryGetsOneCompleteSignedOutScopeAndAReopenSavesNothing)
{
    const LocalDataScope opened = runPass();
    EXPECT_TRUE(isFreshScopeOf(opened.rawValue(), ScopePrefixes::anonymous)) << opened.rawValue().toStdString();
    EXPECT_EQ(registry(), (std::vector<MigratorRegistryRow>{{opened.rawValue(), "complete", true}}));
    EXPECT_EQ(fetchAll<PersistedLocalDataScope>(context).front().createdAt(), now);

    container->failNextSave(); // any save with changes would fail the reopen
    EXPECT_EQ(runPass(), opened);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(registry(), (std::vector<MigratorRegistryRow>{{opened.rawValue(), "complete", true}}));
}

// One starting state and the outcome it must lead to. The expected scope is a predicate because
// some targets have a fresh id and the corrupt one depends on the fixture's file path. The state
// is that of the opened scope's registry row after the first pass.
struct TargetChoiceCase {
    const char *name;
    std::function<void(LegacyScopeMigratorTest &)> arrange;
    std::function<bool(const LegacyScopeMigratorTest &, const QString &)> isExpectedScope;
    const char *state;
    bool fileRetired;
    friend void PrintTo(const TargetChoiceCase &c, std::ostream *os) { *os << c.name; }
};

// The lambda keeps the bare pointer, so the text must outlive the case table; pass string
// literals.
std::function<bool(const LegacyScopeMigratorTest &, const QString &)> exactScope(const char *scope)
{
    return [scope](const LegacyScopeMigratorTest &, const QString &opened) { return opened == QLatin1String(scope); };
}

std::function<bool(const LegacyScopeMigratorTest &, const QString &)> freshScope(QLatin1StringView prefix)
{
    return [prefix](const LegacyScopeMigratorTest &, const QString &opened) { return isFreshScopeOf(opened, prefix); };
}

const TargetChoiceCase targetChoiceCases[] = {
    {"an interrupted pass resumes into its scope",
     [](LegacyScopeMigratorTest &t) {
         // The unfinished row outranks the file, which by itself would lead to account:K. K is
         // still imported, so the file is retired although the library opens as account:earlier.
         t.registryRow(QStringLiteral("account:earlier"), QStringLiteral("migrating"), true);
         t.writeLegacyDocument({{"K", accountWithSyncState(1)}});
     },
     exactScope("account:earlier"), "complete", true},
    {"a corrupt file names its own scope", [](LegacyScopeMigratorTest &t) { t.writeLegacyFile("not json"); },
     [](const LegacyScopeMigratorTest &t, const QString &opened) { return opened == t.corruptScope(); }, "legacyCorrupt",
     false},
    {"the one account with sync state",
     [](LegacyScopeMigratorTest &t) {
         // The active key does not decide: "idle" has just a sync date, which does not count as
         // sync state, so K remains the single candidate.
         t.writeLegacyDocument({{"K", accountWithSyncState(1)}, {"idle", {{"lastSyncedAt", 3}}}}, "idle");
     },
     exactScope("account:K"), "complete", true},
    {"accounts without sync state",
     [](LegacyScopeMigratorTest &t) {
         // An empty media map and a sync date do not make an owner. The library opens signed out,
         // yet the file is retired because no ownership question is left open.
         t.writeLegacyDocument({{"A", {{"mediaAssetIDs", nlohmann::json::object()}, {"lastSyncedAt", 3}}}, {"B", nlohmann::json::object()}});
     },
     freshScope(ScopePrefixes::anonymous), "complete", true},
    {"no file", [](LegacyScopeMigratorTest &) {}, freshScope(ScopePrefixes::anonymous), "complete", false},
    {"two accounts with sync state",
     [](LegacyScopeMigratorTest &t) { t.writeLegacyDocument({{"K", accountWithSyncState(1)}, {"L", accountWithSyncState(2)}}); },
     freshScope(ScopePrefixes::legacyAmbiguous), "legacyAmbiguous", false},
    {"an active row of no known kind is passed over",
     [](LegacyScopeMigratorTest &t) { t.registryRow(QStringLiteral("unknown:1"), QStringLiteral("complete"), true); },
     freshScope(ScopePrefixes::anonymous), "complete", false},
};

class LegacyTargetChoiceTest : public LegacyScopeMigratorTest, public ::testing::WithParamInterface<TargetChoiceCase> {};

TEST_P(LegacyTargetChoiceTest, TheTargetIsChosenByTheFirstRuleThatApplies)
{
    const TargetChoiceCase &c = GetParam();
    // The arrangement comes first and is saved together with the placeholder folder, so the pass
    // starts from stored rows.
    c.arrange(*this);
    auto placeholder = folder(legacy_fixtures::placeholderScope, 1);
    context.save();
    const QString opened = runPass().rawValue();
    EXPECT_TRUE(c.isExpectedScope(*this, opened)) << opened.toStdString();
    // Whatever rule picks the target, the placeholder rows must follow into it, the corrupt and
    // ambiguous scopes included.
    EXPECT_EQ(placeholder.scopeId(), opened);
    for (const auto &row : registry()) {
        if (row.scopeId == opened) {
            EXPECT_EQ(row, (MigratorRegistryRow{opened, QString::fromLatin1(c.state), true}));
        } else {
            // In the "unknown:1" case the passed-over row was active before the pass, so this also
            // shows that it loses the flag to the opened scope.
            EXPECT_FALSE(row.active) << row.scopeId.toStdString();
        }
    }
    EXPECT_EQ(legacyFileRetired(), c.fileRetired);
    // An owner still to decide: nothing of the file was imported.
    if (opened.startsWith(ScopePrefixes::legacyAmbiguous)) {
        EXPECT_EQ(context.count(PersistedSyncState::entityName.toString()), 0);
    }
    // A second open takes the settled path into the same scope.
    EXPECT_EQ(runPass().rawValue(), opened);
}

INSTANTIATE_TEST_SUITE_P(LegacyScopeMigrator, LegacyTargetChoiceTest, ::testing::ValuesIn(targetChoiceCases));

TEST_F(LegacyScopeMigratorTest, AnAccountIsTakenOverAndEveryAccountOfTheFileImported)
{
    // A null cursor is no sync state either, so K is taken over without ambiguity while "idle"
    // still has to be imported.
    writeLegacyDocument({{"K", accountWithSyncState(1)}, {"idle", {{"cursor", nullptr}}}}, "idle");
    EXPECT_EQ(runPass().rawValue(), QStringLiteral("account:K"));
    const auto state = scopeRow<PersistedSyncState>(context, QStringLiteral("account:K"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state.cursor(), QStringLiteral("cursor-1"));
    EXPECT_TRUE(state.bootstrapComplete());
    // Qt::UTC is needed: without it the expected instant would be local midnight and would shift
    // with the machine's time zone.
    EXPECT_EQ(state.lastSyncedAt(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(state.jsonMigrationComplete());
    EXPECT_EQ(countIn(PersistedContentOutboxEntry::entityName, QStringLiteral("account:K")), 1);
    EXPECT_EQ(countIn(PersistedKnownRevision::entityName, QStringLiteral("account:K")), 1);
    EXPECT_EQ(countIn(PersistedMediaSyncMetadata::entityName, QStringLiteral("account:K")), 1);
    // The mark on the idle account matters for the file as well, which is kept as long as one of
    // its accounts is not taken over.
    EXPECT_TRUE(scopeRow<PersistedSyncState>(context, QStringLiteral("account:idle")).jsonMigrationComplete());
    EXPECT_TRUE(legacyFileRetired());
}

// A well-formed id despite its name. It must stand above the table of files below, whose
// initializers read it while the file's globals are constructed in order.
const std::string corruptId = "00000000-0000-4000-8000-000000000001";

// Builds a file with one outbox record that is well formed except for the given key. With
// "entityID" and "not-a-uuid", the entity text is the one thing left that can make the file
// corrupt.
std::string legacyOutboxWith(const char *key, nlohmann::json value)
{
    nlohmann::json record = {{"clientMutationID", corruptId}, {"entityKind", "deck"}, {"entityID", corruptId},
                             {"op", "upsert"}, {"position", ""}, {"updatedAt", 0}, {"deferredForMedia", false}};
    record[key] = std::move(value);
    return nlohmann::json{{"accounts", {{"K", {{"outbox", {record}}}}}}, {"activeKey", "K"}}.dump();
}

// The bad mutation text is the 36-character id with a "0" appended, 37 in all, so a reader that
// ignored trailing characters would miss it. An empty file counts as corrupt, unlike an absent
// one, which opens a fresh signed-out scope.
const std::pair<const char *, std::string> corruptLegacyFiles[] = {
    {"wrong type", R"({"accounts": {"K": {"bootstrapped": "yes"}}, "activeKey": "K"})"},
    {"date as text", R"({"accounts": {"K": {"lastSyncedAt": "2020-01-01T00:00:00Z"}}, "activeKey": "K"})"},
    {"non-integral integer", R"({"accounts": {"K": {"revisions": {"deck:)" + corruptId + R"(": 1.5}}}, "activeKey": "K"})"},
    {"bad entity text", legacyOutboxWith("entityID", "not-a-uuid")},
    {"bad mutation text", legacyOutboxWith("clientMutationID", corruptId + "0")},
    {"revision key without colon", R"({"accounts": {"K": {"revisions": {"deck)" + corruptId + R"(": 1}}}, "activeKey": "K"})"},
    {"empty account key", R"({"accounts": {"": {"bootstrapped": true}}, "activeKey": ""})"},
    {"not an object", "[1, 2]"},
    {"empty file", ""},
};

class LegacyCorruptFileTest : public LegacyScopeMigratorTest,
                              public ::testing::WithParamInterface<std::pair<const char *, std::string>> {};

// Whatever the file holds that the earlier design could not have written selects the corrupt path: the
// same path-derived scope every time, the file left in place, nothing imported and nothing crashing.
TEST_P(LegacyCorruptFileTest, BadEarlierSyncStateSelectsTheCorruptPath)
{
    writeLegacyFile(QByteArray::fromStdString(GetParam().second));
    auto placeholder = folder(legacy_fixtures::placeholderScope, 1);
    context.save();
    EXPECT_EQ(runPass().rawValue(), corruptScope());
    // The library's own rows still move when the file is unreadable; just the file's contents are
    // kept out.
    EXPECT_EQ(placeholder.scopeId(), corruptScope());
    EXPECT_EQ(registry(), (std::vector<MigratorRegistryRow>{{corruptScope(), "legacyCorrupt", true}}));
    EXPECT_TRUE(QFile::exists(legacyFile));
    EXPECT_EQ(context.count(PersistedSyncState::entityName.toString()), 0);
    EXPECT_EQ(context.count(PersistedContentOutboxEntry::entityName.toString()), 0);
    EXPECT_EQ(runPass().rawValue(), corruptScope());
    EXPECT_TRUE(QFile::exists(legacyFile));
}

// The descriptions contain spaces, which gtest does not allow in test names, so the index is used:
// "wrong type" runs as case0 and "empty file" as case8.
INSTANTIATE_TEST_SUITE_P(LegacyScopeMigrator, LegacyCorruptFileTest, ::testing::ValuesIn(corruptLegacyFiles),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(LegacyScopeMigratorTest, AStoppedPassResumesIntoItsScopeAtTheNextOpen)
{
    folder(legacy_fixtures::placeholderScope, 1);
    context.save();
    // The first save (the registry) succeeds; moving the rows fails.
    container->failNextFetch(PersistedFolder::entityName.toString());
    EXPECT_THROW((void)runPass(), store::ObjectStoreError);
    // Drops what the failed pass left unsaved. The registry row was saved before the failure and
    // survives, which is what lets the next open find the chosen scope.
    context.rollback();
    const auto interrupted = registry();
    // Stops the test here on any other size, since front() on an empty vector is undefined.
    ASSERT_EQ(interrupted.size(), 1u);
    EXPECT_EQ(interrupted.front().state, QStringLiteral("migrating"));
    EXPECT_EQ(countIn(PersistedFolder::entityName, legacy_fixtures::placeholderScope), 1);

    // The earlier sync state now names an account: the pass still resumes into its chosen scope.
    writeLegacyDocument({{"K", accountWithSyncState(1)}});
    // Chosen anew, the target would now be account:K, and rows moved by an earlier partial pass
    // could end up in a different scope from the rest.
    EXPECT_EQ(runPass().rawValue(), interrupted.front().scopeId);
    EXPECT_EQ(registry(), (std::vector<MigratorRegistryRow>{{interrupted.front().scopeId, "complete", true}}));
    EXPECT_EQ(countIn(PersistedFolder::entityName, interrupted.front().scopeId), 1);
    // The account was imported, so the file is retired.
    EXPECT_TRUE(legacyFileRetired());
}

TEST_F(LegacyScopeMigratorTest, ASettledScopeRetiresTheFileOnceItsAccountsAreTakenOver)
{
    // The scope is already settled and active, so the pass returns this very id instead of making
    // a fresh ambiguous one for the two accounts.
    registryRow(QStringLiteral("legacyAmbiguous:00000000-0000-4000-8000-000000000001"), QStringLiteral("legacyAmbiguous"), true);
    context.save();
    writeLegacyDocument({{"K", accountWithSyncState(1)}, {"L", accountWithSyncState(2)}});
    EXPECT_EQ(runPass().rawValue(), QStringLiteral("legacyAmbiguous:00000000-0000-4000-8000-000000000001"));
    EXPECT_TRUE(QFile::exists(legacyFile));

    // Once both accounts' sync states are taken over (an ownership decision), the next open retires it.
    for (const char *scope : {"account:K", "account:L"}) {
        auto row = syncState(QString::fromLatin1(scope));
        // This mark on both accounts is what the next open looks for. The pass above imported
        // neither of them, so the file had to stay.
        row.setJsonMigrationComplete(true);
    }
    context.save();
    (void)runPass();
    EXPECT_TRUE(legacyFileRetired());
}

TEST_F(LegacyScopeMigratorTest, AdoptionMarksTheScopeComplete)
{
    const auto scope = LocalDataScope::account(QStringLiteral("K"));
    registryRow(scope.rawValue(), QStringLiteral("migrating"), false);
    context.save();
    migrator.adoptUnmigratedRows(context, scope, 0);
    // Adoption completes an existing row without activating it: the row was inactive and stays so.
    // The fresh scope below has no row yet and gets one that is active.
    EXPECT_EQ(registry(), (std::vector<MigratorRegistryRow>{{scope.rawValue(), "complete", false}}));

    const auto fresh = LocalDataScope::anonymous(uuid(5));
    migrator.adoptUnmigratedRows(context, fresh, 100);
    EXPECT_EQ(registry().back(), (MigratorRegistryRow{fresh.rawValue(), "complete", true}));
    // Adoption saves its own changes, so the caller has nothing left to save.
    EXPECT_FALSE(context.hasChanges());
}

// A journal record an earlier version wrote badly does not stop the open: it waits, as it is, and the
// scope stays "migrating" so that every later open tries it again.
TEST_F(LegacyScopeMigratorTest, AJournalRecordThatDoesNotReadIsRetriedAtLaterOpens)
{
    using legacy_journal_fixtures::insertLegacyReview;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
    auto broken = insertLegacyReview(context, legacy_fixtures::placeholderScope, uuid(1), at);
    insertLegacyReview(context, legacy_fixtures::placeholderScope, uuid(2), at.addSecs(1));
    const QByteArray good = broken.payloadData();
    // This parses as JSON but is not a readable journal record; the adoption case further down
    // uses text that does not parse at all.
    broken.setPayloadData("{\"id\": 3}");
    context.save();

    const QString opened = runPass().rawValue();
    // The unreadable record moves with the others and keeps its bytes. What it lacks is the
    // transport envelope and an outbox entry, so the single entry counted below belongs to the
    // second review.
    EXPECT_EQ(broken.scopeId(), opened);
    EXPECT_EQ(broken.payloadData(), QByteArray("{\"id\": 3}"));
    EXPECT_FALSE(broken.transportEnvelopeData());
    EXPECT_EQ(countIn(PersistedLearningOutboxEntry::entityName, opened), 1);
    EXPECT_EQ(registry(), (std::vector<MigratorRegistryRow>{{opened, "migrating", true}}));

    EXPECT_EQ(runPass().rawValue(), opened);
    // Still one: the retry must not stage the readable review a second time.
    EXPECT_EQ(countIn(PersistedLearningOutboxEntry::entityName, opened), 1);

    broken.setPayloadData(good);
    context.save();
    EXPECT_EQ(runPass().rawValue(), opened);
    // With the payload restored, the waiting record is staged, one entry becomes two, and nothing
    // holds the scope in "migrating" any longer.
    EXPECT_EQ(countIn(PersistedLearningOutboxEntry::entityName, opened), 2);
    EXPECT_EQ(registry(), (std::vector<MigratorRegistryRow>{{opened, "complete", true}}));

    // An adoption that leaves such a record out keeps its scope to be staged again too.
    const auto adopted = LocalDataScope::anonymous(uuid(5));
    // Inserted directly under the adopted scope, not a placeholder, so adoption must also stage
    // records that are already in place.
    auto other = insertLegacyReview(context, adopted.rawValue(), uuid(3), at);
    other.setPayloadData("not json");
    context.save();
    migrator.adoptUnmigratedRows(context, adopted, 100);
    EXPECT_EQ(registry().back(), (MigratorRegistryRow{adopted.rawValue(), "migrating", true}));
}

TEST(LegacyScopeMigratorWiring, TheStoreContainerRunsTheEarlierLibrarysImport)
{
    QTemporaryDir dir;
    const QString syncFile = dir.filePath(QStringLiteral("TavrelSync/content-sync-state.v2.json"));
    // QFile does not create missing folders, so the folder has to exist before the file is opened
    // for writing.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("TavrelSync"))));
    {
        // The block closes the file, and so flushes Qt's write buffer, before the controller reads
        // it.
        QFile file(syncFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(
            nlohmann::json{{"accounts", {{"K", accountWithSyncState(1)}}}, {"activeKey", "K"}}.dump()));
    }
    // Declared after the temporary directory, so the controller is destroyed before the directory
    // that holds its store is removed.
    PersistenceController controller(false, dir.filePath(QStringLiteral("Tavrel.store")), syncFile);
    EXPECT_EQ(controller.scopeProvider().currentScope(), LocalDataScope::account(QStringLiteral("K")));
    EXPECT_FALSE(QFile::exists(syncFile));
}

} // namespace
} // namespace tavrel::legacy
