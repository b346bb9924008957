#pragma once

// The installation identity kept in a small JSON file of this machine, outside the library folder:
// each store-instance nonce of a learning outbox's clock row maps to a stable installation
// identifier. A library brought from another machine carries a nonce this file does not know, so its
// learning events take this machine's identifier from then on.
//
// The file "TavrelSync/installation-identity.v1.json" under the user's data folder holds
// {"version", "records": [{"nonce", "installationID", "createdAt"}]}, oldest first, at most 64
// records; "createdAt" is seconds since 2001-01-01 UTC. A file that cannot be read or decoded counts
// as version 1 without records and is replaced at the next new nonce. Lookups are serialised by one
// lock per provider and answered from memory after the first; across processes the file is replaced
// atomically and re-read after each write, so the answer is what the file holds.

#include "Foundation/CodingField.h"
#include "Foundation/Error.h"
#include "Sync/Outbox/LearningOutbox.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace tavrel {

class InstallationIdentityError : public Error {
public:
    enum class Kind {
        write,              // the folder, the encoding or the file could not be written; carries why
        storageUnavailable, // there is no file address
    };

    InstallationIdentityError(Kind kind, QString underlying);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString &underlying() const noexcept { return m_underlying; }

private:
    Kind m_kind;
    QString m_underlying;
};

struct InstallationIdentityRecord {
    QUuid nonce;
    QUuid installationID;
    QDateTime createdAt;

    friend bool operator==(const InstallationIdentityRecord &, const InstallationIdentityRecord &) = default;
    using S = InstallationIdentityRecord;
    static constexpr std::tuple codingFields{CodingField{"nonce", &S::nonce},
                                             CodingField{"installationID", &S::installationID},
                                             CodingField{"createdAt", &S::createdAt}};
};

struct InstallationIdentityDocument {
    // Written back as it was read; a file this provider creates has 1.
    std::int64_t version = 1;
    std::vector<InstallationIdentityRecord> records;

    using S = InstallationIdentityDocument;
    static constexpr std::tuple codingFields{CodingField{"version", &S::version},
                                             CodingField{"records", &S::records}};
};

class FileInstallationIdentityProvider final : public InstallationIdentity {
public:
    static constexpr std::size_t maximumRecords = 64;

    // `filePath` none: every lookup fails with storageUnavailable.
    FileInstallationIdentityProvider(std::optional<QString> filePath, std::function<QUuid()> makeUUID,
                                     std::function<QDateTime()> now);
    // Random identifiers and the system clock.
    explicit FileInstallationIdentityProvider(std::optional<QString> filePath);

    // The user's data folder (XDG_DATA_HOME), then "TavrelSync/installation-identity.v1.json"; none
    // when the system names no data folder.
    [[nodiscard]] static std::optional<QString> defaultFilePath();

    // Throws InstallationIdentityError; any thread.
    [[nodiscard]] QUuid installationID(const QUuid &storeInstanceNonce) const override;

    [[nodiscard]] const std::optional<QString> &filePath() const { return m_filePath; }

private:
    [[nodiscard]] InstallationIdentityDocument readDocument() const;

    std::optional<QString> m_filePath;
    std::function<QUuid()> m_makeUUID;
    std::function<QDateTime()> m_now;
    mutable std::mutex m_lock;
    mutable QHash<QUuid, QUuid> m_cache; // never trimmed
};

} // namespace tavrel
