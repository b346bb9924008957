/*
 * Turns the JSON sync state into typed records and moves the finished file aside. readFile loads
 * the bytes and passes them to decode, which walks down from the accounts to the lists, maps and
 * single values of each one. A dotted path travels along so that a failed check can tell which
 * value it was looking at. Nothing partial comes out: an exception at any depth ends the whole
 * decode. Reading leaves the file where it is; a caller runs retireFile itself once it has what it
 * needs.
 */
#include "LegacyImport/LegacySyncStateDecoder.h"

#include "Foundation/JSONCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/JsonText.h"
#include "LibraryLocation/LibraryLocation.h"
#include "LibraryLocation/LibraryOpenFailure.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tavrel::legacy::LegacySyncStateDecoder {

namespace {

using nlohmann::json;

// Parent "accounts.a" and key "outbox" give "accounts.a.outbox"; an empty parent gives the key
// alone. Keys are not escaped, so the path suits messages and not looking a value up.
std::string legacyStatePath(std::string_view parent, std::string_view key)
{
    return parent.empty() ? std::string(key) : std::string(parent) + "." + std::string(key);
}

// A member that may be absent or null.
const json *legacyStateOptional(const json &object, std::string_view key)
{
    return tavrel::json::optionalMember(object, key);
}

QDateTime legacyStateInstant(const json &value, const std::string &path)
{
    // Not Unix time: 0 is 2001-01-01T00:00:00Z and 86400 is one day later.
    return decodeInstant(value, JSONInstantForm::referenceDateSeconds, path);
}

// Kind, id and op stay plain text here; whoever uses the record has to check that they name
// something it knows.
OutboxRecord decodeOutboxRecord(const json &value, const std::string &path)
{
    using namespace tavrel::json;
    expectObject(value, path);
    OutboxRecord record;
    record.clientMutationID = stringValue(member(value, "clientMutationID"), legacyStatePath(path, "clientMutationID"));
    record.entityKind = stringValue(member(value, "entityKind"), legacyStatePath(path, "entityKind"));
    record.entityID = stringValue(member(value, "entityID"), legacyStatePath(path, "entityID"));
    record.op = stringValue(member(value, "op"), legacyStatePath(path, "op"));
    record.position = stringValue(member(value, "position"), legacyStatePath(path, "position"));
    record.updatedAt = legacyStateInstant(member(value, "updatedAt"), legacyStatePath(path, "updatedAt"));
    if (const json *content = legacyStateOptional(value, "content"))
        record.content = JSONValue::fromJSON(*content);
    record.deferredForMedia = boolValue(member(value, "deferredForMedia"), legacyStatePath(path, "deferredForMedia"));
    return record;
}

ConflictRecord decodeConflictRecord(const json &value, const std::string &path)
{
    using namespace tavrel::json;
    expectObject(value, path);
    ConflictRecord record;
    record.entityKind = stringValue(member(value, "entityKind"), legacyStatePath(path, "entityKind"));
    record.entityID = stringValue(member(value, "entityID"), legacyStatePath(path, "entityID"));
    record.serverRevision = int64Value(member(value, "serverRevision"), legacyStatePath(path, "serverRevision"));
    record.message = stringValue(member(value, "message"), legacyStatePath(path, "message"));
    record.createdAt = legacyStateInstant(member(value, "createdAt"), legacyStatePath(path, "createdAt"));
    return record;
}

// A null list, meaning an absent member, gives an empty vector. Order is kept and the index goes
// into the path, so the third outbox record of account "a" is "accounts.a.outbox.2". One bad
// element fails the whole list instead of being dropped.
template <class Record, class Decode>
std::vector<Record> decodeLegacyList(const json *list, const std::string &path, Decode decodeElement)
{
    std::vector<Record> records;
    if (!list)
        return records;
    tavrel::json::expectArray(*list, path);
    records.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i)
        records.push_back(decodeElement((*list)[i], path + "." + std::to_string(i)));
    return records;
}

