/*
 * Stages content changes in a test store and checks the outbox rows that result. An entity has one
 * row, which a later change overwrites in place, and a staged change raises a counter kept per
 * scope and stamps its new value on the row. Changes are staged singly or within a batch that
 * reads ahead, then saved, and read back together with the scope's sync state, open conflicts and
 * issues. Some checks use plain SQL, which shows the order of insertion and which rows a batch
 * still holds in memory. After a refused payload or a failed fetch the caller rolls the context
 * back.
 */
#include "CardContent/JSONValueCoding.h"
#include "Foundation/DecodingError.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Study/DeckStudySettings.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;
using Code = store::ObjectStoreError::Code;
using Outbox = PersistedContentOutboxEntry;

namespace {

// The outbox asks for `now` through a callback, and the helpers read `entity` when called.
// Assigning a new ID to `entity` is therefore enough to turn upsert() and row() to a fresh deck.
class StoredContentOutboxTest : public PersistenceTest {
protected:
    FixedSelectedScope selected{scope};
    // Ends in 250 ms so that a time stored or encoded without its fraction would not compare
    // equal.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    StoredContentOutbox outbox{context, selected, [this] { return now; }};
    QUuid entity = QUuid::createUuid();

    // Leaves `op` at its default, which is stored as "upsert", and carries neither an earlier
    // payload nor a baseline, so nothing stands against staging it.
    StoredContentOutbox::Change upsert(JSONValue payload = JSONValue::object({{"title", JSONValue::string("E")}}))
    {
        return {
            .kind = SyncKind::deck, .entityId = entity, .position = QStringLiteral("2"), .payload = std::move(payload)};
    }

    // Looks the row up by scope, kind and entity. Rows that are staged but not yet saved are found
    // as well, and the result is a handle on the record, so tests can change a row between two
    // stagings by calling a setter on it. It tests false where there is no row.
    Outbox row(SyncKind kind = SyncKind::deck)
    {
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopedEntityKey,
                                                         ScopedKeys::scopedEntityKey(scope, rawValue(kind), entity)));
    }

    // Tests false while the scope has no sync state; the first staging creates it.
    PersistedSyncState syncState() { return scopeRow<PersistedSyncState>(context, scope); }
};

// A row that is still pending keeps the base its edit began from. It starts at 0 as no revision is
// known, and stays at 0 when staged again, although revision 5 has become known in between.
TEST_F(StoredContentOutboxTest, AFirstUpsertStartsAtBaseZeroAndAReStagedDeleteReusesTheRow)
{
    outbox.stage(upsert());
    context.save();
    const auto first = row();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.op(), "upsert");
    EXPECT_EQ(first.baseRevision(), 0);
    EXPECT_EQ(first.dirtyGeneration(), 1);
    EXPECT_EQ(first.payloadData(), QByteArray("{\"title\":\"E\"}"));
    EXPECT_EQ(first.position(), "2");
    EXPECT_EQ(first.updatedAt(), now);
    EXPECT_EQ(first.terminalCode(), std::nullopt);
    ASSERT_TRUE(syncState());
    EXPECT_EQ(syncState().dirtyGeneration(), 1);
    // Taken out now because `first` is a handle: once the row is staged again it would return the
    // new ID, and the comparison below would prove nothing.
    const QUuid firstMutation = first.clientMutationId();

    context.insert(initKnownRevision(schema, scope, QStringLiteral("deck"), entity, 5, true).record());
    outbox.stage({.kind = SyncKind::deck,
                  .entityId = entity,
                  .op = SyncOp::remove,
                  .position = QStringLiteral("2"),
                  .payload = JSONValue::object({})});
    context.save();
    EXPECT_EQ(fetchAll<Outbox>(context).size(), 1u);
    const auto second = row();
    // Equality here means the same record and not the same content; operation, payload and
    // mutation ID have all changed.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second.op(), "delete");
    // A delete stores no payload, even though an empty object was staged with it.
    EXPECT_EQ(second.payloadData(), std::nullopt);
    // A new ID for each staging keeps a late answer to the upsert from being taken as the answer
    // to the delete.
    EXPECT_NE(second.clientMutationId(), firstMutation);
    EXPECT_EQ(second.dirtyGeneration(), 2);
    EXPECT_EQ(second.baseRevision(), 0);
    EXPECT_EQ(fetchAll<PersistedSyncState>(context).size(), 1u);
}

