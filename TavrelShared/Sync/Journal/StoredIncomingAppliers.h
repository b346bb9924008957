#pragma once

// Writes one incoming change (a journalled `RawSyncEnvelope`) into the library rows of the selected
// scope, by kind: the library tree, settings, card notes and study notes, calendar entries, deck
// installations and learning events, refolding what a learning event changes. Nothing here saves:
// the caller (the apply loop, a conflict resolution) saves once after a change, or rolls the shared
// context back when an applier throws, so a change lands whole or not at all.
//
// Failures: `SyncError` decoding for a payload that does not read, `AwaitingParent` when a parent row
// is missing, `EncodingError` for a value a row cannot hold (nothing of the change is written), the
// store's own errors otherwise. Row lookups answer an invalid row for "none" and treat a failed fetch
// as none.
//
// Each kind's applier, with the lookups of its rows, is in the file named for its group:
//   "folder", "deck", "note" (a card's note), "card"            StoredIncomingAppliersLibrary.cpp
//   "settings"                                                  StoredIncomingAppliersSettings.cpp
//   "studyNote", "studyNoteBlock", "studyNoteCardOrigin"        StoredIncomingAppliersStudyNotes.cpp
//   "activityEvent"                                             StoredIncomingAppliersActivity.cpp
//   "calendarEvent", "classSchedule", "classScheduleException"  StoredIncomingAppliersCalendar.cpp
//   "deckInstallation"                                          StoredIncomingAppliersDeckInstallations.cpp
//   "reviewEvent", "practiceAttempt", "schedulerPolicyEvent"    StoredIncomingAppliersLearning.cpp
// The dispatch by kind is in StoredIncomingAppliers.cpp; removals and bookkeeping in
// StoredIncomingAppliersRemoval.cpp. The rows are written by the row writers of Persistence/Models,
// which the local stores share.

#include "CardContent/JSONValue.h"
#include "Media/MediaStore.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Protocol/SyncIncomingPages.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

class LearningEngine;

class StoredIncomingAppliers {
public:
    using Clock = std::function<QDateTime()>;

    struct Collaborators {
        // Supplies the fold's scheduling function; without one, refolds are skipped.
        std::shared_ptr<LearningEngine> learningEngine;
        // Owned by the container; without one, images are not registered.
        MediaStore *mediaStore = nullptr;
        Clock now;
    };

    StoredIncomingAppliers(store::ModelContext context, const persistence::SelectedScope &scopeProvider,
                           Collaborators collaborators);

    // The one entry: the applier of the envelope's kind (exact text), then the images the new
    // version names are staged for their owner. "reviewState" applies nothing when optional; other
    // kinds fail with decoding.
    void applyEnvelope(const RawSyncEnvelope &envelope);

    // Image owners wait for the caller's save: the media index writes through a connection of its
    // own, which would wait for the write lock this unit of work holds and fail. The caller records
    // them with attachStagedMedia once it has saved, or drops them with discardStagedMedia when it
    // rolls back, so an owner is recorded only for a change that was stored.
    // An upsert of a kind that carries images stages every image of its payload for its owner.
    void stageEnvelopeMedia(const RawSyncEnvelope &envelope);
    void stageMedia(const std::optional<JSONValue> &payload, const MediaOwner &owner);
    // In one change of the index, skipping images the store does not hold. A failure (an index that
    // cannot be written) leaves the owners to the repair at the library's next open, which records
    // the owner of every image a card or study note shows; the stored change stands either way.
    void attachStagedMedia();
    void discardStagedMedia() { m_stagedMedia.clear(); }
    // Drops the owners staged after the first `kept` (a change rolled back inside a larger unit).
    void discardStagedMediaFrom(std::size_t kept)
    {
        if (m_stagedMedia.size() > kept)
            m_stagedMedia.erase(m_stagedMedia.begin() + std::ptrdiff_t(kept), m_stagedMedia.end());
    }
    [[nodiscard]] const MediaOwnerships &stagedMedia() const { return m_stagedMedia; }

    // The library tree (StoredIncomingAppliersLibrary.cpp).
    void applyFolder(const RawSyncEnvelope &envelope);
    void applyDeck(const RawSyncEnvelope &envelope);
    void applyNote(const RawSyncEnvelope &envelope);
    void applyCard(const RawSyncEnvelope &envelope);
    // Settings, daily goal and study plans (StoredIncomingAppliersSettings.cpp).
    void applySettings(const RawSyncEnvelope &envelope);
    // Study notes (StoredIncomingAppliersStudyNotes.cpp).
    void applyStudyNote(const RawSyncEnvelope &envelope);
    void applyStudyNoteBlock(const RawSyncEnvelope &envelope);
    void applyStudyNoteCardOrigin(const RawSyncEnvelope &envelope);
    // The activity feed (StoredIncomingAppliersActivity.cpp).
    void applyActivityEvent(const RawSyncEnvelope &envelope);
    // Calendar entries (StoredIncomingAppliersCalendar.cpp).
    void applyCalendarEvent(const RawSyncEnvelope &envelope);
    void applyClassSchedule(const RawSyncEnvelope &envelope);
    void applyClassScheduleException(const RawSyncEnvelope &envelope);
    // Store pack installations (StoredIncomingAppliersDeckInstallations.cpp).
    void applyDeckInstallation(const RawSyncEnvelope &envelope);
    // Reviews, practice attempts and scheduler-policy changes (StoredIncomingAppliersLearning.cpp).
    void applyLearningEvent(const RawSyncEnvelope &envelope);

