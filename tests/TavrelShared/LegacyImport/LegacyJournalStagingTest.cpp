#include "LegacyImport/LegacyImportSteps.h"

#include "Foundation/DeterministicUuid.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/TableFillBeside.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Sync/Outbox/LearningOutbox.h"
#include "Sync/Protocol/SyncJSON.h"

#include "LegacyJournalFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace tavrel::legacy_journal_tests {

using namespace persistence;
using namespace legacy_journal_fixtures;

namespace {

const QString journalScope = QStringLiteral("anonymous:0b6c3f5e-4d1a-4c1e-9f0a-7d2e8b1c5a10");
const QString otherJournalScope = QStringLiteral("account:someone");

QUuid journalId(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

QDateTime journalAt(std::int64_t millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

// What staging left for one event: its stored envelope and its outbox row.
struct StagedJournalEvent {
    QByteArray transportEnvelope;
    QUuid clientMutationId;
    QByteArray outboxEnvelope;
    QDateTime enqueuedAt;
    friend bool operator==(const StagedJournalEvent &, const StagedJournalEvent &) = default;
};

class LegacyJournalStagingTest : public ::testing::Test {
protected:
    std::shared_ptr<const store::Schema> schema = schemaOf(currentSchemaVersion);
    std::shared_ptr<store::ModelContainer> container = openJournalStore(schema);
    store::ModelContext context = container->mainContext();

    static std::shared_ptr<store::ModelContainer> openJournalStore(const std::shared_ptr<const store::Schema> &schema)
    {
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        return store::ModelContainer::open(store::StoreLocation::inMemory(), schema, nullptr, options);
    }

    LearningEventEnvelope envelopeOf(const QUuid &id, const QString &scope = journalScope)
    {
        auto row = fetchFirst<PersistedReviewEventRecord>(
            context, where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::scopedKey,
                                                       ScopedKeys::scopedKey(scope, id)));
        std::optional<QByteArray> bytes;
        if (row) {
            bytes = row.transportEnvelopeData();
        } else {
            auto practice = fetchFirst<PersistedPracticeAttemptRecord>(
                context, where<PersistedPracticeAttemptRecord>(PersistedPracticeAttemptRecord::Property::scopedKey,
                                                               ScopedKeys::scopedKey(scope, id)));
            if (practice)
                bytes = practice.transportEnvelopeData();
        }
        if (!bytes) {
            ADD_FAILURE() << "no stored envelope for " << uuidLowerText(id).toStdString();
            return {};
        }
        return SyncJSON::decoder().decode<LearningEventEnvelope>(bytes->toStdString());
    }

    std::vector<PersistedLearningOutboxEntry> outboxRows() { return outboxRowsOf(context); }

    static std::vector<PersistedLearningOutboxEntry> outboxRowsOf(store::ModelContext &context)
    {
        return fetchAll<PersistedLearningOutboxEntry>(context, {}, {{QStringLiteral("scopedEventKey")}});
    }

    // Every staged event of the store, by event key.
    static std::map<QString, StagedJournalEvent> stagedEvents(store::ModelContext &context)
    {
        std::map<QString, StagedJournalEvent> events;
        for (const auto &row : fetchAll<PersistedReviewEventRecord>(context))
            events[row.scopedKey()].transportEnvelope = row.transportEnvelopeData().value_or(QByteArray());
        for (const auto &row : fetchAll<PersistedPracticeAttemptRecord>(context))
            events[row.scopedKey()].transportEnvelope = row.transportEnvelopeData().value_or(QByteArray());
        for (const auto &row : outboxRowsOf(context)) {
            auto &event = events[row.scopedEventKey()];
            event.clientMutationId = row.clientMutationId();
            event.outboxEnvelope = row.envelopeData();
            event.enqueuedAt = row.enqueuedAt();
        }
        return events;
    }

    // 250 events, reviews and practice attempts mixed, some sharing a millisecond, in shuffled
    // insertion order.
    static void insertJournalOf250(store::ModelContext &context)
    {
        for (int n = 0; n < 250; ++n) {
            const int i = (n * 97) % 250;
            const QDateTime at = journalAt(1'600'000'000'000 + (i / 3) * 1000);
            if (i % 4 == 0)
                insertLegacyPractice(context, journalScope, journalId(i + 1), at);
            else
                insertLegacyReview(context, journalScope, journalId(i + 1), at);
        }
        context.save();
    }

    // The scope's journal as an earlier version may leave it: the review `unreadable` with a payload
    // that does not read, stored envelopes only on the records 10 and 11, none on practice attempts.
    static void leaveJournalAsAnEarlierVersionCould(store::ModelContext &target, const QUuid &unreadable)
    {
        for (auto row : fetchAll<PersistedReviewEventRecord>(target)) {
            if (row.scopeId() != journalScope)
                continue;
            if (row.id() == unreadable)
                row.setPayloadData("not json");
            if (row.id() != journalId(10) && row.id() != journalId(11))
                row.setTransportEnvelopeData(std::nullopt);
        }
        for (auto row : fetchAll<PersistedPracticeAttemptRecord>(target))
            row.setTransportEnvelopeData(std::nullopt);
    }
};

TEST_F(LegacyJournalStagingTest, TwoEventsInTheSameMillisecondTakeConsecutiveClocksAndSequenceNumbers)
{
    // 2023-03-26T23:30:00Z, the second one 0.4 ms later: the same millisecond.
    const QDateTime at = QDateTime(QDate(2023, 3, 26), QTime(23, 30), Qt::UTC);
    const QUuid later(QStringLiteral("f0000000-0000-4000-8000-000000000001"));
    const QUuid earlier(QStringLiteral("0a000000-0000-4000-8000-000000000002"));
    insertLegacyReview(context, journalScope, later, at);
    insertLegacyPractice(context, journalScope, earlier, at);
    context.save();

    legacy::stageLearningJournal(context, journalScope, 100);
    EXPECT_FALSE(context.hasChanges());

    const QUuid installation = deterministicUUID(QStringLiteral("legacy-learning|") + journalScope);
    const auto first = envelopeOf(earlier);
    const auto second = envelopeOf(later);
    EXPECT_EQ(first.eventClock, (LearningEventClock{1'679'873'400'000, 0}));
    EXPECT_EQ(second.eventClock, (LearningEventClock{1'679'873'400'000, 1}));
    EXPECT_EQ(first.deviceSeq, 1);
    EXPECT_EQ(second.deviceSeq, 2);
    for (const auto &envelope : {first, second}) {
        EXPECT_EQ(envelope.activityLocalDate, QStringLiteral("2023-03-26"));
        EXPECT_EQ(envelope.timezoneName, QStringLiteral("UTC"));
        EXPECT_EQ(envelope.deviceInstallationID, installation);
        EXPECT_EQ(envelope.envelopeVersion, 1);
        EXPECT_EQ(envelope.schemaVersion, 2);
        EXPECT_EQ(envelope.compatibility, SyncCompatibilityClass::required);
        EXPECT_EQ(envelope.occurredAt, at);
        EXPECT_EQ(envelope.clientMutationID,
                  deterministicUUID(QStringLiteral("legacy-mutation|") + journalScope + QLatin1Char('|')
                                    + uuidUpperText(envelope.eventID)));
    }
    EXPECT_EQ(first.kind, LearningEventKind::practiceAttempt);
    EXPECT_EQ(second.kind, LearningEventKind::reviewEvent);
    EXPECT_EQ(second.subject, LearningEventSubject::memoryUnit(QUuid::createUuidV5(later, QStringLiteral("unit"))));

    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto &row : rows) {
        EXPECT_EQ(row.scopeId(), journalScope);
        EXPECT_EQ(row.enqueuedAt(), at);
        EXPECT_FALSE(row.terminalCode());
        const auto envelope = SyncJSON::decoder().decode<LearningEventEnvelope>(row.envelopeData().toStdString());
        EXPECT_EQ(row.scopedEventKey(), LearningOutboxEnvelopes::outboxKey(journalScope, envelope.eventID));
        EXPECT_EQ(row.eventId(), envelope.eventID);
        EXPECT_EQ(row.clientMutationId(), envelope.clientMutationID);
    }
}

TEST_F(LegacyJournalStagingTest, ClocksFollowTheRecordsOwnTimes)
{
    struct Case {
        const char *name;
        std::vector<std::int64_t> millis; // in id order
        std::vector<LearningEventClock> clocks;
    };
    const std::vector<Case> cases{
        {"at or before 1970 counts from (0, 0)", {-5'000, 0, 0}, {{0, 1}, {0, 2}, {0, 3}}},
        {"a later time restarts the counter", {1'000, 1'000, 2'000}, {{1'000, 0}, {1'000, 1}, {2'000, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString scope = QStringLiteral("anonymous:") + QString::fromLatin1(c.name).left(2);
        for (std::size_t i = 0; i < c.millis.size(); ++i)
            insertLegacyReview(context, scope, journalId(int(i) + 1), journalAt(c.millis[i]));
        context.save();
        legacy::stageLearningJournal(context, scope, 2);
        for (std::size_t i = 0; i < c.millis.size(); ++i) {
            const auto envelope = envelopeOf(journalId(int(i) + 1), scope);
            EXPECT_EQ(envelope.eventClock, c.clocks[i]) << i;
            EXPECT_EQ(envelope.deviceSeq, std::int64_t(i) + 1);
        }
    }
}

TEST_F(LegacyJournalStagingTest, OtherScopesNeitherStageNorCount)
{
    insertLegacyReview(context, otherJournalScope, journalId(1), journalAt(1'000));
    insertLegacyReview(context, journalScope, journalId(1), journalAt(2'000)); // the same event id
    insertLegacyReview(context, journalScope, journalId(2), journalAt(3'000));
    context.save();

    legacy::stageLearningJournal(context, journalScope, 100);
    EXPECT_EQ(envelopeOf(journalId(1)).deviceSeq, 1);
    EXPECT_EQ(envelopeOf(journalId(2)).deviceSeq, 2);
    EXPECT_EQ(outboxRows().size(), 2u);

    legacy::stageLearningJournal(context, otherJournalScope, 100);
    const auto mine = envelopeOf(journalId(1));
    const auto theirs = envelopeOf(journalId(1), otherJournalScope);
    EXPECT_NE(mine.deviceInstallationID, theirs.deviceInstallationID);
    EXPECT_NE(mine.clientMutationID, theirs.clientMutationID);
    EXPECT_EQ(outboxRows().size(), 3u);
}

TEST_F(LegacyJournalStagingTest, ASecondRunOverStagedOrEmptyDataWritesNothing)
{
    legacy::stageLearningJournal(context, journalScope, 100); // no journal at all
    EXPECT_FALSE(context.hasChanges());

    insertJournalOf250(context);
    legacy::stageLearningJournal(context, journalScope, 100);
    const auto staged = stagedEvents(context);
    const auto versions = context.fetchValues({PersistedReviewEventRecord::entityName.toString(), {}, {}, {}}, {});

    legacy::stageLearningJournal(context, journalScope, 100);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(stagedEvents(context), staged);
    const auto after = context.fetchValues({PersistedReviewEventRecord::entityName.toString(), {}, {}, {}}, {});
    ASSERT_EQ(after.size(), versions.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].version, versions[i].version);
}

// Batches are read, written and saved together: where their edges fall changes nothing stored. Each
// record's stored envelope is the very bytes its outbox row queues, and the record changed once.
TEST_F(LegacyJournalStagingTest, EveryBatchSizeStoresTheSameJournal)
{
    const auto versionsOf = [](store::ModelContext &context) {
        std::map<std::int64_t, std::int64_t> versions;
        for (const QString &entity : {PersistedReviewEventRecord::entityName.toString(),
                                      PersistedPracticeAttemptRecord::entityName.toString()})
            for (const auto &row : context.fetchValues({entity, {}, {}, {}}, {}))
                versions[std::int64_t(row.id.entity) * 1'000'000 + row.id.row] = row.version;
        return versions;
    };
    insertJournalOf250(context);
    const auto inserted = versionsOf(context);
    legacy::stageLearningJournal(context, journalScope, 5000);
    const auto expected = stagedEvents(context);
    ASSERT_EQ(expected.size(), 250u);
    for (const auto &[key, event] : expected) {
        EXPECT_FALSE(event.transportEnvelope.isEmpty()) << key.toStdString();
        EXPECT_EQ(event.transportEnvelope, event.outboxEnvelope) << key.toStdString();
    }
    const auto staged = versionsOf(context);
    ASSERT_EQ(staged.size(), inserted.size());
    for (const auto &[row, version] : staged)
        EXPECT_EQ(version, inserted.at(row) + 1) << row;

    for (const int batchSize : {1, 7, 100, 249}) {
        SCOPED_TRACE(batchSize);
        auto other = openJournalStore(schema);
        auto otherContext = other->mainContext();
        insertJournalOf250(otherContext);
        legacy::stageLearningJournal(otherContext, journalScope, batchSize);
        EXPECT_EQ(stagedEvents(otherContext), expected);
        EXPECT_FALSE(otherContext.hasChanges());
    }
}

// On a disposable copy (an upgrade that a crash starts over) the journal is one unit of work that the
// caller saves: nothing is saved on the way, and what is saved is what a run in batches stores, the
// outbox rows in the same order.
TEST_F(LegacyJournalStagingTest, OnADisposableCopyTheJournalIsOneUnitThatStoresWhatBatchesStore)
{
    const auto keysInStoreOrder = [](store::ModelContext &context) {
        std::vector<QString> keys;
        for (const auto &row : context.select(R"(SELECT "scopedEventKey" FROM "PersistedLearningOutboxEntry" ORDER BY "_pk")",
                                              {}, {store::PropertyType::text}))
            keys.push_back(row[0].getIf<QString>() ? *row[0].getIf<QString>() : QString());
        return keys;
    };
    insertJournalOf250(context);
    legacy::stageLearningJournal(context, journalScope, 7);
    EXPECT_FALSE(context.hasChanges());
    const auto expected = stagedEvents(context);
    const auto expectedOrder = keysInStoreOrder(context);
    ASSERT_EQ(expectedOrder.size(), 250u);

    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.durability = store::ContainerOptions::Durability::disposable;
    auto copy = store::ModelContainer::open(store::StoreLocation::inMemory(), schema, nullptr, options);
    auto copyContext = copy->mainContext();
    ASSERT_TRUE(copyContext.isOnDisposableStore());
    EXPECT_FALSE(context.isOnDisposableStore());
    insertJournalOf250(copyContext);
    legacy::stageLearningJournal(copyContext, journalScope, 7);
    EXPECT_TRUE(copyContext.hasChanges());
    copyContext.save();
    EXPECT_EQ(stagedEvents(copyContext), expected);
    EXPECT_EQ(keysInStoreOrder(copyContext), expectedOrder);
}

// Through a fill beside a disposable copy the journal stores what a run in place stores: every outbox
// row with its row number and values, the outbox's sequence, every journal row's envelope and version;
// around a record whose payload does not read, another scope's record of the same event, records whose
// stored envelopes are reused, and outbox rows removed before (the sequence goes on after them).
TEST_F(LegacyJournalStagingTest, AJournalStagedThroughAFillStoresWhatARunInPlaceStores)
{
    const auto prepare = [&](store::ModelContext &target) {
        insertJournalOf250(target);
        insertLegacyReview(target, otherJournalScope, journalId(2), journalAt(1'600'000'000'500));
        target.save();
        legacy::stageLearningJournal(target, journalScope, 1000);
        for (const auto &row : outboxRowsOf(target))
            target.remove(row.record());
        leaveJournalAsAnEarlierVersionCould(target, journalId(30));
        target.save();
    };
    using T = store::PropertyType;
    const auto dump = [](store::ModelContext &target) {
        std::vector<std::vector<store::Value>> rows;
        for (auto &row : target.select(R"(SELECT "_pk", "_version", "scopedEventKey", "scopeId", "eventId", "clientMutationId",
                                                 "envelopeData", "enqueuedAt", "terminalCode"
                                          FROM "PersistedLearningOutboxEntry" ORDER BY "_pk")",
                                       {}, {T::int64, T::int64, T::text, T::text, T::uuid, T::uuid, T::bytes, T::int64, T::text}))
            rows.push_back(std::move(row));
        for (auto &row : target.select("SELECT seq FROM sqlite_sequence WHERE name = 'PersistedLearningOutboxEntry'", {}, {T::int64}))
            rows.push_back(std::move(row));
        for (const char *table : {"PersistedReviewEventRecord", "PersistedPracticeAttemptRecord"})
            for (auto &row : target.select(std::string(R"(SELECT "_pk", "_version", "scopeId", "id", "transportEnvelopeData" FROM ")")
                                               + table + R"(" ORDER BY "_pk")",
                                           {}, {T::int64, T::int64, T::text, T::uuid, T::bytes}))
                rows.push_back(std::move(row));
        return rows;
    };

    prepare(context);
    EXPECT_EQ(legacy::stageLearningJournal(context, journalScope, 7), 1);
    const auto expected = dump(context);
    ASSERT_EQ(outboxRows().size(), 249u);

    QTemporaryDir dir;
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.durability = store::ContainerOptions::Durability::disposable;
    auto copy = store::ModelContainer::open(store::StoreLocation::file(dir.filePath(QStringLiteral("copy.store"))), schema,
                                            nullptr, options);
    auto copyContext = copy->mainContext();
    prepare(copyContext);
    const auto fill = store::TableFillBeside::start(copyContext, PersistedLearningOutboxEntry::entityName.toString());
    ASSERT_TRUE(fill);
    EXPECT_EQ(legacy::stageLearningJournal(copyContext, journalScope, 7, fill.get()), 1);
    EXPECT_EQ(fill->rowCount(), 249);
    fill->finishRows(copyContext);
    copyContext.save();
    fill->copyInto(copyContext);
    EXPECT_EQ(dump(copyContext), expected);
}

// A run stopped between batches (here by a record that does not decode) leaves its saved batches; the
// run after it ends with exactly what one uninterrupted run makes: envelopes, clocks, sequence numbers,
// mutation ids, one outbox row per event.
TEST_F(LegacyJournalStagingTest, AResumedRunEndsAsAnUninterruptedOne)
{
    insertJournalOf250(context);
    auto uninterrupted = openJournalStore(schema);
    {
        auto other = uninterrupted->mainContext();
        insertJournalOf250(other);
        legacy::stageLearningJournal(other, journalScope, 100);
    }

    // The 202nd record in time order (time order is id order here) holds a stored envelope that breaks
    // the contract: two batches are saved before the failure.
    const QUuid broken = journalId(202);
    auto brokenRow = fetchFirst<PersistedReviewEventRecord>(
        context, where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::id, broken));
    ASSERT_TRUE(brokenRow);
    brokenRow.setTransportEnvelopeData("{\"envelopeVersion\": 2}");
    context.save();

    EXPECT_ANY_THROW(legacy::stageLearningJournal(context, journalScope, 100));
    context.rollback();
    auto observer = container->newContext();
    EXPECT_EQ(observer.count(PersistedLearningOutboxEntry::entityName.toString()), 200);

    brokenRow.setTransportEnvelopeData(std::nullopt);
    context.save();
    legacy::stageLearningJournal(context, journalScope, 100);

    auto expectedContext = uninterrupted->mainContext();
    const auto expected = stagedEvents(expectedContext);
    EXPECT_EQ(expected.size(), 250u);
    EXPECT_EQ(stagedEvents(context), expected);
}

// The next batch is read and built while one is written: a failure in the middle batch leaves only the
// batch before it saved, nothing of the batch built ahead, and the run after it ends as one
// uninterrupted run does.
TEST_F(LegacyJournalStagingTest, AFailureWhileTheNextBatchIsBuiltKeepsOnlyTheSavedBatches)
{
    insertJournalOf250(context);
    auto uninterrupted = openJournalStore(schema);
    {
        auto other = uninterrupted->mainContext();
        insertJournalOf250(other);
        legacy::stageLearningJournal(other, journalScope, 100);
    }

    // The 150th record in time order breaks the contract, while records 201 to 250 are being built.
    auto brokenRow = fetchFirst<PersistedReviewEventRecord>(
        context, where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::id, journalId(150)));
    ASSERT_TRUE(brokenRow);
    brokenRow.setTransportEnvelopeData("{\"envelopeVersion\": 2}");
    context.save();

    EXPECT_ANY_THROW(legacy::stageLearningJournal(context, journalScope, 100));
    context.rollback();
    auto observer = container->newContext();
    EXPECT_EQ(observer.count(PersistedLearningOutboxEntry::entityName.toString()), 100);
    EXPECT_FALSE(fetchFirst<PersistedReviewEventRecord>(
                     observer, where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::id, journalId(203)))
                     .transportEnvelopeData());

    brokenRow.setTransportEnvelopeData(std::nullopt);
    context.save();
    legacy::stageLearningJournal(context, journalScope, 100);
    auto expectedContext = uninterrupted->mainContext();
    EXPECT_EQ(stagedEvents(context), stagedEvents(expectedContext));
}

// Records that join a scope after it was staged sort between staged ones; their envelopes must not
// repeat a sequence number or clock that the legacy device already sent.
TEST_F(LegacyJournalStagingTest, RecordsJoiningAStagedScopeNumberAboveWhatWasStaged)
{
    insertLegacyReview(context, journalScope, journalId(1), journalAt(10'000));
    insertLegacyReview(context, journalScope, journalId(2), journalAt(30'000));
    context.save();
    legacy::stageLearningJournal(context, journalScope, 100);
    ASSERT_EQ(envelopeOf(journalId(2)).deviceSeq, 2);

    insertLegacyReview(context, journalScope, journalId(3), journalAt(20'000)); // between the two
    insertLegacyReview(context, journalScope, journalId(4), journalAt(5'000));  // before both
    insertLegacyReview(context, journalScope, journalId(5), journalAt(40'000)); // after both
    context.save();
    legacy::stageLearningJournal(context, journalScope, 1);

    EXPECT_EQ(envelopeOf(journalId(1)).deviceSeq, 1); // staged ones stay as they were
    EXPECT_EQ(envelopeOf(journalId(2)).deviceSeq, 2);
    const auto between = envelopeOf(journalId(3));
    const auto before = envelopeOf(journalId(4));
    const auto after = envelopeOf(journalId(5));
    EXPECT_EQ(before.deviceSeq, 3); // sorted first, numbered above the staged ones
    EXPECT_EQ(between.deviceSeq, 4);
    EXPECT_EQ(after.deviceSeq, 5);
    EXPECT_EQ(before.eventClock, (LearningEventClock{30'000, 1}));
    EXPECT_EQ(between.eventClock, (LearningEventClock{30'000, 2}));
    EXPECT_EQ(after.eventClock, (LearningEventClock{40'000, 0})); // its own time is already above
    EXPECT_EQ(outboxRows().size(), 5u);

    // A further record still numbers above everything the legacy device sent.
    insertLegacyReview(context, journalScope, journalId(6), journalAt(1'000));
    context.save();
    legacy::stageLearningJournal(context, journalScope, 100);
    EXPECT_EQ(envelopeOf(journalId(6)).deviceSeq, 6);
    EXPECT_EQ(envelopeOf(journalId(6)).eventClock, (LearningEventClock{40'000, 1}));
}

TEST_F(LegacyJournalStagingTest, HalfStagedRecordsAreCompletedWithoutASecondRow)
{
    // An envelope stored without its outbox row is reused; an outbox row without a stored envelope stays.
    auto withEnvelope = insertLegacyReview(context, journalScope, journalId(1), journalAt(1'000));
    auto withRow = insertLegacyReview(context, journalScope, journalId(2), journalAt(2'000));
    context.save();
    legacy::stageLearningJournal(context, journalScope, 100);
    const QByteArray storedEnvelope = *withEnvelope.transportEnvelopeData();
    for (auto &row : outboxRows())
        if (row.eventId() == journalId(1))
            context.remove(row.record());
    auto keptRow = outboxRows().front();
    keptRow.setEnvelopeData("kept");
    withRow.setTransportEnvelopeData(std::nullopt);
    context.save();

    legacy::stageLearningJournal(context, journalScope, 100);
    EXPECT_EQ(*withEnvelope.transportEnvelopeData(), storedEnvelope);
    EXPECT_EQ(envelopeOf(journalId(2)).deviceSeq, 2);
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto &row : rows) {
        if (row.eventId() == journalId(1))
            EXPECT_EQ(row.envelopeData(), storedEnvelope);
        else
            EXPECT_EQ(row.envelopeData(), QByteArray("kept"));
    }
}

// A record an earlier version wrote with a payload that does not read must not stop every open: it
// stays as it is, out of the outbox, and the others are staged with the places they would have had.
TEST_F(LegacyJournalStagingTest, ARecordWhosePayloadDoesNotReadIsLeftAsItIsAndTriedAgain)
{
    auto missingKey = insertLegacyReview(context, journalScope, journalId(1), journalAt(1'000));
    auto notJSON = insertLegacyPractice(context, journalScope, journalId(2), journalAt(2'000));
    insertLegacyReview(context, journalScope, journalId(3), journalAt(3'000));
    const QByteArray good = missingKey.payloadData();
    missingKey.setPayloadData("{\"id\": 3}");
    notJSON.setPayloadData("not json");
    context.save();
    const auto missingKeyBefore = missingKey.values();
    const auto notJSONBefore = notJSON.values();

    legacy::stageLearningJournal(context, journalScope, 100);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(missingKey.values(), missingKeyBefore);
    EXPECT_EQ(notJSON.values(), notJSONBefore);
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().eventId(), journalId(3));
    EXPECT_EQ(envelopeOf(journalId(3)).deviceSeq, 3);

    // Tried again at every run; once it reads it is staged, numbered above what the scope already sent.
    legacy::stageLearningJournal(context, journalScope, 100);
    EXPECT_EQ(outboxRows().size(), 1u);
    missingKey.setPayloadData(good);
    context.save();
    legacy::stageLearningJournal(context, journalScope, 100);
    EXPECT_EQ(outboxRows().size(), 2u);
    EXPECT_EQ(envelopeOf(journalId(1)).deviceSeq, 4);
    EXPECT_EQ(notJSON.values(), notJSONBefore);
}

// Every outbox row is written from its own event, column by column as stored, to the microsecond the
// journal holds: over batches of several rows, around records that write no row (one already staged,
// one whose payload does not read, one of another scope with the same event id among the scope's rows)
// and beside one whose stored envelope is reused with its own mutation id; in place and on a disposable
// copy alike.
TEST_F(LegacyJournalStagingTest, EveryOutboxRowHoldsItsOwnEventsValues)
{
    struct Event {
        int id;
        bool practice;
        std::int64_t micros; // since 1970
    };
    // In staging order but for id 6, inserted out of order; 2 and 3 share a microsecond (id order).
    const std::vector<Event> events{{1, false, 1'600'000'000'000'001}, {2, true, 1'600'000'000'000'002},
                                    {3, false, 1'600'000'000'000'002}, {4, false, 1'600'000'000'999'999},
                                    {5, true, 1'600'000'001'000'000}, {7, false, 1'600'000'002'000'007},
                                    {8, true, 1'600'000'002'500'000}, {6, false, 1'600'000'001'000'500}};
    const int alreadyStaged = 4;
    const int unreadable = 5;
    const int reusedEnvelope = 7;
    const QUuid reusedMutation(QStringLiteral("5e5e5e5e-0000-4000-8000-000000000007"));

    const auto fill = [&](store::ModelContext &target) {
        for (const Event &event : events) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(event.micros / 1000, Qt::UTC);
            store::Record row = event.practice ? insertLegacyPractice(target, journalScope, journalId(event.id), at).record()
                                               : insertLegacyReview(target, journalScope, journalId(event.id), at).record();
            row.set(u"occurredAt", store::Value(store::Instant(std::chrono::microseconds(event.micros))));
            if (event.id == 3)
                insertLegacyReview(target, otherJournalScope, journalId(3), at); // another scope, the same event id
        }
        target.save();
        // One event staged whole before, one with its envelope stored but no outbox row yet, one whose
        // payload does not read.
        legacy::stageLearningJournal(target, journalScope, 100);
        for (const auto &row : outboxRowsOf(target))
            if (row.eventId() != journalId(alreadyStaged))
                target.remove(row.record());
        for (auto row : fetchAll<PersistedReviewEventRecord>(target)) {
            if (row.scopeId() != journalScope)
                continue;
            if (row.id() == journalId(reusedEnvelope)) {
                auto envelope = SyncJSON::decoder().decode<LearningEventEnvelope>(row.transportEnvelopeData()->toStdString());
                envelope.clientMutationID = reusedMutation;
                row.setTransportEnvelopeData(QByteArray::fromStdString(SyncJSON::encoder().encode(envelope)));
            } else if (row.id() != journalId(alreadyStaged)) {
                row.setTransportEnvelopeData(std::nullopt);
            }
        }
        for (auto row : fetchAll<PersistedPracticeAttemptRecord>(target)) {
            row.setTransportEnvelopeData(std::nullopt);
            if (row.id() == journalId(unreadable))
                row.setPayloadData("not json");
        }
        target.save();
    };
    using T = store::PropertyType;
    const auto rowsOf = [](store::ModelContext &target) {
        return target.select(R"(SELECT "_version", "scopedEventKey", "scopeId", "eventId", "clientMutationId",
                                       "envelopeData", "enqueuedAt", "terminalCode"
                                FROM "PersistedLearningOutboxEntry" ORDER BY "_pk")",
                             {}, {T::int64, T::text, T::text, T::uuid, T::uuid, T::bytes, T::int64, T::text});
    };
    const auto storedEnvelope = [](store::ModelContext &target, int id) {
        for (const auto &row : fetchAll<PersistedReviewEventRecord>(target))
            if (row.id() == journalId(id) && row.scopeId() == journalScope)
                return row.transportEnvelopeData().value_or(QByteArray());
        for (const auto &row : fetchAll<PersistedPracticeAttemptRecord>(target))
            if (row.id() == journalId(id))
                return row.transportEnvelopeData().value_or(QByteArray());
        return QByteArray();
    };

    store::ContainerOptions disposable;
    disposable.indexes = currentIndexDeclarations();
    disposable.durability = store::ContainerOptions::Durability::disposable;
    for (const bool onCopy : {false, true}) {
        for (const int batchSize : {1, 3, 100}) {
            SCOPED_TRACE(::testing::Message() << (onCopy ? "disposable copy, batch " : "in place, batch ") << batchSize);
            auto store = onCopy ? store::ModelContainer::open(store::StoreLocation::inMemory(), schema, nullptr, disposable)
                                : openJournalStore(schema);
            auto target = store->mainContext();
            fill(target);
            const auto staged = rowsOf(target);
            ASSERT_EQ(staged.size(), 1u);
            EXPECT_EQ(legacy::stageLearningJournal(target, journalScope, batchSize), 1);
            if (target.hasChanges())
                target.save();

            // The staged row first, then the others in time order, the unreadable one left out; the
            // other scope's record is left as it was.
            for (const auto &row : fetchAll<PersistedReviewEventRecord>(target))
                EXPECT_TRUE(row.scopeId() != otherJournalScope || !row.transportEnvelopeData()) << "another scope's record was staged";
            const auto rows = rowsOf(target);
            ASSERT_EQ(rows.size(), 7u);
            EXPECT_EQ(rows.front(), staged.front());
            const std::vector<std::pair<int, std::int64_t>> expected{{1, 1'600'000'000'000'001}, {2, 1'600'000'000'000'002},
                                                                     {3, 1'600'000'000'000'002}, {6, 1'600'000'001'000'500},
                                                                     {7, 1'600'000'002'000'007}, {8, 1'600'000'002'500'000}};
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const auto &[id, micros] = expected[i];
                SCOPED_TRACE(id);
                const auto &row = rows[i + 1];
                const QByteArray envelope = storedEnvelope(target, id);
                ASSERT_FALSE(envelope.isEmpty());
                const QUuid mutation = id == reusedEnvelope
                    ? reusedMutation
                    : deterministicUUID(QStringLiteral("legacy-mutation|") + journalScope + QLatin1Char('|')
                                        + uuidUpperText(journalId(id)));
                EXPECT_EQ(row[0], store::Value(std::int64_t(1)));
                EXPECT_EQ(row[1], store::Value(ScopedKeys::scopedEventKey(journalScope, journalId(id))));
                EXPECT_EQ(row[2], store::Value(journalScope));
                EXPECT_EQ(row[3], store::Value(journalId(id)));
                EXPECT_EQ(row[4], store::Value(mutation));
                EXPECT_EQ(row[5], store::Value(envelope));
                EXPECT_EQ(row[6], store::Value(micros));
                EXPECT_TRUE(row[7].isNull());
            }
        }
    }
}

// A batch's envelopes are written a run of neighbouring rows at a time, a run of a few rows row by row:
// both leave every journal row alike, column by column and version by version. The runs' row ranges
// hold rows that are not written: another scope's, one staged before, one whose payload does not
// read; and one written whose stored envelope is reused.
TEST_F(LegacyJournalStagingTest, RunsOfRowsAndSingleRowsStoreTheSameJournal)
{
    const auto fill = [&](store::ModelContext &target) {
        for (int n = 1; n <= 40; ++n) {
            const int i = (n * 17) % 40 + 1; // shuffled: time order is not row order
            const QDateTime at = journalAt(1'700'000'000'000 + i * 1000);
            if (i % 3 == 0)
                insertLegacyPractice(target, journalScope, journalId(i), at);
            else
                insertLegacyReview(target, journalScope, journalId(i), at);
            if (n % 5 == 0)
                insertLegacyReview(target, otherJournalScope, journalId(100 + i), at);
        }
        target.save();
        // Staged before: id 10 whole, id 11 its envelope without an outbox row (reused as stored).
        legacy::stageLearningJournal(target, journalScope, 100);
        for (const auto &row : outboxRowsOf(target))
            if (row.eventId() != journalId(10))
                target.remove(row.record());
        leaveJournalAsAnEarlierVersionCould(target, journalId(20));
        target.save();
    };
    using T = store::PropertyType;
    const auto journalOf = [](store::ModelContext &target) {
        std::vector<std::vector<store::Value>> rows;
        for (const char *table : {"PersistedReviewEventRecord", "PersistedPracticeAttemptRecord"})
            for (auto &row : target.select(std::string(R"(SELECT "_pk", "_version", "scopeId", "id", "payloadData", "transportEnvelopeData" FROM ")")
                                               + table + R"(" ORDER BY "_pk")",
                                           {}, {T::int64, T::int64, T::text, T::uuid, T::bytes, T::bytes}))
                rows.push_back(std::move(row));
        return rows;
    };

    store::ContainerOptions disposable;
    disposable.indexes = currentIndexDeclarations();
    disposable.durability = store::ContainerOptions::Durability::disposable;
    for (const bool onCopy : {false, true}) {
        SCOPED_TRACE(onCopy ? "disposable copy" : "in place");
        std::vector<std::vector<std::vector<store::Value>>> ends;
        for (const int batchSize : {1, 2, 1000}) {
            auto store = onCopy ? store::ModelContainer::open(store::StoreLocation::inMemory(), schema, nullptr, disposable)
                                : openJournalStore(schema);
            auto target = store->mainContext();
            fill(target);
            EXPECT_EQ(legacy::stageLearningJournal(target, journalScope, batchSize), 1);
            if (target.hasChanges())
                target.save();
            ends.push_back(journalOf(target));
        }
        ASSERT_EQ(ends.front().size(), 48u);
        EXPECT_EQ(ends[1], ends[0]);
        EXPECT_EQ(ends[2], ends[0]);
        for (const auto &row : ends.front()) {
            const bool written = row[2] == store::Value(journalScope) && row[3] != store::Value(journalId(20));
            EXPECT_EQ(!row[5].isNull(), written) << row[0].getIf<std::int64_t>();
        }
    }
}

// A record the context holds of a row whose envelope is written shows the row as stored afterwards,
// and changes through it are checked against that version, not the one it was read at.
TEST_F(LegacyJournalStagingTest, AHeldRecordOfAWrittenRowDoesNotGoStale)
{
    insertJournalOf250(context);
    auto held = fetchFirst<PersistedReviewEventRecord>(
        context, where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::id, journalId(2)));
    ASSERT_TRUE(held);
    ASSERT_FALSE(held.transportEnvelopeData());

    legacy::stageLearningJournal(context, journalScope, 1000);
    const auto stored = context.fetchValues(
        {PersistedReviewEventRecord::entityName.toString(),
         where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::id, journalId(2)), {}, {}},
        {QStringLiteral("transportEnvelopeData")});
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(held.transportEnvelopeData());
    EXPECT_EQ(store::Value(*held.transportEnvelopeData()), stored.front().values.front());
    EXPECT_EQ(envelopeOf(journalId(2)).eventID, journalId(2));

    held.setTransportEnvelopeData(QByteArray("changed"));
    context.save();
    auto observer = container->newContext();
    const auto after = observer.fetchValues({PersistedReviewEventRecord::entityName.toString(),
                                             where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::id, journalId(2)),
                                             {}, {}},
                                            {QStringLiteral("transportEnvelopeData")});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().values.front(), store::Value(QByteArray("changed")));
    EXPECT_EQ(after.front().version, stored.front().version + 1);
}

TEST_F(LegacyJournalStagingTest, UnreadableInputIsRefused)
{
    auto review = insertLegacyReview(context, journalScope, journalId(1), journalAt(1'000));
    context.save();

    // A stored envelope that breaks the contract is refused where it is reused.
    review.setPayloadData(reviewPayload(journalId(1), journalId(9), journalAt(1'000)));
    review.setTransportEnvelopeData("{\"envelopeVersion\": 2}");
    context.save();
    EXPECT_ANY_THROW(legacy::stageLearningJournal(context, journalScope, 100));
}

} // namespace

} // namespace tavrel::legacy_journal_tests
