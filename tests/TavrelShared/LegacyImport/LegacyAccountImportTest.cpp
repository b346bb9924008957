/*
 * Runs the legacy account import against a store and reads the resulting rows back. The tests
 * build account structs by hand, keyed by account key, and pass them to the validator or the
 * importer. Imported rows land under the scope "account:" plus that key, which is how the tests
 * find them again. The sync state row of a scope also feeds the import, since its dirty generation
 * is copied onto new outbox rows. Later tests put rows in the store first, to pin down which side
 * wins when both hold the same key.
 */
#include "LegacyImport/LegacyAccountImport.h"
#include "LegacyImport/LegacyImportSteps.h"

#include "LegacyImportFixtures.h"
#include "Sync/Protocol/SyncJSON.h"

#include <gtest/gtest.h>

namespace tavrel::legacy {
namespace {

using namespace persistence;
using Account = LegacySyncStateDecoder::Account;
using Accounts = std::map<QString, Account>;

class LegacyAccountImportTest : public legacy_fixtures::LegacyImportTest {
protected:
    // Upper-case and without braces, while the stored keys are expected in lower case, so an
    // import that copied the text unchanged would fail the key checks.
    static QString text(int n) { return uuid(n).toString(QUuid::WithoutBraces).toUpper(); }

    // The mutation id is derived from the entity number plus 1000, so entity 1 carries uuid(1001)
    // and the two ids can't be mixed up unnoticed. Two calls with the same number give the same
    // ids.
    static LegacySyncStateDecoder::OutboxRecord outboxRecord(int entity, std::optional<JSONValue> content = std::nullopt)
    {
        return {text(entity + 1000), QStringLiteral("Deck"), text(entity), QStringLiteral("upsert"), QStringLiteral("4"),
                QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC), std::move(content), true};
    }

    template <class T>
    std::vector<T> rowsOf(const QString &scope)
    {
        return fetchAll<T>(context, where<T>(T::Property::scopeId, scope));
    }
};

TEST_F(LegacyAccountImportTest, ValidationRefusesTheWholeDocumentAtTheFirstBadValue)
{
    // Puts the changed account beside an untouched one. The map sorts "good" before "k", so a bad
    // value sits in the second account and is found only if validation goes past the first. The
    // key must differ from "good", or the map would drop the changed account.
    const auto accountsWith = [](const std::function<void(Account &)> &change, const QString &key = QStringLiteral("k")) {
        Account account;
        change(account);
        return Accounts{{QStringLiteral("good"), Account{}}, {key, account}};
    };
    const QString id = text(1);
    struct Case {
        const char *name;
        Accounts accounts;
        bool valid;
    };
    // Each refused case spoils a single value. The ids must be bare UUID text: braces, as in the
    // mutation case, or a trailing space, as in the conflict case, are refused, while letter case
    // is free. For revision keys, colons in front are skipped, so "::deck:<id>" passes, but a
    // doubled colon between kind and id does not.
    const std::vector<Case> cases = {
        {"empty account key", accountsWith([](Account &) {}, QString()), false},
        {"outbox entity", accountsWith([&](Account &a) { a.outbox = {{id, "deck", "x", "upsert", "", {}, {}, false}}; }), false},
        {"outbox mutation", accountsWith([&](Account &a) { a.outbox = {{"{" + id + "}", "deck", id, "upsert", "", {}, {}, false}}; }), false},
        {"outbox in either case", accountsWith([&](Account &a) { a.outbox = {{id.toLower(), "deck", id, "upsert", "", {}, {}, false}}; }), true},
        {"revision without colon", accountsWith([&](Account &a) { a.revisions = {{"deck" + id, 1}}; }), false},
        {"revision with two colons", accountsWith([&](Account &a) { a.revisions = {{"deck::" + id, 1}}; }), false},
        {"revision ending in its colon", accountsWith([&](Account &a) { a.revisions = {{"deck:", 1}}; }), false},
        {"revision without kind", accountsWith([&](Account &a) { a.revisions = {{":" + id, 1}}; }), false},
        {"revision after leading colons", accountsWith([&](Account &a) { a.revisions = {{"::deck:" + id, 1}}; }), true},
        {"conflict entity", accountsWith([&](Account &a) { a.conflicts = {{"deck", id + " ", 1, "", {}}}; }), false},
        {"media key", accountsWith([&](Account &a) { a.mediaAssetIDs = std::map<QString, QString>{{"x", id}}; }), false},
        {"media value", accountsWith([&](Account &a) { a.mediaAssetIDs = std::map<QString, QString>{{id, "x"}}; }), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.valid)
            EXPECT_NO_THROW(validateLegacyAccounts(c.accounts));
        else
            EXPECT_THROW(validateLegacyAccounts(c.accounts), MigrationError);
    }
    // Beyond being accepted, a key with leading colons must yield the kind without them.
    EXPECT_EQ(parseLegacyRevisionKey("::card:" + id)->kind, QStringLiteral("card"));
}

TEST_F(LegacyAccountImportTest, AnEmptyAccountGetsOnlyItsTakenOverSyncState)
{
    // The importer skips the account with the empty key rather than throwing, unlike the
    // validator. The second argument matches neither account and must not produce a state row of
    // its own, so one row is left.
    importLegacyAccount(Accounts{{QStringLiteral("K"), Account{}}, {QString(), Account{}}}, QStringLiteral("other"), context);
    const auto states = fetchAll<PersistedSyncState>(context);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].scopeId(), QStringLiteral("account:K"));
    EXPECT_EQ(states[0].cursor(), std::nullopt);
    EXPECT_FALSE(states[0].bootstrapComplete());
    EXPECT_EQ(states[0].lastSyncedAt(), std::nullopt);
    // Set even though the account had nothing to import.
    EXPECT_TRUE(states[0].jsonMigrationComplete());
    EXPECT_EQ(context.count(PersistedContentOutboxEntry::entityName.toString()), 0);

    importLegacyAccount(std::nullopt, std::nullopt, context); // no document: nothing
    EXPECT_EQ(fetchAll<PersistedSyncState>(context).size(), 1u);
}

