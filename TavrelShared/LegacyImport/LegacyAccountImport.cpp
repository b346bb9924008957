/*
 * Turns decoded legacy sync accounts into rows of the object store, each account under the scope
 * derived from its key. The import overwrites the scope's sync state, then brings in pending
 * changes, known revisions, conflicts and media links in that order. A separate validation pass
 * parses the same identifiers without touching the store, so a caller can reject bad data before
 * the first write. Malformed identifiers end either pass with a MigrationError. Nothing here saves
 * or rolls back the context; that is left to the caller.
 */
#include "LegacyImport/LegacyAccountImport.h"

#include "Foundation/Uuid.h"
#include "LegacyImport/LegacyImportLog.h"
#include "LegacyImport/LegacyImportSteps.h"
#include "LibraryLocation/ScopeValues.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/SyncJSON.h"

namespace tavrel::legacy {

using namespace persistence;
using LegacySyncStateDecoder::Account;

namespace {

// The message names what was wrong, never the account or the value: both come from the user's data.
[[noreturn]] void malformedLegacyState(const char *what)
{
    throw MigrationError(MigrationError::Case::malformedLegacyState, what);
}

// Parses or throws, so callers never see an empty result. `what` becomes part of the error text
// and must stay a fixed phrase without the offending value.
QUuid legacyUuid(const char *what, const QString &text)
{
    const auto id = parseUuidText(text);
    if (!id)
        malformedLegacyState(what);
    return *id;
}

// The parent a pending change names in its content: a string member "parentId" holding UUID text.
std::optional<QUuid> legacyOutboxParent(const std::optional<JSONValue> &content)
{
    // Every failure here gives nullopt instead of an error: no content, no "parentId", a member
    // that is not a string, or text that does not parse. A bad parent therefore doesn't stop the
    // import, unlike a bad entity or mutation id.
    if (!content)
        return std::nullopt;
    const JSONValue *parent = content->member(QStringLiteral("parentId"));
    const auto text = parent ? parent->stringValue() : std::nullopt;
    return text ? parseUuidText(*text) : std::nullopt;
}

// Both ids are parsed before the lookup, so a malformed record throws even when a staged change
// would have made it irrelevant.
void importLegacyOutboxRecord(store::ModelContext &context, const QString &scope,
                              PersistedSyncState &syncState, const LegacySyncStateDecoder::OutboxRecord &record)
{
    const QUuid entityId = syncEntityId(record.entityKind, legacyUuid("an outbox entity that is not UUID text", record.entityID));
    const QUuid mutationId = legacyUuid("an outbox mutation that is not UUID text", record.clientMutationID);
    const QString key = ScopedKeys::scopedEntityKey(scope, record.entityKind, entityId);
    if (fetchFirst<PersistedContentOutboxEntry>(
            context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopedEntityKey, key)))
        return; // the change already staged in the store wins
    // Stays nullopt for a record without content, which keeps "no payload" distinct from an
    // encoded empty object.
    std::optional<QByteArray> payload;
    if (record.content)
        payload = QByteArray::fromStdString(SyncJSON::encoder().encode(record.content->toJSON()));

    auto row = PersistedContentOutboxEntry::create(context.schema());
    row.setScopedEntityKey(key);
    row.setScopeId(scope);
    row.setClientMutationId(mutationId);
    row.setKind(record.entityKind);
    row.setEntityId(entityId);
    row.setOp(record.op);
    row.setParentId(legacyOutboxParent(record.content));
    row.setPosition(record.position);
    row.setUpdatedAt(record.updatedAt);
    row.setPayloadData(payload);
    row.setDeferredForMedia(record.deferredForMedia);
    // The row is stamped with the generation the scope's sync state holds at import; the import
    // itself does not advance it.
    row.setDirtyGeneration(syncState.dirtyGeneration());
    context.insert(row.record());
}

// The row is built before the lookup because its scopedEntityKey is what the lookup needs. It is
// not part of the context until inserted, so returning early simply drops it.
void importLegacyConflict(store::ModelContext &context, const QString &scope,
                          const LegacySyncStateDecoder::ConflictRecord &record)
{
    const QUuid entityId = legacyUuid("a conflict entity that is not UUID text", record.entityID);
    auto row = initSyncConflict(context.schema(), scope, record.entityKind, entityId, record.serverRevision,
                                record.message, record.createdAt);
    if (fetchFirst<PersistedSyncConflict>(
            context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, row.scopedEntityKey())))
        return; // the conflict already open stays as it is
    context.insert(row.record());
}

// Unlike outbox entries and conflicts, an existing row does not win here: its remote asset id is
// replaced by the legacy one, and its other fields are left alone.
void importLegacyMediaLink(store::ModelContext &context, const QString &scope,
                           const QString &localText, const QString &assetText)
{
    const QUuid localId = legacyUuid("a media attachment that is not UUID text", localText);
    const QUuid assetId = legacyUuid("a media asset that is not UUID text", assetText);
    const QString key = ScopedKeys::scopedAttachmentKey(scope, localId);
    if (auto row = fetchFirst<PersistedMediaSyncMetadata>(
            context, where<PersistedMediaSyncMetadata>(PersistedMediaSyncMetadata::Property::scopedAttachmentKey, key))) {
        row.setRemoteAssetId(assetId);
        return;
    }
    auto row = PersistedMediaSyncMetadata::create(context.schema());
    row.setScopedAttachmentKey(key);
    row.setScopeId(scope);
    row.setLocalAttachmentId(localId);
    row.setRemoteAssetId(assetId);
    context.insert(row.record());
}