// Unlike a pending row, a parked one starts over: its old base of 0 was refused, so staging moves
// it to the known revision 5 and clears the code, which makes it pending again.
TEST_F(StoredContentOutboxTest, AParkedRowWithoutConflictTakesTheKnownRevisionWhenStagedAgain)
{
    outbox.stage(upsert());
    row().setTerminalCode(QStringLiteral("rejected"));
    context.insert(initKnownRevision(schema, scope, QStringLiteral("deck"), entity, 5, true).record());
    outbox.stage(upsert());
    context.save();
    EXPECT_EQ(row().baseRevision(), 5);
    EXPECT_EQ(row().terminalCode(), std::nullopt);
}

// While a conflict is open, staging does not release the row for another push. It only renews the
// payload and the local side that the conflict shows.
TEST_F(StoredContentOutboxTest, AnOpenConflictKeepsTheRowParkedAndShowsTheNewLocalSide)
{
    // Opened a minute before `now`, so that the updated time checked below can only come from the
    // staging.
    auto conflict = initSyncConflict(schema, scope, QStringLiteral("deck"), entity, 3, QStringLiteral("m"),
                                     now.addSecs(-60));
    context.insert(conflict.record());
    outbox.stage(upsert());
    EXPECT_EQ(row().terminalCode(), "conflict");
    // Set by hand to a different conflict code, to see that the next staging keeps the code it
    // finds and does not write "conflict" again.
    row().setTerminalCode(QStringLiteral("conflict_v2"));
    outbox.stage(upsert(JSONValue::object({{"title", JSONValue::string("F")}})));
    context.save();
    EXPECT_EQ(row().terminalCode(), "conflict_v2");
    EXPECT_EQ(row().baseRevision(), 0);
    EXPECT_EQ(conflict.updatedAt(), now);
    ASSERT_TRUE(conflict.localMutationData());
    const auto local = nlohmann::json::parse(conflict.localMutationData()->toStdString());
    EXPECT_EQ(local["payload"]["title"], "F");
    EXPECT_EQ(local["updatedAt"], "2026-03-01T08:15:30.250Z");
    // The raw JSON above fixes the written form; decoding it must also give back the complete
    // change. The mutation ID is the one from the latest staging, so row and conflict speak of the
    // same change.
    const SyncLocalMutationSnapshot expected{QStringLiteral("upsert"), QStringLiteral("deck"), entity,
                                             JSONValue::object({{"title", JSONValue::string("F")}}), std::nullopt,
                                             QStringLiteral("2"), 0, row().clientMutationId(), now};
    EXPECT_EQ(decodeLocalMutationSnapshot(*conflict.localMutationData()), expected);
}

// A change staged from its bytes alone (no JSON value) stores them as they are, and an open conflict
// shows the payload they hold, as it shows a change staged with its value.
TEST_F(StoredContentOutboxTest, AChangeStagedFromItsBytesAloneShowsThemInAnOpenConflict)
{
    // "title" stands before "count", an order that an encoder which sorts its keys would not keep.
    // Equal bytes therefore show that they were not written anew.
    const QByteArray bytes = R"({"title":"G","count":2})";
    auto withoutValue = upsert();
    withoutValue.payload = std::nullopt;
    withoutValue.payloadData = bytes;
    outbox.stage(withoutValue);
    EXPECT_EQ(row().payloadData(), bytes);

    // Opened only after a first staging, so the same change is seen once without a conflict and
    // once with it.
    auto conflict = initSyncConflict(schema, scope, QStringLiteral("deck"), entity, 3, QStringLiteral("m"),
                                     now.addSecs(-60));
    context.insert(conflict.record());
    outbox.stage(withoutValue);
    context.save();
    EXPECT_EQ(row().payloadData(), bytes);
    ASSERT_TRUE(conflict.localMutationData());
    // The count comes back as an integer value: the payload was parsed from the bytes, as the
    // change itself held no JSON value.
    const SyncLocalMutationSnapshot expected{
        QStringLiteral("upsert"), QStringLiteral("deck"), entity,
        JSONValue::object({{"title", JSONValue::string("G")}, {"count", JSONValue::integer(2)}}), std::nullopt,
        QStringLiteral("2"), 0, row().clientMutationId(), now};
    EXPECT_EQ(decodeLocalMutationSnapshot(*conflict.localMutationData()), expected);
}

