#pragma once

// The media side of the stored sync persistence: before content that references images is pushed,
// every image the backend does not hold yet is uploaded through the media client pinned to the
// cycle's scope epoch, each local attachment's asset id is recorded, and the waiting outbox row's
// payload is rewritten to name the assets; the row is then pushable. Images the user has to replace
// become a sync issue on the entity ("media_unusable", "media_refused") while the row keeps waiting;
// a refused image is not offered again for six hours. Transient failures end the call and leave
// what was committed before. Main thread only; the context is never left with unsaved changes across
// an upload: what a row's uploads record is written in the row's one commit.

#include "Foundation/Cancellation.h"
#include "Foundation/Error.h"
#include "LibraryLocation/ScopeValues.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Sync/Scope/SyncPersistenceFaultPoint.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

class MediaStore;
class MediaSyncClient;

// An upload the backend refused for good; `underlying` is its answer (a SyncError server or decoding
// failure, mostly). Never leaves the media preparation: it becomes the "media_refused" issue.
class MediaUploadRefused : public Error {
public:
    explicit MediaUploadRefused(std::exception_ptr underlying)
        : Error("the backend refused a media upload")
        , m_underlying(std::move(underlying))
    {
    }
    [[nodiscard]] const std::exception_ptr &underlying() const noexcept { return m_underlying; }

private:
    std::exception_ptr m_underlying;
};

class StoredOutgoingMediaPreparation {
public:
    using Clock = std::function<QDateTime()>;
    // One reading of the selected scope and its epoch, under the data-scope provider's lock.
    using ScopeSnapshots = std::function<SyncScopeSnapshot()>;

    static inline const QString mediaUnusableCode = QStringLiteral("media_unusable");
    static inline const QString mediaRefusedCode = QStringLiteral("media_refused");
    // How long a refused image is left alone before it is offered again.
    static constexpr std::int64_t refusalPauseSeconds = 21'600;

    // Without a media client or a media store nothing is prepared. `faultHook` is asked around each
    // row's commit (none in the application).
    StoredOutgoingMediaPreparation(store::ModelContext context, ScopeSnapshots scopeSnapshot,
                                   std::shared_ptr<MediaSyncClient> mediaClient, MediaStore *mediaStore, Clock now,
                                   S3PersistenceFaultHook faultHook = {});

    // Prepares at most `limit` waiting rows of the selected scope, oldest staged first, each committed
    // on its own, and answers how many. Rows skipped (refused within six hours), failed or changed
    // during their uploads do not count. Fails with ScopeEpochChanged when the selection changes, with
    // AuthError::signedOut when an upload is needed and the scope has no session, with the transient
    // failure of an upload (network, authorisation, rate limit, 408, 5xx), with SyncError decoding
    // for an answer that names no asset, with OperationCancelled once `cancellation` is set (an
    // upload under way is aborted), and with the store's or the hook's error at a commit; each after
    // rolling back what the failing row had not committed.
    [[nodiscard]] QCoro::Task<std::int64_t> prepareMedia(std::int64_t limit,
                                                         CancellationToken cancellation = CancellationToken());

    // The row goes back to waiting for media after the backend said its images are not there: the
    // asset ids in its payload are mapped back to local attachments (one the media store still holds
    // first) and forgotten, so the next preparation uploads them again. Unsaved; never fails.
    void returnToMediaPreparation(persistence::PersistedContentOutboxEntry &row);

    // The issue texts.
    [[nodiscard]] static QString mediaUnusableMessage();
    // "The cloud refused this item's image (413 too_big), so ..." with the status and code of a server
    // answer, the status alone without a code, nothing for any other failure.
    [[nodiscard]] static QString mediaRefusedMessage(const std::exception_ptr &underlying);

private:
    struct RowWork;

    [[nodiscard]] QCoro::Task<bool> prepareRow(persistence::PersistedContentOutboxEntry row,
                                               SyncScopeSnapshot snapshot, std::shared_ptr<MediaSyncClient> client,
                                               CancellationToken cancellation);
    void verifyScope(const SyncScopeSnapshot &snapshot) const;
    // The before point, the save, the after point: a failure of any is the row's.
    void commit(const QString &kind);
    void writeMetadata(const QString &scope, const RowWork &work);
    [[nodiscard]] bool hasRecentMediaRefusal(const QString &scope, const persistence::PersistedContentOutboxEntry &row);
    [[nodiscard]] persistence::PersistedSyncIssue issueRow(const QString &scope, const QString &kind,
                                                           const QUuid &entityId);
    void clearIssue(const QString &scope, const QString &kind, const QUuid &entityId);
    // Records the issue and saves; a failed save is rolled back and otherwise ignored.
    void recordIssue(const QString &scope, const QString &kind, const QUuid &entityId, const QString &code,
                     const QString &message);

    store::ModelContext m_context;
    ScopeSnapshots m_scopeSnapshot;
    std::shared_ptr<MediaSyncClient> m_mediaClient;
    MediaStore *m_mediaStore;
    Clock m_now;
    S3PersistenceFaultHook m_faultHook;
};

} // namespace tavrel
