#pragma once

#include "ObjectStore/Schema.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::store {

// What a store file records about itself.
struct StoreMetadata {
    SchemaVersion version;
    QString fingerprint;
    QStringList entities; // in the order of the schema that wrote it
};

struct StoreProbe {
    enum class Kind {
        noFile,
        unreadable, // not SQLite, or SQLite without the store's metadata
        ours,       // its entities include every name asked for
        foreign,    // a store of this kind, but not with those entities
    };
    Kind kind = Kind::noFile;
    std::optional<StoreMetadata> metadata;
};

// Reads a store file's metadata without opening a container and without modifying the file.
[[nodiscard]] StoreProbe probeStore(const QString &path, const QStringList &requiredEntities);

// Copies a store, including what its -wal companion holds, to a new file that uses a
// rollback journal (journal_mode=DELETE), so the copy is one self-contained file. The
// destination and its companions must not exist. The source's file and a -wal found with commits
// are left as found; where the copy's connection was its last, nothing else stays beside it. A copy
// that fails leaves nothing of itself. Given `pageBytes` (a power of two from 512 to 65536) other
// than the source's, the copy is written anew in pages of that size: the same rows, schema and
// settings, but no free pages and every table and index packed in order.
// Throws ObjectStoreError(copyFailed) with the reason.
void copyStore(const QString &sourcePath, const QString &destinationPath, std::optional<int> pageBytes = std::nullopt);

// What a fill of one of the store's tables writes beside it (see TableFillBeside), appended to the
// store file's path.
inline constexpr const char *tableFillSuffix = "-fill";
// What the migration of a copy writes beside it (see ContainerOptions::MigrationBeside), likewise.
inline constexpr const char *migratedBesideSuffix = "-migrated";
// The derived tables filled over those migrated rows (see ModelContext::copyInRowsMigratedBeside), likewise.
inline constexpr const char *migratedDerivedSuffix = "-migrated-derived";

// Removes a store file and whatever SQLite kept beside it (-wal, -shm, -journal), a table fill's
// and a migration's scratch files too, with theirs; a file that cannot be removed is left.
void removeStoreFiles(const QString &path);

// Puts the closed store at `replacementPath` in the place of the store at `path`, atomically: a
// crash leaves either the old store with everything it held or the replacement, synced. What the
// old store still keeps in its -wal is copied into it and the log removed first, since a log left
// beside the replacement would be replayed over it at the next open. The replacement must be one
// self-contained file (no -wal or -journal beside it). Throws ObjectStoreError(copyFailed): the old
// store then still holds everything it held, unless only syncing the folder after the rename failed.
void replaceStoreFile(const QString &replacementPath, const QString &path);

} // namespace tavrel::store
