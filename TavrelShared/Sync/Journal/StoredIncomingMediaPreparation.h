#pragma once

// The media side of the incoming journal: before the apply loop reaches the next row of the journal,
// the images its card, note or study-note block names are brought onto this device through the media
// client pinned to the scope's session, stored by the media store, attached to their owner, and
// linked to their remote asset (StoredMediaSyncMetadata); the row is then "pending" again. A row whose
// images cannot be had is parked with an issue; a passing failure defers the apply stage to the next
// sync (IncomingMediaDeferred). The row is saved "waitingForMedia" before the first download; the
// media sync rows of its images are gathered in memory and written with its closing save, so the
// shared context never holds unsaved changes across a download. The scope is verified after every
// await and before every save. Also the smaller payload-image helpers conflict resolution and the
// restore after a rewound bootstrap use. Main thread only.

#include "Foundation/Cancellation.h"
#include "LibraryLocation/ScopeValues.h"
#include "Media/MediaOwner.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Scope/SyncPersistenceFaultPoint.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class JSONValue;
class MediaStore;
class MediaSyncClient;
class StoredIncomingJournal;

class StoredIncomingMediaPreparation {
public:
    using Clock = std::function<QDateTime()>;
    using JournalRow = persistence::PersistedIncomingSyncEnvelope;

    static constexpr const char *unavailableCode = "incoming_media_unavailable";
    // A row received this long ago is parked at the first retryable refusal.
    static constexpr std::int64_t refusalAgeSeconds = 600;
    // The refusals of one row in this process after which it is parked.
    static constexpr std::int64_t refusalsBeforeParking = 2;

    [[nodiscard]] static QString permanentFailureMessage();
    [[nodiscard]] static QString repeatedRefusalMessage();

    // `journal` owns this object and gives it the scope guard, the issue rows and the journal upkeep.
    // Without a media client or a media store no image is fetched.
    StoredIncomingMediaPreparation(StoredIncomingJournal &journal, store::ModelContext context,
                                   const persistence::SyncScopeSelection &scopeProvider,
                                   std::shared_ptr<MediaSyncClient> mediaClient, MediaStore *mediaStore, Clock now,
                                   S3PersistenceFaultHook faultInjector);

    // The images of the first "pending" or "waitingForMedia" row of the scope. True: call again (the
    // row was prepared, released from its wait, parked or skipped); false: that row needs nothing, or
    // there is none. Throws IncomingMediaDeferred for a passing failure (the row keeps waiting),
    // SyncError mediaUnavailable without a media client or store (the row waits), AuthError signedOut
    // without a session for the scope (the row unchanged), OperationCancelled when the scope moved on
    // or `cancellation` was set (a download under way is aborted; the row keeps waiting), and the
    // store's errors; nothing unsaved stays behind any of them.
    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia(bool serverAnswered,
                                                         CancellationToken cancellation = CancellationToken());

    // The images of a conflict's cloud side, before a resolution taking it is committed; one save.
    // Every failure rolls back and is thrown as it came: no parking, no journal change.
    [[nodiscard]] QCoro::Task<void> prepareResolutionMedia(SyncRemoteSnapshot snapshot, SyncScopeSnapshot scope);

    // The owner of an incoming change's images: a study-note block's note (its parent, else itself),
    // the entity for a card or note; none for the kinds that carry no images.
    [[nodiscard]] static std::optional<MediaOwner> mediaOwner(const QString &kind, const QUuid &entityID,
                                                              const std::optional<QUuid> &parentID);
    // (The owners of an applied change's images are staged by the appliers and recorded after its
    // save: StoredIncomingAppliers::stageMedia.)

    // Remote asset ids of the payload replaced by a stored local attachment linked to them, where the
    // media store holds none under the asset id itself. Never throws.
    [[nodiscard]] JSONValue mapAttachmentIDsToLocal(const JSONValue &payload);
    // Local attachment ids replaced by the asset their media sync row links them to. Never throws.
    [[nodiscard]] std::optional<JSONValue> mapAttachmentIDsToRemote(const std::optional<JSONValue> &payload);
    // The remote links of the attachments, and of every row linked to the same assets, forgotten;
    // does not save.
    void forgetRemoteMedia(const QSet<QUuid> &localAttachmentIDs);
    // A later journal row of the same kind and entity replaces the one at `orderIndex`: either side
    // without a revision, or the later revision at least this one. Throws the fetch's error.
    [[nodiscard]] bool isSupersededInJournal(const RawSyncEnvelope &envelope, std::int64_t orderIndex);

    // The failure classification: passing (network, account, rate limit, 408 and 5xx) and, of those,
    // the server's own refusals (408 and 5xx).
    [[nodiscard]] static bool isTransientTransferError(const std::exception_ptr &failure);
    [[nodiscard]] static bool isRetryableServerError(const std::exception_ptr &failure);

private:
    struct Prepared;

    [[nodiscard]] QCoro::Task<bool> prepareRow(JournalRow row, RawSyncEnvelope envelope, bool serverAnswered,
                                               SyncScopeSnapshot snapshot, std::shared_ptr<MediaSyncClient> client,
                                               CancellationToken cancellation);
    // Fetches (or finds) every image of the payload, attaches it and answers what to record.
    [[nodiscard]] QCoro::Task<std::vector<Prepared>> bringImages(std::vector<QUuid> ids, MediaOwner owner,
                                                                 std::shared_ptr<MediaSyncClient> client,
                                                                 SyncScopeSnapshot snapshot,
                                                                 CancellationToken cancellation);
    void recordPrepared(const QString &scope, const std::vector<Prepared> &prepared, const MediaOwner &owner);
    [[nodiscard]] bool releaseMediaWait(JournalRow &row, const SyncScopeSnapshot &snapshot);
    [[nodiscard]] bool needsMediaDownload(const QString &scope, const QUuid &id);
    [[nodiscard]] bool hasReadableAttachment(const QUuid &id);
    [[nodiscard]] bool shouldParkAfterRefusal(const JournalRow &row, const RawSyncEnvelope &envelope);
    [[nodiscard]] bool parkForUnavailableMedia(JournalRow &row, const RawSyncEnvelope &envelope,
                                               const QString &message);
    void saveRow(JournalRow &row, const QString &status, const SyncScopeSnapshot &snapshot);

    StoredIncomingJournal &m_journal;
    store::ModelContext m_context;
    const persistence::SyncScopeSelection &m_scopeProvider;
    std::shared_ptr<MediaSyncClient> m_mediaClient;
    MediaStore *m_mediaStore;
    Clock m_now;
    S3PersistenceFaultHook m_faultInjector;
    // Retryable refusals counted per journal row (its scoped delivery key) in this process.
    QHash<QString, std::int64_t> m_transientRefusals;
};

} // namespace tavrel
