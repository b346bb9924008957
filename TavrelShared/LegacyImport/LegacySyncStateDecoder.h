#pragma once

// The sync state the earlier sync design kept in one JSON file ("TavrelSync/content-sync-state.v2.json"
// in the library folder): its records as read, and the retiring of the file once everything in it was
// taken over. This build never writes the file; it only reads it while it exists.

#include "CardContent/JSONValue.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tavrel::legacy::LegacySyncStateDecoder {

struct OutboxRecord {
    QString clientMutationID;
    QString entityKind;
    QString entityID;
    QString op;
    QString position;
    QDateTime updatedAt;
    std::optional<JSONValue> content;
    bool deferredForMedia = false;
    friend bool operator==(const OutboxRecord &, const OutboxRecord &) = default;
};

struct ConflictRecord {
    QString entityKind;
    QString entityID;
    std::int64_t serverRevision = 0;
    QString message;
    QDateTime createdAt;
    friend bool operator==(const ConflictRecord &, const ConflictRecord &) = default;
};

struct Account {
    std::vector<OutboxRecord> outbox;
    std::optional<QString> cursor;
    std::map<QString, std::int64_t> revisions;
    std::optional<std::map<QString, QString>> mediaAssetIDs;
    std::vector<ConflictRecord> conflicts;
    bool bootstrapped = false;
    std::optional<QDateTime> lastSyncedAt;

    // Whether the account holds anything sync still has to take over: media identifiers and the last
    // sync time alone do not count.
    [[nodiscard]] bool hasSyncState() const;
    friend bool operator==(const Account &, const Account &) = default;
};

// Accounts by key, in key order (the order every pass over them follows).
struct Document {
    std::map<QString, Account> accounts;
    QString activeKey;
    friend bool operator==(const Document &, const Document &) = default;
};

// Reads a document. Instants are numbers of seconds since 2001-01-01T00:00:00Z; an integer is a number
// without a fraction that fits 64 bits; a null optional member counts as absent. Anything else (not
// JSON, a missing required key, a value of the wrong JSON type) is a DecodingError.
[[nodiscard]] Document decode(QByteArrayView json);
// Reads and decodes the whole file: LibraryFileError when it cannot be read, else as decode.
[[nodiscard]] Document readFile(const QString &path);

// Where the file goes once retired: its folder, then "Retired", then its own name.
[[nodiscard]] QString retiredLocation(const QString &path);
// Moves the file into the "Retired" folder beside it, replacing an earlier retired copy. Nothing when
// the file has gone; LibraryFileError when the folder cannot be made or the file not moved (it then
// stays where it was).
void retireFile(const QString &path);

} // namespace tavrel::legacy::LegacySyncStateDecoder
