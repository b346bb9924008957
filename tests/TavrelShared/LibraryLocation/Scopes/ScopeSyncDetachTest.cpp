/*
 * Checks what detaching a scope from its server does to the sync rows: the position and server
 * bookkeeping are cleared, while work that must be sent again is put back in the outboxes. The
 * tests seed rows under one detached scope, run detachSyncState on providerContext, and read the
 * outcome through context. Content is staged again from the stored deck installations, learning
 * entries from the envelopes kept with policy events. The provider does not save by itself, so
 * detach() saves on both sides of the call, and the rollback test calls the provider directly
 * instead.
 */
#include "ScopeMoveFixtures.h"

#include "Foundation/SyncKind.h"

namespace tavrel::scope_detach_tests {

using namespace tavrel::persistence;

const QString detached = QStringLiteral("account:ab");

// A scheduler-policy envelope as the learning outbox writes it; spacing kept, so that a re-encoding
// would show.
QByteArray policyEnvelopeBytes(const char *eventId)
{
    // The event id is spliced between two raw literals. The clientMutationId is fixed, so
    // envelopes built for different events share it. The occurredAt text and physicalMillis name
    // the same instant, 1714557600250 ms, which the outbox test uses as the record's time.
    return QByteArray(R"({"envelopeVersion": 1, "clientMutationId": "6f1c2b7a-1111-4c4c-8d8d-000000000001", "eventId": ")")
        + eventId
        + R"(", "kind": "schedulerPolicyEvent", "compatibility": "required", "schemaVersion": 1,
           "subject": {"type": "deck", "id": "6F1C2B7A-3333-4C4C-8D8D-000000000003"},
           "occurredAt": "2024-05-01T10:00:00.250Z", "deviceInstallationId": "6F1C2B7A-4444-4C4C-8D8D-000000000004",
           "deviceSeq": 7, "eventClock": {"physicalMillis": 1714557600250, "logicalCounter": 3},
           "activityLocalDate": "2024-05-01", "timezoneName": "Europe/Berlin",
           "payload": {"algorithmID": "fsrs", "algorithmVersion": 6, "parameters": [], "desiredRetention": 0.9}})";
}

class ScopeSyncDetachTest : public scope_fixtures::ScopeStoreTest {
protected:
    // A pending outbox row with an outdated payload. If detaching stages the entity again, the
    // payload changes from {"old":true} to the stored one, which makes the restaging visible.
    PersistedContentOutboxEntry contentRow(const QString &scope, const QString &kind, int entity)
    {
        auto row = PersistedContentOutboxEntry::create(schema);
        row.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope, kind, uuid(entity)));
        row.setScopeId(scope);
        row.setClientMutationId(QUuid::createUuid());
        row.setKind(kind);
        row.setEntityId(uuid(entity));
        row.setOp(QStringLiteral("upsert"));
        row.setPosition(QString());
        row.setUpdatedAt(now);
        row.setPayloadData(QByteArray("{\"old\":true}"));
        row.setDeferredForMedia(false);
        row.setDirtyGeneration(1);
        return insert(row);
    }

    // The record's own id, uuid(id), is unrelated to the eventId inside the envelope. That lets a
    // test store two records of one event and see which of the two ids the outbox entry takes.
    PersistedSchedulerPolicyEventRecord policyEvent(int id, const QDateTime &occurredAt, std::optional<QByteArray> envelope)
    {
        auto row = initSchedulerPolicyEventRecord(schema, detached, uuid(id), uuid(900), occurredAt, "{}");
        row.setTransportEnvelopeData(envelope);
        return insert(row);
    }

    // The first save makes the seeded rows visible to the provider's context; the second commits
    // the detachment so that context can read it back.
    void detach()
    {
        context.save();
        LocalDataScopeProvider::detachSyncState(providerContext, detached);
        providerContext.save();
    }

    std::vector<PersistedLearningOutboxEntry> learningOutbox()
    {
        return fetchAll<PersistedLearningOutboxEntry>(
            context, where<PersistedLearningOutboxEntry>(PersistedLearningOutboxEntry::Property::scopeId, detached));
    }
};

