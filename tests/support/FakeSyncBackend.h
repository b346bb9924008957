#pragma once

// The sync and media service of the tests' backend, served by a FakeBackend beside its account
// endpoints: a small consistent server. Entities carry revisions; every accepted change gets the next
// sequence number of one change feed; a push answers one result per sent id ("accepted",
// "duplicate" for a clientMutationId it has seen, "conflict" with the server's side when the base
// revision is behind); snapshots are paged by token and name the feed cursor to resume from; media
// go through upload sessions, a PUT of the bytes and download grants. Accepted learning events join
// the feed too (under their event id, the event as the payload), so other devices pull them, and
// every snapshot after the content. Every request needs an access token the backend accepts (401
// "invalid_token" otherwise).
//
// Cursors are "c<seq>" ("c0": the start); anything else is 400 "invalid_cursor". Faults (drops, cut
// bodies, slow answers, 5xx, 429 with Retry-After, malformed pages) are the FakeBackend's scripts on
// these routes; the 410 answers come from state: a rewound feed ("sync_feed_rewound" with the restore
// epoch) and an unknown or expired snapshot ("snapshot_expired").

#include "FakeBackend.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tavrel::testing {

struct FakeSyncEntity {
    QString kind;
    QUuid id;
    std::int64_t revision = 0;
    std::optional<QUuid> parentID;
    std::optional<QString> position;
    QJsonValue payload; // undefined: none
    std::optional<QDateTime> deletedAt;
    QDateTime updatedAt;
};

class FakeSyncBackend {
public:
    static inline const QString pushPath = QStringLiteral("/v1/sync/push");
    static inline const QString eventsPath = QStringLiteral("/v1/sync/events");
    static inline const QString pullPath = QStringLiteral("/v1/sync/pull");
    static inline const QString bootstrapPath = QStringLiteral("/v1/sync/bootstrap");
    static inline const QString bootstrapPagesPath = QStringLiteral("/v1/sync/bootstrap/pages");
    static inline const QString uploadSessionsPath = QStringLiteral("/v1/media/upload-sessions");

    // Serves on `backend`, which must outlive it.
    explicit FakeSyncBackend(FakeBackend &backend);
    FakeSyncBackend(const FakeSyncBackend &) = delete;
    FakeSyncBackend &operator=(const FakeSyncBackend &) = delete;

    // --- Content and the feed ------------------------------------------------------------------
    // Stores a change as if another device had pushed it: the next revision and feed entry.
    const FakeSyncEntity &putEntity(const QString &kind, const QUuid &id, QJsonValue payload,
                                    std::optional<QUuid> parentID = std::nullopt,
                                    std::optional<QString> position = std::nullopt);
    void deleteEntity(const QString &kind, const QUuid &id);
    [[nodiscard]] std::optional<FakeSyncEntity> entity(const QString &kind, const QUuid &id) const;
    // Every entity held, deleted ones included, by kind and id.
    [[nodiscard]] std::vector<FakeSyncEntity> entities() const;
    // The accepted learning events as the feed carries them (the event is the payload), in the order accepted.
    [[nodiscard]] const std::vector<QJsonObject> &learningHistory() const { return m_learningHistory; }
    [[nodiscard]] std::int64_t lastSeq() const { return m_seq; }
    [[nodiscard]] static QString cursorAfter(std::int64_t seq) { return QStringLiteral("c%1").arg(seq); }
    [[nodiscard]] std::size_t learningEventsReceived() const { return m_events.size(); }
    // Learning events are refused as a server that keeps each installation's events in order refuses
    // them: one stamped more than 12 h ahead of the backend's clock with "device_clock_order_violation",
    // one whose installation and sequence number another event already holds with
    // "installation_sequence_collision". Off to begin with: every event is accepted.
    void setChecksLearningOrder(bool checks) { m_checksLearningOrder = checks; }

    // Pulls answer 410 "sync_feed_rewound" with this restore epoch until a snapshot is started.
    void rewindFeed(std::int64_t restoreEpoch);
    // The most changes a page holds, as the client asks for feed pages: a pull asking for more gets
    // this many, and snapshot pages hold this many to begin with.
    static constexpr int maxPageChanges = 200;
    // Changes per snapshot page; maxPageChanges to begin with.
    void setSnapshotPageSize(int size) { m_snapshotPageSize = size; }
    // Runs when a snapshot is started, before it is taken: another device's change landing between a
    // device's push and its bootstrap, say. None to begin with.
    void setBeforeSnapshot(std::function<void(FakeSyncBackend &)> hook) { m_beforeSnapshot = std::move(hook); }
    // Every snapshot made so far stops being served (410 "snapshot_expired").
    void expireSnapshots() { m_snapshots.clear(); }
    // The next `pages` requests for snapshot pages are served; then every snapshot expires, as one
    // does while a device is halfway through it.
    void expireSnapshotsAfterPages(int pages) { m_pagesBeforeExpiry = pages; }