// Settings are one document per scope, so the entity ID of a settings change is ignored and
// replaced by a fixed one. Two changes with random IDs thus meet in one row. The deck took
// generation 1 and the settings 2 and 3, which is why their row ends at 3.
TEST_F(StoredContentOutboxTest, StagingClearsTheEntitysIssueAndSettingsShareOneRow)
{
    context.insert(initSyncIssue(schema, scope, QUuid::createUuid(), QStringLiteral("deck"), entity,
                                 QStringLiteral("rejected"), QStringLiteral("Sync rejected this change."), now)
                       .record());
    outbox.stage(upsert());
    // Checked before the save: the issue is already gone from the context once stage() returns.
    EXPECT_TRUE(fetchAll<PersistedSyncIssue>(context).empty());

    outbox.stage({.kind = SyncKind::settings, .entityId = QUuid::createUuid(), .payload = JSONValue::object({})});
    outbox.stage({.kind = SyncKind::settings, .entityId = QUuid::createUuid(), .payload = JSONValue::object({})});
    context.save();
    const auto settings = fetchAll<Outbox>(context, where<Outbox>(Outbox::Property::kind, QStringLiteral("settings")));
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings.front().entityId(), settingsEntityId());
    EXPECT_EQ(settings.front().scopedEntityKey(), scope + "|settings|00000000-0000-0000-0000-0000000000ff");
    EXPECT_EQ(settings.front().dirtyGeneration(), 3);
}

// A batch raises the scope's counter once per staged change but writes it once, when it ends; a batch of
// entities never announced still clears their issues and coalesces a second change of one of them.
TEST_F(StoredContentOutboxTest, ABatchNumbersItsChangesInOrderAndLeavesTheCounterAtTheLast)
{
    // Takes generation 1, so the two cards of the batch get 2 and 3 and their shared row ends at
    // 3.
    outbox.stage(upsert());
    const QUuid other = QUuid::createUuid();
    context.insert(initSyncIssue(schema, scope, QUuid::createUuid(), QStringLiteral("card"), other,
                                 QStringLiteral("rejected"), QStringLiteral("Sync rejected this change."), now)
                       .record());
    const auto card = [&](const QString &position) {
        return StoredContentOutbox::Change{
            .kind = SyncKind::card, .entityId = other, .position = position, .payload = JSONValue::object({})};
    };
    outbox.withPrefetchedUnannounced({{SyncKind::card, other}}, [&] {
        outbox.stage(card(QStringLiteral("1")));
        outbox.stage(card(QStringLiteral("2")));
    });
    context.save();
    const auto cards = fetchAll<Outbox>(context, where<Outbox>(Outbox::Property::kind, QStringLiteral("card")));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards.front().position(), "2");
    EXPECT_EQ(cards.front().dirtyGeneration(), 3);
    EXPECT_TRUE(fetchAll<PersistedSyncIssue>(context).empty());
    EXPECT_EQ(syncState().dirtyGeneration(), 3);
    EXPECT_FALSE(outbox.isPrefetching());

    // A batch that fails part-way leaves the counter at its last staged change, as unbatched staging
    // would, and the outbox usable.
    const QUuid third = QUuid::createUuid();
    // The first change takes generation 4. The second holds an infinite number, which JSON cannot
    // express, and is refused. No rollback follows here, so the first change stays staged and the
    // counter must agree with its row.
    EXPECT_THROW(outbox.withPrefetched({{SyncKind::deck, entity}, {SyncKind::deck, third}},
                                       [&] {
                                           outbox.stage(upsert());
                                           outbox.stage(upsert(JSONValue::object(
                                               {{"n", JSONValue::number(std::numeric_limits<double>::infinity())}})));
                                       }),
                 EncodingError);
    EXPECT_FALSE(outbox.isPrefetching());
    EXPECT_EQ(syncState().dirtyGeneration(), 4);
    EXPECT_EQ(row().dirtyGeneration(), 4);
    // This entity was read ahead by the failed batch but never staged. It can be staged normally
    // now and takes generation 5, so the failure left no gap in the numbers.
    outbox.stage({.kind = SyncKind::deck, .entityId = third, .payload = JSONValue::object({})});
    EXPECT_EQ(syncState().dirtyGeneration(), 5);
}

