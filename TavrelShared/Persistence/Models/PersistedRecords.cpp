/*
 * Supplies the definitions behind the declared records and gathers their entity descriptions into
 * one schema list. The two property functions are named in the conflict record's field list, where
 * they set the default origin and resolution state. A record type needs both its definition macro
 * and its entry in currentRecordTypes().
 */
#include "Persistence/Models/PersistedRecords.h"

#include "Persistence/Models/RecordJSONForm.h"

namespace tavrel::persistence {

using namespace declare;

// Takes the property by value and returns it with the default added, which lets a field list name
// this function in the same place as plain or unique.
store::Property pushConflictOrigin(store::Property p)
{
    return p.defaultsTo(QStringLiteral("pushConflict"));
}

// The word is stored as text, so changing the literal affects the default alone and leaves rows
// already written with the old word.
store::Property unresolvedState(store::Property p)
{
    return p.defaultsTo(QStringLiteral("unresolved"));
}

// The macros run in the same order as the entries of currentRecordTypes(), so a type left out of
// one list shows up when the two are compared.
TAVREL_DEFINE_RECORD(PersistedFolder)
TAVREL_DEFINE_RECORD(PersistedDeck)
TAVREL_DEFINE_RECORD(PersistedFlashcard)
TAVREL_DEFINE_RECORD(PersistedReviewState)
TAVREL_DEFINE_RECORD(PersistedReviewEventRecord)
TAVREL_DEFINE_RECORD(PersistedPracticeAttemptRecord)
TAVREL_DEFINE_RECORD(PersistedSchedulerPolicyEventRecord)
TAVREL_DEFINE_RECORD(PersistedDailyGoal)
TAVREL_DEFINE_RECORD(PersistedActivityEvent)
TAVREL_DEFINE_RECORD(PersistedDeckStudyPlan)
TAVREL_DEFINE_RECORD(PersistedPersonalCalendarEvent)
TAVREL_DEFINE_RECORD(PersistedClassSchedule)
TAVREL_DEFINE_RECORD(PersistedClassScheduleException)
TAVREL_DEFINE_RECORD(PersistedLocalDataScope)
TAVREL_DEFINE_RECORD(PersistedNote)
TAVREL_DEFINE_RECORD(PersistedContentOutboxEntry)
TAVREL_DEFINE_RECORD(PersistedLearningOutboxEntry)
TAVREL_DEFINE_RECORD(PersistedIncomingSyncEnvelope)
TAVREL_DEFINE_RECORD(PersistedSyncState)
TAVREL_DEFINE_RECORD(PersistedKnownRevision)
TAVREL_DEFINE_RECORD(PersistedSyncConflict)
TAVREL_DEFINE_RECORD(PersistedSyncIssue)
TAVREL_DEFINE_RECORD(PersistedSyncRecoveryCopy)
TAVREL_DEFINE_RECORD(PersistedInstallationClock)
TAVREL_DEFINE_RECORD(PersistedMediaSyncMetadata)
TAVREL_DEFINE_RECORD(PersistedRetiredMemoryUnit)
TAVREL_DEFINE_RECORD(PersistedUserSettings)
TAVREL_DEFINE_RECORD(PersistedStateCheckpoint)
TAVREL_DEFINE_RECORD(PersistedDeckInstallation)
TAVREL_DEFINE_RECORD(PersistedStudyNote)
TAVREL_DEFINE_RECORD(PersistedStudyNoteBlock)
TAVREL_DEFINE_RECORD(PersistedStudyNoteCardOrigin)
TAVREL_DEFINE_RECORD(PersistedMediaRecord)
TAVREL_DEFINE_RECORD(PersistedAccountDeletion)

std::vector<store::EntityDescription> currentRecordTypes()
{
    // This list is kept by hand: a type that has both of its macros but no entry here still
    // compiles, yet is absent from the returned schema. Each call builds a new vector.
    return {
        PersistedFolder::description(),
        PersistedDeck::description(),
        PersistedFlashcard::description(),
        PersistedReviewState::description(),
        PersistedReviewEventRecord::description(),
        PersistedPracticeAttemptRecord::description(),
        PersistedSchedulerPolicyEventRecord::description(),
        PersistedDailyGoal::description(),
        PersistedActivityEvent::description(),
        PersistedDeckStudyPlan::description(),
        PersistedPersonalCalendarEvent::description(),
        PersistedClassSchedule::description(),
        PersistedClassScheduleException::description(),
        PersistedLocalDataScope::description(),
        PersistedNote::description(),
        PersistedContentOutboxEntry::description(),
        PersistedLearningOutboxEntry::description(),
        PersistedIncomingSyncEnvelope::description(),
        PersistedSyncState::description(),
        PersistedKnownRevision::description(),
        PersistedSyncConflict::description(),
        PersistedSyncIssue::description(),
        PersistedSyncRecoveryCopy::description(),
        PersistedInstallationClock::description(),
        PersistedMediaSyncMetadata::description(),
        PersistedRetiredMemoryUnit::description(),
        PersistedUserSettings::description(),
        PersistedStateCheckpoint::description(),
        PersistedDeckInstallation::description(),
        PersistedStudyNote::description(),
        PersistedStudyNoteBlock::description(),
        PersistedStudyNoteCardOrigin::description(),
        PersistedMediaRecord::description(),
        PersistedAccountDeletion::description(),
    };
}

} // namespace tavrel::persistence