TEST_F(ScopeSyncDetachTest, ServerBookkeepingGoesAndThePositionIsReset)
{
    // The fields get values that differ from their reset state, so that a field left alone would
    // show. Cursor, snapshot, sync time and both flags must be cleared, whereas the restore epoch
    // 4 and the dirty generation 6 must survive.
    auto state = syncState(detached, now);
    state.setCursor(QStringLiteral("c"));
    state.setSnapshotId(QStringLiteral("s"));
    state.setBootstrapComplete(true);
    state.setNeedsUpgrade(true);
    state.setLastRestoreEpoch(4);
    state.setDirtyGeneration(6);
    insert(initKnownRevision(schema, detached, QStringLiteral("deck"), uuid(1), 3, true));
    insert(initSyncConflict(schema, detached, QStringLiteral("deck"), uuid(1), 3, QStringLiteral("m"), now));
    insert(initSyncIssue(schema, detached, QUuid::createUuid(), QStringLiteral("deck"), uuid(1), QStringLiteral("c"),
                         QStringLiteral("m"), now));
    // Unlike the bookkeeping rows, this one is kept: it loses its remote asset id, which belongs
    // to the server being left, but retains the checksum of the local attachment.
    auto media = PersistedMediaSyncMetadata::create(schema);
    media.setScopedAttachmentKey(ScopedKeys::scopedAttachmentKey(detached, uuid(2)));
    media.setScopeId(detached);
    media.setLocalAttachmentId(uuid(2));
    media.setRemoteAssetId(uuid(3));
    media.setChecksum(QStringLiteral("sum"));
    insert(media);
    // Another scope whose id begins with the detached one is not touched.
    insert(initKnownRevision(schema, QStringLiteral("account:abc"), QStringLiteral("deck"), uuid(1), 3, true));
    detach();

    const auto reset = scopeRow<PersistedSyncState>(context, detached);
    EXPECT_EQ(reset.cursor(), std::nullopt);
    EXPECT_EQ(reset.snapshotId(), std::nullopt);
    EXPECT_EQ(reset.lastSyncedAt(), std::nullopt);
    EXPECT_FALSE(reset.bootstrapComplete());
    EXPECT_FALSE(reset.needsUpgrade());
    EXPECT_EQ(reset.lastRestoreEpoch(), 4);
    EXPECT_EQ(reset.dirtyGeneration(), 6);
    for (const auto entity : {u"PersistedKnownRevision", u"PersistedSyncConflict", u"PersistedSyncIssue"})
        EXPECT_EQ(countIn(entity, detached), 0);
    EXPECT_EQ(countIn(u"PersistedKnownRevision", QStringLiteral("account:abc")), 1);
    const auto kept = fetchFirst<PersistedMediaSyncMetadata>(
        context, where<PersistedMediaSyncMetadata>(PersistedMediaSyncMetadata::Property::scopeId, detached));
    EXPECT_EQ(kept.remoteAssetId(), std::nullopt);
    EXPECT_EQ(kept.checksum(), "sum");
}

TEST_F(ScopeSyncDetachTest, DeckInstallationsAreStagedAgainInTheirPendingRowAndOtherContentGoes)
{
    // Two rows are pending and two installations are stored. The deck row must go, the row for
    // uuid(2) must take over the installation's payload, and uuid(3) has a payload that cannot be
    // staged, so one outbox row remains.
    const auto deckRow = contentRow(detached, QStringLiteral("deck"), 1);
    const auto installationRow = contentRow(detached, QStringLiteral("deckInstallation"), 2);
    insert(initDeckInstallation(schema, detached, uuid(2), R"({"pack":"p"})"));
    insert(initDeckInstallation(schema, detached, uuid(3), "not json"));
    // Taken before detaching, since equal keys alone could not tell an updated row from one that
    // was deleted and inserted anew.
    const auto recordIdBefore = installationRow.recordId();
    detach();

    EXPECT_EQ(countIn(u"PersistedContentOutboxEntry", detached), 1);
    const auto staged = fetchAll<PersistedContentOutboxEntry>(context);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged.front().recordId(), recordIdBefore); // updated in place, no second row
    EXPECT_EQ(staged.front().kind(), "deckInstallation");
    EXPECT_EQ(staged.front().payloadData(), QByteArray(R"({"pack":"p"})"));
    EXPECT_EQ(staged.front().scopedEntityKey(), ScopedKeys::scopedEntityKey(detached, u"deckInstallation", uuid(2)));
    // The installation whose payload is not JSON stays, unstaged.
    EXPECT_EQ(countIn(u"PersistedDeckInstallation", detached), 2);
    (void)deckRow;
}