// Changes the context step by step, so a malformed record found late throws after the sync state
// and earlier rows were already altered. A context this function threw on holds a partly imported
// account, already flagged as migrated.
void importOneLegacyAccount(store::ModelContext &context, const QString &accountKey, const Account &account)
{
    const QString scope = LocalDataScope::account(accountKey).rawValue();
    PersistedSyncState syncState = syncStateRow(context, scope);
    syncState.setCursor(account.cursor);
    syncState.setBootstrapComplete(account.bootstrapped);
    syncState.setLastSyncedAt(account.lastSyncedAt);
    syncState.setJsonMigrationComplete(true);

    for (const auto &record : account.outbox)
        importLegacyOutboxRecord(context, scope, syncState, record);
    for (const auto &[revisionKey, revision] : account.revisions) {
        const auto parsed = parseLegacyRevisionKey(revisionKey);
        if (!parsed)
            malformedLegacyState("a revision key that is not kind:UUID");
        importKnownRevision(context, scope, parsed->kind, parsed->entityId, revision);
    }
    for (const auto &record : account.conflicts)
        importLegacyConflict(context, scope, record);
    // An absent map and an empty one have the same effect: no links are written.
    if (account.mediaAssetIDs) {
        for (const auto &[localText, assetText] : *account.mediaAssetIDs)
            importLegacyMediaLink(context, scope, localText, assetText);
    }
}

} // namespace

// The prefix is the same for every case; an empty key, for example, reads "malformed legacy sync
// state: an empty account key".
MigrationError::MigrationError(Case errorCase, const std::string &detail)
    : Error("malformed legacy sync state: " + detail), m_case(errorCase)
{
}

// Splits "kind:UUID" at the first colon that follows the kind, ignoring leading colons. With
// ":card:" before the UUID, start is 1 and colon is 5, so the kind is the 4 characters "card" and
// the id is read from index 6.
std::optional<LegacyRevisionKey> parseLegacyRevisionKey(const QString &key)
{
    qsizetype start = 0;
    while (start < key.size() && key[start] == QLatin1Char(':'))
        ++start;
    const qsizetype colon = key.indexOf(QLatin1Char(':'), start);
    // Rejects a key with no separator left, which covers empty and all-colon keys, and one with
    // nothing after the separator.
    if (colon < 0 || colon == start || colon + 1 == key.size())
        return std::nullopt;
    // The whole remainder must parse, so a second colon after the kind isn't skipped: "a:b:"
    // before a UUID hands "b:" and the UUID to the parser together.
    const auto entityId = parseUuidText(QStringView(key).mid(colon + 1));
    if (!entityId)
        return std::nullopt;
    return LegacyRevisionKey{key.mid(start, colon - start), *entityId};
}

// Throws at the first bad identifier and discards the parsed values. Its checks mirror the
// import's parsing, so an identifier check added to one belongs in the other too. An unparsable
// "parentId" is not reported, as the import tolerates it.
void validateLegacyAccounts(const std::map<QString, Account> &accounts)
{
    for (const auto &[key, account] : accounts) {
        if (key.isEmpty())
            malformedLegacyState("an empty account key");
        for (const auto &record : account.outbox) {
            legacyUuid("an outbox entity that is not UUID text", record.entityID);
            legacyUuid("an outbox mutation that is not UUID text", record.clientMutationID);
        }
        for (const auto &revision : account.revisions) {
            if (!parseLegacyRevisionKey(revision.first))
                malformedLegacyState("a revision key that is not kind:UUID");
        }
        for (const auto &record : account.conflicts)
            legacyUuid("a conflict entity that is not UUID text", record.entityID);
        if (account.mediaAssetIDs) {
            for (const auto &[localText, assetText] : *account.mediaAssetIDs) {
                legacyUuid("a media attachment that is not UUID text", localText);
                legacyUuid("a media asset that is not UUID text", assetText);
            }
        }
    }
}

// No accounts means nothing to do. The unnamed second argument has no influence, and an empty key
// is passed over here, whereas validateLegacyAccounts throws for it.
void importLegacyAccount(const std::optional<std::map<QString, Account>> &accounts, const std::optional<QString> &,
                         store::ModelContext &context)
{
    if (!accounts)
        return;
    for (const auto &[key, account] : *accounts) {
        if (!key.isEmpty())
            importOneLegacyAccount(context, key, account);
    }
}

// The given revision replaces a stored one whether it is higher or lower. Store errors from the
// lookup and the insert are logged and swallowed, so one unreadable revision doesn't end the
// import.
void importKnownRevision(store::ModelContext &context, const QString &scope, const QString &kind,
                         const QUuid &entityId, std::int64_t revision)
{
    auto row = initKnownRevision(context.schema(), scope, kind, entityId, revision, true);
    // Stays empty when nothing is found and also when the lookup throws, so both cases go on to
    // the insert.
    PersistedKnownRevision known;
    try {
        known = fetchFirst<PersistedKnownRevision>(
            context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, row.scopedEntityKey()));
    } catch (const store::ObjectStoreError &error) {
        qCWarning(legacyImportLog) << "Reading a known revision failed; it is written anew:" << error.what();
    }
    if (known) {
        known.setRevision(revision);
        return;
    }
    try {
        context.insert(row.record());
    } catch (const store::ObjectStoreError &error) {
        // Only after a failed lookup can the key be taken: the stored revision then stays.
        qCWarning(legacyImportLog) << "A known revision could not be written:" << error.what();
    }
}

} // namespace tavrel::legacy