TEST_F(LegacyAccountImportTest, ImportsEveryRecordIntoTheAccountsScope)
{
    // The key holds capitals, a space and the "|" that also separates the parts of scoped keys. It
    // must come through unchanged, so a scoped key can't be split reliably at its first "|".
    const QString scope = QStringLiteral("account:Mixed Case|key");
    // The state row exists before the import and its handle is read again afterwards, which shows
    // that the import updates this row. The cursor is there to be replaced, the generation to be
    // kept.
    auto state = syncState(scope);
    state.setDirtyGeneration(5);
    state.setCursor(QStringLiteral("stale"));

    Account account;
    account.cursor = QStringLiteral("c-9");
    account.bootstrapped = true;
    account.lastSyncedAt = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
    const auto parentOf = [](JSONValue value) { return JSONValue::object({{QStringLiteral("parentId"), std::move(value)}}); };
    // The first record has a usable parent. The next four have content but no parent to take from
    // it: a number, a null, text that is no UUID, and an array instead of an object. The sixth has
    // no content at all.
    account.outbox = {outboxRecord(1, parentOf(JSONValue::string(text(50).toLower()))),
                      outboxRecord(2, parentOf(JSONValue::integer(3))),
                      outboxRecord(3, parentOf(JSONValue::null())),
                      outboxRecord(4, parentOf(JSONValue::string(QStringLiteral("not a uuid")))),
                      outboxRecord(5, JSONValue::array({JSONValue::string(text(50))})),
                      outboxRecord(6),
                      outboxRecord(1)}; // a second change of the same entity adds nothing
    // The kinds and ids differ in form on purpose: one key has leading colons and a lower-case id,
    // the other neither.
    account.revisions = {{"deck:" + text(7), 7}, {"::card:" + text(8).toLower(), 8}};
    // Both entries name the same entity, and the revisions 11 and 12 tell which one was stored.
    account.conflicts = {{QStringLiteral("Deck"), text(9), 11, QStringLiteral("server wins"), *account.lastSyncedAt},
                         {QStringLiteral("Deck"), text(9), 12, QStringLiteral("again"), *account.lastSyncedAt}};
    account.mediaAssetIDs = std::map<QString, QString>{{text(10), text(11)}};
    importLegacyAccount(Accounts{{QStringLiteral("Mixed Case|key"), account}}, std::nullopt, context);

    EXPECT_EQ(state.cursor(), QStringLiteral("c-9"));
    EXPECT_TRUE(state.bootstrapComplete());
    EXPECT_EQ(state.lastSyncedAt(), account.lastSyncedAt);
    EXPECT_TRUE(state.jsonMigrationComplete());
    EXPECT_EQ(state.dirtyGeneration(), 5); // the import does not raise it

    const auto outbox = rowsOf<PersistedContentOutboxEntry>(scope);
    ASSERT_EQ(outbox.size(), 6u);
    const auto first = outbox[0].values();
    // Scope and kind keep their letter case in the key; just the id is lowered. A kind spelled
    // "deck" would therefore give a different key from "Deck".
    EXPECT_EQ(first.scopedEntityKey, scope + "|Deck|" + text(1).toLower());
    EXPECT_EQ(first.kind, QStringLiteral("Deck"));
    EXPECT_EQ(first.entityId, uuid(1));
    EXPECT_EQ(first.clientMutationId, uuid(1001));
    EXPECT_EQ(first.op, QStringLiteral("upsert"));
    EXPECT_EQ(first.position, QStringLiteral("4"));
    EXPECT_EQ(first.updatedAt, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
    EXPECT_TRUE(first.deferredForMedia);
    // Taken from the state row, which was set to 5 before the import.
    EXPECT_EQ(first.dirtyGeneration, 5);
    EXPECT_EQ(first.terminalCode, std::nullopt);
    EXPECT_EQ(first.baseRevision, std::nullopt);
    EXPECT_EQ(first.pushedMutationId, std::nullopt);
    EXPECT_EQ(first.parentId, uuid(50));
    // The payload is the record's content run through the sync encoder, so the comparison is byte
    // for byte with that encoder's output.
    EXPECT_EQ(first.payloadData, QByteArray::fromStdString(SyncJSON::encoder().encode(account.outbox[0].content->toJSON())));
    // Rows 1 to 4 are the records with content but no valid parent. An unusable parent costs the
    // row its parent id, not its payload. Row 5 is left out because it has no content.
    for (std::size_t i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outbox[i].parentId(), std::nullopt);
        EXPECT_TRUE(outbox[i].payloadData().has_value());
    }
    EXPECT_EQ(outbox[5].payloadData(), std::nullopt);

    const auto known = rowsOf<PersistedKnownRevision>(scope);
    ASSERT_EQ(known.size(), 2u);
    // The card comes first although it was listed second: as text, "::card:" sorts before "deck:",
    // because a colon precedes the letters.
    EXPECT_EQ(known[0].scopedEntityKey(), scope + "|card|" + text(8).toLower());
    EXPECT_EQ(known[0].revision(), 8);
    // A newly added revision counts as seen in bootstrap; the next test shows that an existing row
    // keeps its own flag.
    EXPECT_TRUE(known[0].seenInBootstrap());
    EXPECT_EQ(known[1].kind(), QStringLiteral("deck"));
    EXPECT_EQ(known[1].revision(), 7);

    const auto conflicts = rowsOf<PersistedSyncConflict>(scope);
    ASSERT_EQ(conflicts.size(), 1u);
    // The first of the two conflicts is kept, and the one with revision 12 is dropped.
    EXPECT_EQ(conflicts[0].serverRevision(), 11);
    EXPECT_EQ(conflicts[0].updatedAt(), conflicts[0].createdAt());
    EXPECT_EQ(conflicts[0].originRaw(), QStringLiteral("pushConflict"));
    EXPECT_EQ(conflicts[0].resolutionStateRaw(), QStringLiteral("unresolved"));

    const auto media = rowsOf<PersistedMediaSyncMetadata>(scope);
    ASSERT_EQ(media.size(), 1u);
    // Attachment keys have no kind part, just the scope and the lower-case id.
    EXPECT_EQ(media[0].scopedAttachmentKey(), scope + "|" + text(10).toLower());
    EXPECT_EQ(media[0].remoteAssetId(), uuid(11));
}