    // Rebuild a memory unit's card state, or a deck's scheduler descriptor, from the stored history
    // (StoredIncomingAppliersLearning.cpp).
    void refoldMemoryUnit(const QUuid &memoryUnitID);
    void refreshDeckSchedulerPolicy(persistence::PersistedDeck &deck);
    // Records that a card carrying the unit left the library; never fails.
    void retireMemoryUnit(const QUuid &memoryUnitID, const QUuid &cardID);
    void retireCardMemoryUnit(const persistence::PersistedFlashcard &card);

    // Removes what the library holds for one synced entity of any kind, retiring the memory units
    // of the cards it takes; an unknown kind or a missing entity changes nothing
    // (StoredIncomingAppliersRemoval.cpp, deleteStudyNote in StoredIncomingAppliersStudyNotes.cpp).
    void removeLocalEntity(const QString &kind, const QUuid &entityID);
    void deleteStudyNote(const QUuid &noteID);
    // Forgets the entity's outbox, issue and conflict rows; never fails.
    void discardSyncBookkeeping(const QString &kind, const QUuid &entityID);

    // Every journal row of the scope waiting for a parent becomes pending again; answers how many.
    // Throws the fetch's error; the caller saves.
    std::int64_t releaseAwaitingParentRows();
    // A new deck or note was inserted: the rows waiting for a parent are released once the journal has
    // nothing else to apply (StoredIncomingJournal::applyNextIncoming), not at each insert, where
    // children that came before their parents would be tried again once per parent.
    void noteParentInserted() { m_parentInserted = true; }
    [[nodiscard]] bool takeParentInserted() { return std::exchange(m_parentInserted, false); }

    // Row lookups of the selected scope, each in its kind's file.
    [[nodiscard]] persistence::PersistedFolder folderRow(const QUuid &folderID) const;
    [[nodiscard]] persistence::PersistedDeck deckRow(const QUuid &deckID) const;
    [[nodiscard]] persistence::PersistedNote noteRow(const QUuid &noteID) const;
    [[nodiscard]] persistence::PersistedFlashcard flashcardRow(const QUuid &cardID) const;
    [[nodiscard]] persistence::PersistedFlashcard memoryUnitCardRow(const QUuid &memoryUnitID) const;
    [[nodiscard]] persistence::PersistedRetiredMemoryUnit retiredMemoryUnitRow(const QUuid &memoryUnitID) const;
    [[nodiscard]] persistence::PersistedDailyGoal dailyGoalRow() const;
    [[nodiscard]] persistence::PersistedUserSettings userSettingsRow(bool createIfMissing);
    [[nodiscard]] persistence::PersistedDeckStudyPlan studyPlanRow(const QUuid &deckOrFolderID) const;
    [[nodiscard]] persistence::PersistedStudyNote studyNoteRow(const QUuid &noteID) const;
    [[nodiscard]] persistence::PersistedStudyNoteBlock studyNoteBlockRow(const QUuid &blockID) const;
    // Throws the fetch's error.
    [[nodiscard]] std::vector<persistence::PersistedStudyNoteBlock> studyNoteBlockRows(const QUuid &noteID) const;
    [[nodiscard]] persistence::PersistedStudyNoteCardOrigin studyNoteCardOriginRow(const QUuid &cardID) const;
    [[nodiscard]] persistence::PersistedActivityEvent activityEventRow(const QUuid &eventID) const;
    [[nodiscard]] persistence::PersistedPersonalCalendarEvent calendarEventRow(const QUuid &eventID) const;
    [[nodiscard]] persistence::PersistedClassSchedule classScheduleRow(const QUuid &scheduleID) const;
    [[nodiscard]] persistence::PersistedClassScheduleException classScheduleExceptionRow(const QUuid &exceptionID) const;
    [[nodiscard]] persistence::PersistedDeckInstallation deckInstallationRow(const QUuid &installationID) const;

    // An envelope position as a sibling order: optional sign and digits only, else 0.
    [[nodiscard]] static std::int64_t orderFromPosition(const std::optional<QString> &position);

    // The study notes changed since the set was last emptied; posted by the caller after its save.
    [[nodiscard]] const QSet<QUuid> &changedStudyNoteIDs() const { return m_changedStudyNoteIDs; }
    void clearChangedStudyNoteIDs() { m_changedStudyNoteIDs.clear(); }
    [[nodiscard]] QSet<QUuid> takeChangedStudyNoteIDs() { return std::exchange(m_changedStudyNoteIDs, {}); }
    void restoreChangedStudyNoteIDs(QSet<QUuid> ids) { m_changedStudyNoteIDs = std::move(ids); }

private:
    [[nodiscard]] QString scope() const { return m_scopeProvider.selectedScopeId(); }
    // Unlinks the folder's decks, so that removing the folder's row takes the folder alone.
    void releaseFolder(const persistence::PersistedFolder &folder);

    // A const lookup fetches through a copy of the handle: the context itself is shared.
    mutable store::ModelContext m_context;
    const persistence::SelectedScope &m_scopeProvider;
    std::shared_ptr<LearningEngine> m_learningEngine;
    MediaStore *m_mediaStore;
    Clock m_now;
    QSet<QUuid> m_changedStudyNoteIDs;
    MediaOwnerships m_stagedMedia;
    bool m_parentInserted = false;
};

} // namespace tavrel