TEST_F(ScopeSyncDetachTest, PolicyEventsMissingFromTheLearningOutboxGetAnEntryWithTheirBytesAndTime)
{
    const QByteArray envelope = policyEnvelopeBytes("6F1C2B7A-2222-4C4C-8D8D-000000000002");
    const QDateTime occurred = QDateTime::fromMSecsSinceEpoch(1'714'557'600'250, Qt::UTC);
    policyEvent(1, occurred, envelope);
    // Two records of one event give one entry; an event already queued gets none.
    policyEvent(2, occurred, envelope);
    const QByteArray queued = policyEnvelopeBytes("6F1C2B7A-2222-4C4C-8D8D-0000000000AA");
    policyEvent(3, occurred, queued);
    // This event is already queued but was given a terminal code. Detaching reopens the entry by
    // clearing the code, and it keeps its own mutation id uuid(77) instead of taking the one
    // written in the envelope.
    auto parked = initLearningOutboxEntry(schema, detached, QUuid(QStringLiteral("6F1C2B7A-2222-4C4C-8D8D-0000000000AA")),
                                          uuid(77), queued, now);
    parked.setTerminalCode(QStringLiteral("rejected"));
    insert(parked);
    // A record without an envelope and one whose envelope does not parse are passed over without
    // an error. Of the five records, 1 and 2 share one new entry, 3 matches the parked one, and 4
    // and 5 give none, so two entries are expected.
    policyEvent(4, occurred, std::nullopt);
    policyEvent(5, occurred, QByteArray("{broken"));
    detach();

    const auto entries = learningOutbox();
    ASSERT_EQ(entries.size(), 2u);
    const auto &reopened = entries[0];
    EXPECT_EQ(reopened.terminalCode(), std::nullopt);
    EXPECT_EQ(reopened.clientMutationId(), uuid(77));
    EXPECT_EQ(reopened.envelopeData(), queued);
    const auto &added = entries[1];
    EXPECT_EQ(added.eventId(), QUuid(QStringLiteral("6F1C2B7A-2222-4C4C-8D8D-000000000002")));
    // The ids of a new entry come from inside the envelope, not from the record, whose id is
    // uuid(1) or uuid(2).
    EXPECT_EQ(added.clientMutationId(), QUuid(QStringLiteral("6f1c2b7a-1111-4c4c-8d8d-000000000001")));
    EXPECT_EQ(added.envelopeData(), envelope);
    // The entry is dated by the event's occurrence, not by the moment of detaching, while the key
    // below spells the event id in lower case although the envelope has it in upper case.
    EXPECT_EQ(added.enqueuedAt(), occurred);
    EXPECT_EQ(added.scopedEventKey(), detached + QStringLiteral("|6f1c2b7a-2222-4c4c-8d8d-000000000002"));
    EXPECT_EQ(added.terminalCode(), std::nullopt);
}

TEST_F(ScopeSyncDetachTest, ARollbackLeavesTheStoreAsItWas)
{
    syncState(detached, now);
    insert(initKnownRevision(schema, detached, QStringLiteral("deck"), uuid(1), 3, true));
    contentRow(detached, QStringLiteral("deck"), 1);
    // With this envelope a completed detachment would add a learning entry, so the empty outbox at
    // the end proves that insertions are undone as well as deletions and resets.
    policyEvent(1, now, policyEnvelopeBytes("6F1C2B7A-2222-4C4C-8D8D-000000000002"));
    context.save();

    LocalDataScopeProvider::detachSyncState(providerContext, detached);
    providerContext.rollback();
    EXPECT_EQ(scopeRow<PersistedSyncState>(context, detached).lastSyncedAt(), now);
    EXPECT_EQ(countIn(u"PersistedKnownRevision", detached), 1);
    EXPECT_EQ(countIn(u"PersistedContentOutboxEntry", detached), 1);
    EXPECT_TRUE(learningOutbox().empty());
}

} // namespace tavrel::scope_detach_tests