// Every member is optional, so {} decodes to a default Account, for which hasSyncState is false.
Account decodeAccount(const json &value, const std::string &path)
{
    using namespace tavrel::json;
    expectObject(value, path);
    Account account;
    account.outbox = decodeLegacyList<OutboxRecord>(legacyStateOptional(value, "outbox"), legacyStatePath(path, "outbox"),
                                                    decodeOutboxRecord);
    if (const json *cursor = legacyStateOptional(value, "cursor"))
        account.cursor = stringValue(*cursor, legacyStatePath(path, "cursor"));
    if (const json *revisions = legacyStateOptional(value, "revisions")) {
        const std::string revisionsPath = legacyStatePath(path, "revisions");
        expectObject(*revisions, revisionsPath);
        for (const auto &[key, revision] : revisions->items())
            account.revisions.insert_or_assign(QString::fromStdString(key),
                                               int64Value(revision, legacyStatePath(revisionsPath, key)));
    }
    if (const json *media = legacyStateOptional(value, "mediaAssetIDs")) {
        const std::string mediaPath = legacyStatePath(path, "mediaAssetIDs");
        expectObject(*media, mediaPath);
        // Filled apart and then assigned, so an empty object gives an empty map while an absent
        // member leaves the optional unset; the two compare as different.
        std::map<QString, QString> assets;
        for (const auto &[key, asset] : media->items())
            assets.insert_or_assign(QString::fromStdString(key), stringValue(asset, legacyStatePath(mediaPath, key)));
        account.mediaAssetIDs = std::move(assets);
    }
    account.conflicts = decodeLegacyList<ConflictRecord>(legacyStateOptional(value, "conflicts"),
                                                         legacyStatePath(path, "conflicts"), decodeConflictRecord);
    if (const json *bootstrapped = legacyStateOptional(value, "bootstrapped"))
        account.bootstrapped = boolValue(*bootstrapped, legacyStatePath(path, "bootstrapped"));
    if (const json *lastSyncedAt = legacyStateOptional(value, "lastSyncedAt"))
        account.lastSyncedAt = legacyStateInstant(*lastSyncedAt, legacyStatePath(path, "lastSyncedAt"));
    return account;
}

} // namespace

bool Account::hasSyncState() const
{
    // The cursor counts by being present, so even an empty string in it is state.
    return bootstrapped || cursor.has_value() || !outbox.empty() || !revisions.empty() || !conflicts.empty();
}

Document decode(QByteArrayView bytes)
{
    using namespace tavrel::json;
    const json root = parseJSONText(std::string_view(bytes.data(), std::size_t(bytes.size())));
    expectObject(root, "");
    Document document;
    const json &accounts = member(root, "accounts");
    expectObject(accounts, "accounts");
    for (const auto &[key, account] : accounts.items())
        document.accounts.insert_or_assign(QString::fromStdString(key), decodeAccount(account, "accounts." + key));
    // Not matched against the accounts, so a caller must be ready for a key that finds none.
    document.activeKey = stringValue(member(root, "activeKey"), "activeKey");
    return document;
}

Document readFile(const QString &path)
{
    QFile file(path);
    // Cleared because a failed open need not set errno, and a stale value would then be reported
    // as the cause. If it is still zero after the failure, EIO stands in.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw LibraryFileError(errno != 0 ? errno : EIO, QStringLiteral("open"), path);
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so this check is what tells a cut-off read
    // from a complete file.
    if (file.error() != QFileDevice::NoError)
        throw LibraryFileError(EIO, QStringLiteral("read"), path);
    return decode(bytes);
}

// For example, "/lib/state.json" goes to "/lib/Retired/state.json"; the folder need not exist yet.
QString retiredLocation(const QString &path)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/Retired/") + info.fileName();
}

void retireFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    const QString retired = retiredLocation(path);
    createLibraryFolder(QFileInfo(retired).path());
    // rename() replaces an earlier retired copy in one step, so exactly one copy is ever there.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(retired).constData()) != 0) {
        // ENOENT can mean a missing source or a missing target folder. Only a source that has gone
        // counts as done, since nothing is left to move.
        if (errno == ENOENT && !QFileInfo::exists(path))
            return;
        throw LibraryFileError(errno, QStringLiteral("rename"), path);
    }
}

} // namespace tavrel::legacy::LegacySyncStateDecoder