// A batch keeps the rows of entities with nothing stored in memory and inserts them when it ends, in
// the order they were first staged, a change staged again coalesced there; an entity with a stored
// row takes it as outside a batch; a lookup in the batch sees the kept rows, which are then stored.
TEST_F(StoredContentOutboxTest, ABatchInsertsTheRowsOfNewEntitiesWhenItEndsInTheOrderFirstStaged)
{
    // Gives the deck a stored row before the batch begins, as the counterpart to the two cards
    // that have none. It uses generation 1.
    outbox.stage(upsert());
    context.save();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid late = QUuid::createUuid();
    // The payload repeats the position, so a stored row shows for both which staging they came
    // from.
    const auto card = [&](const QUuid &id, const char *position) {
        return StoredContentOutbox::Change{.kind = SyncKind::card,
                                           .entityId = id,
                                           .parentId = entity,
                                           .position = QString::fromLatin1(position),
                                           .payload = JSONValue::object({{"p", JSONValue::string(position)}})};
    };
    // Reads the table itself, so rows that the batch holds in memory are missing from the result.
    // Sorting by primary key gives the order of insertion. Each text is position, generation, base
    // revision and payload.
    const auto storedCards = [&] {
        std::vector<std::string> rows;
        for (const auto &row : context.select("SELECT \"position\", \"dirtyGeneration\", \"baseRevision\", \"payloadData\" "
                                              "FROM \"PersistedContentOutboxEntry\" WHERE \"kind\" = 'card' ORDER BY \"_pk\"",
                                              {}, {store::PropertyType::text, store::PropertyType::int64,
                                                   store::PropertyType::int64, store::PropertyType::bytes}))
            rows.push_back(row[0].getIf<QString>()->toStdString() + " " + std::to_string(*row[1].getIf<std::int64_t>())
                           + " " + std::to_string(*row[2].getIf<std::int64_t>()) + " "
                           + row[3].getIf<QByteArray>()->toStdString());
        return rows;
    };
    // The keys name `first` before `second`, but the body stages `second` first, so the stored
    // order can only come from the staging.
    outbox.withPrefetchedBatch({{SyncKind::card, first}, {SyncKind::card, second}, {SyncKind::deck, entity}}, [&] {
        outbox.stage(card(second, "1"));
        outbox.stage(card(first, "2"));
        outbox.stage(card(second, "3"));
        outbox.stage(upsert(JSONValue::object({{"title", JSONValue::string("F")}})));
        EXPECT_EQ(storedCards(), std::vector<std::string>());
        // The cards used up 2, 3 and 4 in the batch, so this change of the deck gets 5.
        EXPECT_EQ(row().dirtyGeneration(), 5); // a stored row is written at once
    });
    context.save();
    // `second` keeps the place of its first staging but carries the values of its last: position
    // 3, generation 4. `first` was staged once in between and has generation 3.
    EXPECT_EQ(storedCards(), (std::vector<std::string>{R"(3 4 0 {"p":"3"})", R"(2 3 0 {"p":"2"})"}));
    EXPECT_EQ(syncState().dirtyGeneration(), 5);

    // The second key is never staged. Reading an entity ahead must not create a row for it, so the
    // count stays at three.
    outbox.withPrefetchedBatch({{SyncKind::card, late}, {SyncKind::card, QUuid::createUuid()}}, [&] {
        outbox.stage(card(late, "4"));
        EXPECT_EQ(outbox.baseRevision(SyncKind::card, late), 0);
        // Asking for the base revision made the batch write out what it held, so the third card is
        // in the table before the batch ends. The next change, generation 7 after 6, has to find
        // that written row and not add another.
        EXPECT_EQ(storedCards().size(), 3u);
        outbox.stage(card(late, "5"));
    });
    context.save();
    EXPECT_EQ(storedCards().back(), R"(5 7 0 {"p":"5"})");
    EXPECT_EQ(storedCards().size(), 3u);

    // A batch that fails is rolled back by its caller: none of its kept rows is stored.
    const QUuid kept = QUuid::createUuid();
    const QUuid refused = QUuid::createUuid();
    StoredContentOutbox::Change unwritable = card(refused, "7");
    unwritable.payload = JSONValue::object({{"n", JSONValue::number(std::numeric_limits<double>::infinity())}});
    // The first card is valid and waits in memory when the second throws. The batch must not
    // insert it on the way out, and the rollback then undoes whatever had already been written to
    // the context.
    EXPECT_THROW(outbox.withPrefetchedBatch({{SyncKind::card, kept}, {SyncKind::card, refused}},
                                            [&] {
                                                outbox.stage(card(kept, "6"));
                                                outbox.stage(unwritable);
                                            }),
                 EncodingError);
    context.rollback();
    EXPECT_FALSE(outbox.isPrefetching());
    EXPECT_EQ(storedCards().size(), 3u);
}