TEST_F(LegacyAccountImportTest, ASecondRunAddsNothingAndKeepsWhatTheStoreHeld)
{
    const QString scope = QStringLiteral("account:K");
    Account account;
    account.outbox = {outboxRecord(1)};
    account.revisions = {{"deck:" + text(2), 7}};
    account.conflicts = {{QStringLiteral("deck"), text(3), 1, QString(), now}};
    account.mediaAssetIDs = std::map<QString, QString>{{text(4), text(5)}};
    // What the store already holds under the same keys.
    auto staged = PersistedContentOutboxEntry::create(schema);
    // The kind must be spelled "Deck" as in the legacy record, or the keys would differ and the
    // import would add a second row.
    staged.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope, QStringLiteral("Deck"), uuid(1)));
    staged.setScopeId(scope);
    staged.setClientMutationId(uuid(77));
    staged.setKind(QStringLiteral("Deck"));
    staged.setEntityId(uuid(1));
    staged.setOp(QStringLiteral("delete"));
    staged.setPosition(QString());
    staged.setUpdatedAt(now);
    staged.setDeferredForMedia(false);
    staged.setDirtyGeneration(3);
    insert(staged);
    // Starts at revision 1 and not seen in bootstrap, so both a raised revision and a changed flag
    // would show.
    auto known = insert(initKnownRevision(schema, scope, QStringLiteral("deck"), uuid(2), 1, false));
    known.setOwnLineageFloor(4);
    auto media = PersistedMediaSyncMetadata::create(schema);
    media.setScopedAttachmentKey(ScopedKeys::scopedAttachmentKey(scope, uuid(4)));
    media.setScopeId(scope);
    media.setLocalAttachmentId(uuid(4));
    media.setChecksum(QStringLiteral("sum"));
    insert(media);

    // The first run meets the rows staged above, the second also meets what the first one added,
    // namely the conflict.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        importLegacyAccount(Accounts{{QStringLiteral("K"), account}}, std::nullopt, context);
        EXPECT_EQ(rowsOf<PersistedContentOutboxEntry>(scope).size(), 1u);
        // The stored change wins whole: the legacy upsert with mutation uuid(1001) replaces
        // neither the operation nor the id.
        EXPECT_EQ(staged.op(), QStringLiteral("delete"));
        EXPECT_EQ(staged.clientMutationId(), uuid(77));
        EXPECT_EQ(rowsOf<PersistedKnownRevision>(scope).size(), 1u);
        // Here the existing row is updated, from 1 to 7, while its flag and lineage floor stay.
        EXPECT_EQ(known.revision(), 7);
        EXPECT_FALSE(known.seenInBootstrap());
        EXPECT_EQ(known.ownLineageFloor(), 4);
        EXPECT_EQ(rowsOf<PersistedSyncConflict>(scope).size(), 1u);
        EXPECT_EQ(rowsOf<PersistedMediaSyncMetadata>(scope).size(), 1u);
        // The missing asset id is filled in, and the checksum already there survives.
        EXPECT_EQ(media.remoteAssetId(), uuid(5));
        EXPECT_EQ(media.checksum(), QStringLiteral("sum"));
    }
}

TEST_F(LegacyAccountImportTest, AKnownRevisionIsWrittenEvenWhenItsLookupFails)
{
    // Arms one failure, which the import's own lookup must use up. An extra fetch of this entity
    // in between would take it instead, and the test would no longer cover the failing lookup. The
    // import then inserts as if no row existed.
    container->failNextFetch(PersistedKnownRevision::entityName.toString());
    importKnownRevision(context, QStringLiteral("account:K"), QStringLiteral("deck"), uuid(1), 3);
    const auto rows = fetchAll<PersistedKnownRevision>(context);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].revision(), 3);
}

} // namespace
} // namespace tavrel::legacy