    // --- Media ---------------------------------------------------------------------------------
    struct Asset {
        QByteArray bytes;
        QString contentType;
        QString checksum;
        bool uploaded = false;
    };
    // An asset the backend already holds, as another device uploaded it.
    QUuid addAsset(QByteArray bytes, const QString &contentType);
    [[nodiscard]] std::optional<Asset> asset(const QUuid &id) const;
    // The upload URL an upload session answers: relative to the base address (the start), or
    // absolute on another origin (a test of the client's origin check).
    void setUploadURLBase(std::optional<QString> base) { m_uploadURLBase = std::move(base); }
    // Bytes the blob answers beyond the asset's own (a grant whose size the download exceeds).
    void setExtraDownloadBytes(qsizetype extra) { m_extraDownloadBytes = extra; }
    // Download-grant and upload-session answers carry no "expiresAt" (an unreadable answer).
    void setOmitExpiresAt(bool omit) { m_omitExpiresAt = omit; }
    // Every PUT of an upload's bytes gets this reply (a dropped connection, say) and stores nothing,
    // until cleared; the upload sessions it was opened under stay open.
    void setUploadReply(std::optional<FakeReply> reply) { m_uploadReply = std::move(reply); }

private:
    struct Snapshot {
        std::vector<QJsonObject> changes;
        QString resumeCursor;
        QDateTime expiresAt;
        std::int64_t restoreEpoch = 0;
    };
    struct UploadSession {
        QUuid assetID;
        QString contentType;
        std::int64_t byteSize = 0;
        QString checksum;
    };

    [[nodiscard]] std::optional<FakeReply> serve(const FakeRequest &request);
    [[nodiscard]] FakeReply push(const FakeRequest &request);
    [[nodiscard]] FakeReply events(const FakeRequest &request);
    [[nodiscard]] std::optional<QString> learningOrderRefusal(const QJsonObject &event) const;
    void feedLearningEvent(const QJsonObject &event);
    [[nodiscard]] FakeReply pull(const FakeRequest &request) const;
    [[nodiscard]] FakeReply startBootstrap();
    [[nodiscard]] FakeReply bootstrapPage(const FakeRequest &request) const;
    [[nodiscard]] FakeReply snapshotPage(const QString &snapshotID, const Snapshot &snapshot, int page) const;
    [[nodiscard]] FakeReply openUploadSession(const FakeRequest &request);
    [[nodiscard]] FakeReply receiveUpload(const FakeRequest &request, const QString &token);
    [[nodiscard]] FakeReply downloadGrant(const QString &assetText) const;
    [[nodiscard]] FakeReply blob(const QString &assetText) const;

    const FakeSyncEntity &record(FakeSyncEntity entity);
    [[nodiscard]] QJsonObject envelope(const FakeSyncEntity &entity, std::optional<std::int64_t> seq) const;
    [[nodiscard]] QJsonObject conflictSide(const FakeSyncEntity &entity) const;
    [[nodiscard]] QString instantText(const QDateTime &instant) const;

    FakeBackend &m_backend;
    std::map<std::pair<QString, QUuid>, FakeSyncEntity> m_entities;
    std::vector<std::pair<std::int64_t, QJsonObject>> m_feed; // by seq
    std::int64_t m_seq = 0;
    std::map<QUuid, QJsonObject> m_results; // by clientMutationId, as first answered
    std::set<QUuid> m_events;
    std::vector<QJsonObject> m_learningHistory; // the accepted events as changes, in the order accepted
    bool m_checksLearningOrder = false;
    std::map<std::pair<QUuid, std::int64_t>, QUuid> m_sequenceOwners; // (installation, seq) -> event
    std::optional<std::int64_t> m_rewoundTo;
    std::int64_t m_restoreEpoch = 0;
    std::map<QString, Snapshot> m_snapshots;
    int m_nextSnapshot = 0;
    int m_snapshotPageSize = maxPageChanges;
    std::function<void(FakeSyncBackend &)> m_beforeSnapshot;
    std::map<QUuid, Asset> m_assets;
    std::map<QString, UploadSession> m_uploads;
    int m_nextUpload = 0;
    std::optional<QString> m_uploadURLBase;
    qsizetype m_extraDownloadBytes = 0;
    bool m_omitExpiresAt = false;
    std::optional<int> m_pagesBeforeExpiry;
    std::optional<FakeReply> m_uploadReply;
};

} // namespace tavrel::testing