// The read-ahead leaves out reading pending rows and known revisions only where the scope holds
// none: an entity the server knows, with no pending row, is staged in a batch on its known revision,
// and one with a pending row coalesces into it.
TEST_F(StoredContentOutboxTest, ABatchStagesEntitiesOnWhatTheScopeHoldsOfThem)
{
    const QUuid pending = QUuid::createUuid();
    context.insert(initKnownRevision(schema, scope, QStringLiteral("deck"), entity, 5, true).record());
    context.save();
    // At this point the outbox is empty, so pending rows need not be read. The known revision
    // still must be, or the deck would start at base 0 and not at 5.
    outbox.withPrefetchedBatch({{SyncKind::deck, entity}}, [&] { outbox.stage(upsert()); });
    context.save();
    EXPECT_EQ(row().baseRevision(), 5);

    const StoredContentOutbox::Change card{.kind = SyncKind::card,
                                           .entityId = pending,
                                           .parentId = entity,
                                           .position = QStringLiteral("1"),
                                           .payload = JSONValue::object({})};
    outbox.stage(card);
    context.save();
    // The opposite case: no revision is known for this card, but it has a pending row. If the
    // batch passed over that row, the card would end up with two.
    outbox.withPrefetchedBatch({{SyncKind::card, pending}}, [&] { outbox.stage(card); });
    context.save();
    EXPECT_EQ(fetchAll<Outbox>(context, where<Outbox>(Outbox::Property::kind, QStringLiteral("card"))).size(), 1u);
}

// A batch keeps the rows of entities with nothing stored and writes the rest at once (an open
// conflict, a sync issue, an entity it did not read ahead): whichever way, the rows go in in the
// order their entities were first staged, as outside a batch, for both kinds of batch.
TEST_F(StoredContentOutboxTest, ABatchInsertsItsRowsInTheOrderTheyWereFirstStaged)
{
    // Of the six cards, number 1 has an open conflict, number 3 an issue, and number 5 is not read
    // ahead, so these are written at once, while 0, 2 and 4 can be kept. Writing card 1 while card
    // 0 still waits would swap them, so kept rows have to be inserted before a direct write.
    for (const bool unannounced : {false, true}) {
        SCOPED_TRACE(unannounced);
        std::vector<QUuid> ids;
        for (int i = 0; i < 6; ++i)
            ids.push_back(QUuid::createUuid());
        context.insert(initSyncConflict(schema, scope, QStringLiteral("card"), ids[1], 3, QStringLiteral("m"), now).record());
        context.insert(initSyncIssue(schema, scope, QUuid::createUuid(), QStringLiteral("card"), ids[3],
                                     QStringLiteral("rejected"), QStringLiteral("m"), now)
                           .record());
        context.save();
        std::vector<StoredContentOutbox::EntityKey> keys;
        for (std::size_t i = 0; i + 1 < ids.size(); ++i) // the last one is not read ahead
            keys.emplace_back(SyncKind::card, ids[i]);
        const auto body = [&] {
            for (const QUuid &id : ids)
                outbox.stage({.kind = SyncKind::card,
                              .entityId = id,
                              .parentId = entity,
                              .position = QStringLiteral("1"),
                              .payload = JSONValue::object({})});
        };
        if (unannounced)
            outbox.withPrefetchedUnannouncedBatch(keys, body);
        else
            outbox.withPrefetchedBatch(keys, body);
        context.save();
        std::vector<QUuid> stored;
        // In the second pass the table still holds the six cards of the first, so only the IDs of
        // this pass are compared.
        for (const auto &row : context.select("SELECT \"entityId\" FROM \"PersistedContentOutboxEntry\" WHERE \"kind\" = "
                                              "'card' ORDER BY \"_pk\"",
                                              {}, {store::PropertyType::uuid}))
            if (std::find(ids.begin(), ids.end(), *row[0].getIf<QUuid>()) != ids.end())
                stored.push_back(*row[0].getIf<QUuid>());
        EXPECT_EQ(stored, ids);
    }
}

