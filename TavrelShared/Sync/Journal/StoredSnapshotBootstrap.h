#pragma once

// The snapshot download of the incoming journal: snapshot pages journalled under their delivery
// keys, the completion that retires what the snapshot no longer holds, the discarded bootstrap, and
// the rewound one after the server restored an older state, which holds back this device's newer
// local state between its pages and then puts it (and the learning events the server lost) back in
// the outboxes. Owned by the journal; nothing here saves except the requirements that say so.

#include "Foundation/FieldCoding.h"
#include "Sync/Journal/IncomingJournalIntake.h"
#include "Sync/Scope/StoredSyncScope.h"

#include <QSet>

#include <map>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace tavrel {

class LocalContentRestaging;
class StoredIncomingAppliers;
class StoredIncomingJournal;
class StoredIncomingMediaPreparation;
struct SyncBootstrapPageV2;

class StoredSnapshotBootstrap final : public StoredSyncScope {
public:
    using JournalRow = persistence::PersistedIncomingSyncEnvelope;

    // What a rewound bootstrap holds back between its pages, stored as JSON in the sync state. Every
    // key is required when read; the withheld entries are keyed kind + "|" + lower-case entity id.
    struct RewoundBootstrapProgress {
        struct Withheld {
            QString kind;
            QUuid entityID;
            std::int64_t base = 0;

            friend bool operator==(const Withheld &, const Withheld &) = default;
            using S = Withheld;
            static constexpr std::tuple codingFields{CodingField{"kind", &S::kind},
                                                     CodingField{"entityID", &S::entityID},
                                                     CodingField{"base", &S::base}};
        };
        QString snapshotID;
        std::int64_t restoreEpoch = 0;
        std::map<QString, Withheld> withheld;

        friend bool operator==(const RewoundBootstrapProgress &, const RewoundBootstrapProgress &) = default;
        using S = RewoundBootstrapProgress;
        static constexpr std::tuple codingFields{CodingField{"snapshotID", &S::snapshotID},
                                                 CodingField{"restoreEpoch", &S::restoreEpoch},
                                                 CodingField{"withheld", &S::withheld}};

        [[nodiscard]] QByteArray encoded() const;
        // None when the data does not read or misses a key.
        [[nodiscard]] static std::optional<RewoundBootstrapProgress> decoded(const QByteArray &data);
    };

    StoredSnapshotBootstrap(StoredSyncScope scope, StoredIncomingJournal &journal, StoredIncomingAppliers &appliers,
                            StoredIncomingMediaPreparation &incomingMedia, LocalContentRestaging *restaging);

    // Journals one snapshot page; may throw SyncError incomingJournalFull.
    void commitBootstrapPage(const SyncBootstrapPageV2 &page);
    // Forgets the bootstrap progress and the cursor, so the next bootstrap starts over.
    void discardBootstrapProgress();
    // Prepares a fresh bootstrap after the server rewound its feed, re-staging local content.
    void beginRewoundBootstrap(std::int64_t restoreEpoch);
    // Whether beginRewoundBootstrap re-staged local content since the last call; clears the mark.
    [[nodiscard]] bool takeReStagedFlag();

    // The progress a page continues or starts; none for an ordinary bootstrap.
    [[nodiscard]] std::optional<RewoundBootstrapProgress> rewoundProgress(const SyncBootstrapPageV2 &page,
                                                                          const persistence::PersistedSyncState &state) const;

    // What the intake of a snapshot page, and of a feed page, settles at once (see below).
    // The entity keys whose rows the apply loop must settle itself even at a revision this device
    // holds (a conflict waiting for its cloud side, an earlier parked or waiting row, an incoming
    // issue); none when they cannot be read.
    [[nodiscard]] std::optional<QSet<QString>> entitiesTheApplyLoopMustSee();
    // Whether the apply loop would skip the envelope as stale: a content kind and version it reads, a
    // revision at most the known one, and none of `applyLoopKeys`.
    [[nodiscard]] bool heldAtRevision(const RawSyncEnvelope &envelope, const persistence::PersistedKnownRevision &known,
                                      const QSet<QString> &applyLoopKeys) const;
    // The same test against the known revision alone (none: never held).
    [[nodiscard]] bool heldAtRevision(const RawSyncEnvelope &envelope, std::optional<std::int64_t> knownRevision,
                                      const QSet<QString> &applyLoopKeys) const;
    // Throws the fetch's error.
    [[nodiscard]] persistence::PersistedKnownRevision knownRevisionRow(const QString &kind, const QUuid &entityID) const;

private:
    void dropOtherSnapshotRows(const QString &snapshotID);
    void resetSeenInBootstrap(const QSet<QString> &contentKinds);
    [[nodiscard]] std::optional<std::int64_t> withheldBase(const JournalCandidate &candidate, const QSet<QString> &covered);
    [[nodiscard]] bool keepLocalOverOlderSnapshot(const JournalCandidate &candidate, const QSet<QString> &covered);
    void rebaseOutboxRow(Row &row, std::int64_t revision);
    void lowerKnownRevision(const QString &kind, const QUuid &entityID, std::int64_t revision);
    void completeBootstrap(const QSet<QString> &covered);
    // Whether removing the entity would take a child (a deck's or note's cards, a folder's decks and
    // their cards, a study note's blocks) that has an outbox row or a conflict.
    [[nodiscard]] bool removalMeetsLocalWork(const QString &kind, const QUuid &entityID);
    void completeRewoundBootstrap(const RewoundBootstrapProgress &progress, const QSet<QString> &covered,
                                  const QSet<QUuid> &learningEntityIDs);
    // The local counterpart of an incoming envelope of a content kind, in the envelope's form; none for
    // other kinds and for a row that does not read (note document, installation payload, conversion).
    struct RestoreLocalState {
        bool isTombstone = false;
        std::optional<QUuid> parentID;
        QString position;
        std::optional<JSONValue> payload;
    };
    [[nodiscard]] std::optional<RestoreLocalState> restoreLocalState(const QString &kind, const QUuid &entityID);
    [[nodiscard]] bool localStateMatches(const RestoreLocalState &state, const RawSyncEnvelope &envelope);
    // The local entity staged again for upload on `base`; whether it has an outbox row afterwards.
    [[nodiscard]] bool restageLocalState(const QString &kind, const QUuid &entityID, std::int64_t base);
    // Learning events the restored server lacks, from the history records and the open learning
    // rows of the feed, put back in the learning outbox; a failed fetch is thrown.
    void restageLearningEvents(const QString &snapshotID, const QSet<QUuid> &snapshotEventIDs);
    void restageLearningRecord(const std::optional<QByteArray> &envelopeData, const QDateTime &occurredAt,
                               const QSet<QUuid> &server, QSet<QUuid> &queued, const QString &scope);
    // Learning rows that ended for want of their subject pushed again once the subject is here.
    void reopenLearningRowsWithLocalSubject();
    // The journal clean-up shared by a discarded and a rewound bootstrap; never fails.
    void clearJournalForNewBootstrap();
    void skipOpenDeltaRows(std::vector<JournalRow> &rows);
    void retireDeltaRows(std::vector<JournalRow> &rows);

    StoredIncomingJournal &m_journal;
    StoredIncomingAppliers &m_appliers;
    StoredIncomingMediaPreparation &m_incomingMedia;
    LocalContentRestaging *m_restaging;
    bool m_reStagedByRewoundBootstrap = false;
};

} // namespace tavrel
