#pragma once

// What the conflict store and the conflicts sheet's view models share: how a conflict arose, whether
// its cloud side is at hand, the three ways to resolve it and which of them the application enables,
// a conflict's summary and detail, an item that sync rejected, and the failures of a resolution.

#include "Foundation/Error.h"
#include "Foundation/TextEnum.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

namespace tavrel {

// Raw texts are the case names. A stored text that matches no case reads as pushConflict.
enum class SyncConflictOrigin { pushConflict, incomingCollision, bootstrapMissing };

template <>
inline std::span<const SyncConflictOrigin> allCases<SyncConflictOrigin>()
{
    static constexpr std::array values{SyncConflictOrigin::pushConflict, SyncConflictOrigin::incomingCollision,
                                       SyncConflictOrigin::bootstrapMissing};
    return values;
}
[[nodiscard]] QString rawValue(SyncConflictOrigin origin);

// Only the exact "needsRemoteSnapshot" reads as such; every other stored text is unresolved.
enum class SyncConflictResolutionState { unresolved, needsRemoteSnapshot };

template <>
inline std::span<const SyncConflictResolutionState> allCases<SyncConflictResolutionState>()
{
    static constexpr std::array values{SyncConflictResolutionState::unresolved,
                                       SyncConflictResolutionState::needsRemoteSnapshot};
    return values;
}
[[nodiscard]] QString rawValue(SyncConflictResolutionState state);

// The stored texts as the store reads them, lenient as above.
[[nodiscard]] SyncConflictOrigin readConflictOrigin(const QString &originRaw);
[[nodiscard]] SyncConflictResolutionState readResolutionState(const QString &resolutionStateRaw);

// keepLocal: this device's version wins; takeServer: the cloud's; saveCopy: the cloud's is applied and
// this device's kept as a separate copy.
enum class ConflictResolution { keepLocal, takeServer, saveCopy };

template <>
inline std::span<const ConflictResolution> allCases<ConflictResolution>()
{
    static constexpr std::array values{ConflictResolution::keepLocal, ConflictResolution::takeServer,
                                       ConflictResolution::saveCopy};
    return values;
}
[[nodiscard]] QString rawValue(ConflictResolution resolution);

[[nodiscard]] inline std::size_t qHash(ConflictResolution resolution, std::size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(resolution), seed);
}

namespace SyncConflictRollout {
// The resolutions the application enables: all three.
[[nodiscard]] const QSet<ConflictResolution> &enabledResolutions();
} // namespace SyncConflictRollout

struct SyncConflictSummary {
    QUuid id;
    QString kind;
    QUuid entityID;
    SyncConflictOrigin origin = SyncConflictOrigin::pushConflict;
    SyncConflictResolutionState resolutionState = SyncConflictResolutionState::unresolved;
    std::int64_t serverRevision = 0;
    // The stored cloud side reads and is a deletion; false while it is missing.
    bool isRemoteTombstone = false;
    // The stored device side reads and deletes; false while it is missing.
    bool isLocalDeletion = false;
    QDateTime updatedAt;
    std::optional<QString> message;
    QSet<ConflictResolution> enabledResolutions;

    // keepLocal, takeServer, saveCopy for an unresolved conflict, keepLocal alone while the cloud side
    // is missing; each only when enabled, in that order.
    [[nodiscard]] QList<ConflictResolution> availableResolutions() const;

    friend bool operator==(const SyncConflictSummary &, const SyncConflictSummary &) = default;
};

// A side is absent when its stored document is missing or does not read.
struct SyncConflictDetail {
    SyncConflictSummary summary;
    std::optional<SyncLocalMutationSnapshot> local;
    std::optional<SyncRemoteSnapshot> remote;

    [[nodiscard]] const QUuid &id() const { return summary.id; }

    friend bool operator==(const SyncConflictDetail &, const SyncConflictDetail &) = default;
};

// One item that sync rejected or cannot handle; not a conflict.
struct SyncIssueSummary {
    QUuid id;
    QString kind;
    QUuid entityID;
    QString code;
    QString message;
    QDateTime createdAt;

    friend bool operator==(const SyncIssueSummary &, const SyncIssueSummary &) = default;
};

// The failures of a resolution, raised before anything is saved.
class SyncConflictError : public Error {
public:
    enum class Code {
        resolutionUnavailable,     // carries the resolution asked for
        copyUnsupported,           // carries the entity kind
        mediaUnavailable,          // an image of the cloud version could not be fetched
        notFound,
        remoteSnapshotUnavailable,
        localSnapshotUnavailable,
    };

    [[nodiscard]] static SyncConflictError resolutionUnavailable(ConflictResolution resolution);
    [[nodiscard]] static SyncConflictError copyUnsupported(const QString &kind);
    [[nodiscard]] static SyncConflictError mediaUnavailable();
    [[nodiscard]] static SyncConflictError notFound();
    [[nodiscard]] static SyncConflictError remoteSnapshotUnavailable();
    [[nodiscard]] static SyncConflictError localSnapshotUnavailable();

    [[nodiscard]] Code code() const { return m_code; }
    [[nodiscard]] const std::optional<ConflictResolution> &resolution() const { return m_resolution; }
    [[nodiscard]] const QString &kind() const { return m_kind; }
    // The sentence the conflicts sheet shows for the failure.
    [[nodiscard]] QString userMessage() const;

    friend bool operator==(const SyncConflictError &lhs, const SyncConflictError &rhs)
    {
        return lhs.m_code == rhs.m_code && lhs.m_resolution == rhs.m_resolution && lhs.m_kind == rhs.m_kind;
    }

private:
    SyncConflictError(Code code, std::optional<ConflictResolution> resolution, QString kind);

    Code m_code;
    std::optional<ConflictResolution> m_resolution;
    QString m_kind;
};

} // namespace tavrel