// A batch of many thousands writes its kept rows as it goes: every entity still has one row, in the
// order first staged, and one staged again after its row was written coalesces into that row.
TEST_F(StoredContentOutboxTest, ALargeBatchWritesItsKeptRowsAsItGoesAndStillCoalesces)
{
    constexpr int entities = 5000; // past the rows a batch keeps
    std::vector<QUuid> ids;
    std::vector<StoredContentOutbox::EntityKey> keys;
    for (int i = 0; i < entities; ++i) {
        ids.push_back(QUuid::createUuid());
        keys.emplace_back(SyncKind::card, ids.back());
    }
    const auto card = [&](int i, int position) {
        return StoredContentOutbox::Change{.kind = SyncKind::card,
                                           .entityId = ids[std::size_t(i)],
                                           .parentId = entity,
                                           .position = QString::number(position),
                                           .payload = JSONValue::object({{"p", JSONValue::integer(position)}})};
    };
    // Entity i takes generation i + 1, so the loop uses 1 to 5000. The two changes after it get
    // 5001 and 5002: one for a row already written, one for a row still in memory.
    outbox.withPrefetchedBatch(keys, [&] {
        for (int i = 0; i < entities; ++i)
            outbox.stage(card(i, i));
        outbox.stage(card(0, -1)); // its row was written with the first thousands
        outbox.stage(card(entities - 1, -2)); // still kept
    });
    context.save();
    const auto rows = context.select("SELECT \"entityId\", \"position\", \"dirtyGeneration\" FROM "
                                     "\"PersistedContentOutboxEntry\" WHERE \"kind\" = 'card' ORDER BY \"_pk\"",
                                     {}, {store::PropertyType::uuid, store::PropertyType::text, store::PropertyType::int64});
    ASSERT_EQ(rows.size(), std::size_t(entities));
    // The first entity is still in the first place although it was staged again near the end, as
    // coalescing changes a row without moving it.
    for (int i : {0, 1, 4095, 4096, entities - 1})
        EXPECT_EQ(*rows[std::size_t(i)][0].getIf<QUuid>(), ids[std::size_t(i)]) << "row " << i;
    EXPECT_EQ(*rows.front()[1].getIf<QString>(), QStringLiteral("-1"));
    EXPECT_EQ(*rows.front()[2].getIf<std::int64_t>(), entities + 1);
    EXPECT_EQ(*rows.back()[1].getIf<QString>(), QStringLiteral("-2"));
    // The neighbour of the row that was staged again keeps its own position, so the late change
    // reached the right row.
    EXPECT_EQ(*rows[1][1].getIf<QString>(), QStringLiteral("1"));
    EXPECT_EQ(syncState().dirtyGeneration(), entities + 2);
}

// JSON text has no form for an infinite number, nor UTF-8 for half a surrogate pair, be it in a
// value or in a key. Each must be refused with an error; a replacement character or a null would
// send something the user did not write.
TEST_F(StoredContentOutboxTest, APayloadWithoutAJsonFormIsRefusedAndTheStoredBytesStay)
{
    outbox.stage(upsert());
    context.save();
    const JSONValue unwritable[] = {
        JSONValue::object({{"n", JSONValue::number(std::numeric_limits<double>::infinity())}}),
        JSONValue::object({{"t", JSONValue::string(QString(QChar(0xD800)))}}),
        JSONValue::object({{QString(QChar(0xDFFF)), JSONValue::null()}}),
    };
    for (const auto &payload : unwritable) {
        EXPECT_THROW(outbox.stage(upsert(payload)), EncodingError);
        // Drops what the refused staging may have left in the context, so each payload is tried
        // against the same saved row and a counter of 1.
        context.rollback();
        EXPECT_EQ(row().payloadData(), QByteArray("{\"title\":\"E\"}"));
        EXPECT_EQ(row().dirtyGeneration(), 1);
        EXPECT_EQ(syncState().dirtyGeneration(), 1);
    }
}

// If a failed fetch were taken for an absent row, staging would insert a second sync state without
// a cursor, and the scope would lose its place in the feed. The store's error therefore has to
// reach the caller.
TEST_F(StoredContentOutboxTest, AFailedFetchOfTheSyncStateIsAnErrorNotAFreshRow)
{
    outbox.stage(upsert());
    syncState().setCursor(QStringLiteral("cursor-1"));
    context.save();
    // Arms a single failure, so nothing may fetch the sync state between here and the staging;
    // otherwise the failure would be used up too early.
    container->failNextFetch(QStringLiteral("PersistedSyncState"));
    EXPECT_EQ(storeErrorOf([&] { outbox.stage(upsert()); }), Code::fetchFailed);
    context.rollback();
    const auto states = fetchAll<PersistedSyncState>(context);
    // One row with its old cursor and generation shows that neither a duplicate nor a raised
    // counter was left behind.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.front().cursor(), "cursor-1");
    EXPECT_EQ(states.front().dirtyGeneration(), 1);
}

// An edit is staged when its payload changed, or over a row parked by a refused push; an unchanged
// payload over a pending row, an open conflict or no row at all stages nothing.
TEST_F(StoredContentOutboxTest, AnEditIsStagedWhenItsPayloadChangedOrItsLastPushWasRefused)
{
    const JSONValue before = JSONValue::object({{"title", JSONValue::string("E")}});
    const JSONValue changed = JSONValue::object({{"title", JSONValue::string("F")}});
    enum class Stored { nothing, pending, parked, parkedInConflict };
    // `before` is the payload the edit started from, empty if there was none, and `staged` is what
    // stage() is expected to return. `stored` says what the outbox holds for the entity when the
    // edit arrives.
    struct Case {
        const char *name;
        Stored stored;
        std::optional<JSONValue> before;
        JSONValue payload;
        bool staged;
    };
    const Case cases[] = {
        {"changed", Stored::pending, before, changed, true},
        {"nothing stored before", Stored::nothing, std::nullopt, before, true},
        {"unchanged, pending", Stored::pending, before, before, false},
        {"unchanged, never staged", Stored::nothing, before, before, false},
        {"unchanged, refused", Stored::parked, before, before, true},
        {"unchanged, refused in an open conflict", Stored::parkedInConflict, before, before, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The entity is new in each case but the scope and its counter are shared, so only the
        // counter's change from `generation` can be checked, not its value.
        entity = QUuid::createUuid();
        if (c.stored != Stored::nothing) {
            // This preparing change carries no `before`, so there is nothing to compare its
            // payload with and it is staged in any case.
            outbox.stage(upsert(before));
            if (c.stored != Stored::pending)
                row().setTerminalCode(QStringLiteral("rejected"));
            if (c.stored == Stored::parkedInConflict)
                context.insert(initSyncConflict(schema, scope, QStringLiteral("deck"), entity, 3, QStringLiteral("m"),
                                                now.addSecs(-60))
                                   .record());
            context.save();
        }
        const std::int64_t generation = syncState() ? syncState().dirtyGeneration() : 0;
        StoredContentOutbox::Change edit = upsert(c.payload);
        edit.before = c.before;
        EXPECT_EQ(outbox.stage(edit), c.staged);
        context.save();
        // An edit that is left out must not raise the counter either, since that would announce a
        // change no row carries.
        EXPECT_EQ(syncState() ? syncState().dirtyGeneration() : 0, generation + (c.staged ? 1 : 0));
        if (c.staged) {
            ASSERT_TRUE(row());
            // Covers the refused row as well: staging it with the same payload clears its code and
            // makes it pending again.
            EXPECT_EQ(row().terminalCode(), std::nullopt);
        }
    }
}

// The baseline an edit carries is claimed where the server moved on through another device, and only
// for the entity it names, below the row's base and the known revision and below this installation's
// own lineage; a change without one claims nothing.
TEST_F(StoredContentOutboxTest, AnEditClaimsTheOlderRevisionOfTheBaselineItCarries)
{
    // `base` is the revision the row should end on. The known revision is 9 in all cases, so a 9
    // means that no claim was made and a lower number that the claim was taken.
    struct Case {
        const char *name;
        bool namesEntity;
        std::optional<std::int64_t> claimed;
        std::optional<std::int64_t> ownLineageFloor;
        std::int64_t base;
    };
    // With a floor of 4, a claim of 2 lies below this installation's own lineage and is kept. A
    // claim of 5 does not, so the later revisions count as its own work and the base becomes 9. A
    // claim of 9 is not older than what is known, so it changes nothing.
    const Case cases[] = {
        {"older revision", true, 2, std::nullopt, 2},
        {"older than the own lineage", true, 2, 4, 2},
        {"from the own lineage", true, 5, 4, 9},
        {"as new as the known revision", true, 9, std::nullopt, 9},
        {"another entity's revision", false, 2, std::nullopt, 9},
        {"no baseline", true, std::nullopt, std::nullopt, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        entity = QUuid::createUuid();
        outbox.stage(upsert());
        row().setBaseRevision(std::nullopt); // staged again, it takes the known revision as its base
        auto known = initKnownRevision(schema, scope, QStringLiteral("deck"), entity, 9, false);
        known.setOwnLineageFloor(c.ownLineageFloor);
        context.insert(known.record());
        context.save();
        StoredContentOutbox::Change edit = upsert(JSONValue::object({{"title", JSONValue::string("G")}}));
        if (c.claimed) {
            edit.editedFrom.emplace();
            // For a case that must not name the entity, a random ID makes the baseline speak of
            // another deck, and its revision 2 must then be ignored.
            edit.editedFrom->setRevision(*c.claimed, SyncKind::deck, c.namesEntity ? entity : QUuid::createUuid());
        }
        EXPECT_TRUE(outbox.stage(edit));
        context.save();
        EXPECT_EQ(row().baseRevision(), c.base);
        // What the edit claimed stays with its row: the next change, without a baseline, keeps it.
        EXPECT_TRUE(outbox.stage(upsert()));
        context.save();
        EXPECT_EQ(row().baseRevision(), c.base);
    }
}

// The settings document

TEST_F(StoredContentOutboxTest, TheSettingsDocumentIsBuiltFromTheScopesRowsWhateverPayloadWasStaged)
{
    // With no rows in the scope the document is not empty: the list of plans is present with no
    // entries, while the other members are left out entirely.
    EXPECT_EQ(outbox.settingsPayload(scope), JSONValue::fromJSONText(R"({"studyPlans": []})"));

    // Both IDs contain letters, so the upper-case keys of the stored rows can be told from the
    // lower-case keys the document must use.
    const QUuid deckA = QUuid(QStringLiteral("0A0B0C0D-0000-4000-8000-00000000000A"));
    const QUuid deckB = QUuid(QStringLiteral("0A0B0C0D-0000-4000-8000-00000000000B"));
    DeckStudySettings larger;
    larger.cardsPerSession = 40;
    // The stored form is a flat array in which deck IDs and their settings take turns. The
    // document turns it into an object keyed by deck ID, so this also checks the conversion.
    const nlohmann::json perDeck = nlohmann::json::array(
        {uuidUpperText(deckA).toStdString(), DeckStudySettings(), uuidUpperText(deckB).toStdString(), larger});
    context.insert(initDailyGoal(schema, scope, 25, 0).record());
    context.insert(initUserSettings(schema, scope, QByteArray(R"({"newCardsFirst":true})"),
                                    QByteArray::fromStdString(perDeck.dump()))
                       .record());
    context.insert(initDeckStudyPlan(schema, deckA, scope, QStringLiteral("deck"), QByteArray(R"({"id":"plan"})"))
                       .record());
    // A plan that cannot be parsed is left out and does not fail the document, so only the plan of
    // the first deck is expected below.
    context.insert(initDeckStudyPlan(schema, deckB, scope, QStringLiteral("deck"), QByteArray("not json")).record());
    // Belongs to another scope and must not show up in this one's document; the last check reads
    // it on its own.
    context.insert(initDailyGoal(schema, QStringLiteral("account:elsewhere"), 99, 0).record());

    // The daily-goal fragment a goal change stages leaves as the whole document.
    outbox.stage({.kind = SyncKind::settings,
                  .entityId = settingsEntityId(),
                  .payload = ContentSyncMapper::dailyGoalPayload(30)});
    context.save();
    const auto staged = fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::kind, QStringLiteral("settings")));
    ASSERT_TRUE(staged && staged.payloadData());
    const JSONValue sent = JSONValue::fromJSONText(staged.payloadData()->toStdString());
    EXPECT_EQ(sent, outbox.settingsPayload(scope));
    // 25 is the stored goal; the 30 from the staged fragment is gone. The payload of a settings
    // change serves only as a sign that something changed, so the goal's row has to be written
    // before the change is staged.
    EXPECT_EQ(*sent.member(QStringLiteral("dailyGoal")), JSONValue::integer(25));
    EXPECT_EQ(*sent.member(QStringLiteral("studySessionSettings")),
              JSONValue::fromJSONText(R"({"newCardsFirst":true})"));
    EXPECT_EQ(*sent.member(QStringLiteral("studyPlans")), JSONValue::fromJSONText(R"([{"id":"plan"}])"));
    const JSONValue *decks = sent.member(QStringLiteral("deckStudySettings"));
    ASSERT_TRUE(decks && decks->objectValue());
    EXPECT_EQ(decks->objectValue()->size(), 2u);
    ASSERT_TRUE(decks->member(uuidLowerText(deckB)));
    // Tells the two decks apart: 40 was set for this one only, so a mix-up of keys and values in
    // the flat array would show here.
    EXPECT_EQ(*decks->member(uuidLowerText(deckB))->member(QStringLiteral("cardsPerSession")), JSONValue::integer(40));
    EXPECT_TRUE(decks->member(uuidLowerText(deckA)));

    // The scope is a parameter, so the document of a scope that is not selected can be built too.
    // It holds that scope's goal and none of the plans or deck settings stored above.
    EXPECT_EQ(outbox.settingsPayload(QStringLiteral("account:elsewhere")),
              JSONValue::fromJSONText(R"({"dailyGoal": 99, "studyPlans": []})"));
}

} // namespace
