/*
 * Describes, in one immutable table, how the rows of each scoped record class are found and
 * re-keyed when they change scope, and hands out ordered lists of pointers into that table. The
 * scope passes walk those lists: census and deletion use only the entity name, while adoption also
 * follows the move rule. For classes moved by key, the pass fetches the identity columns in the
 * listed order and passes their values to the key builder, which picks the key format by the
 * class's form. Identity order, key form and list order are therefore contracts between the table
 * and its users.
 */
#include "LibraryLocation/Scopes/ScopedClasses.h"

#include "ObjectStore/Value.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/ScopedKeys.h"

namespace tavrel::scopes {

using namespace persistence;

namespace {

// The order of `identity` is kept and becomes the order of the values that scopedKeyFor reads by
// index, so it must match what `form` expects.
template <class T>
ScopedClass keyedClass(typename T::Property key, std::initializer_list<typename T::Property> identity, KeyForm form)
{
    ScopedClass c{T::entityName.toString(), MoveRule::key, T::propertyName(key), {}, form};
    for (const auto property : identity)
        c.identity.push_back(T::propertyName(property));
    return c;
}

// The identifying property needn't be the row's own id: the card origin uses cardId and the
// learning outbox eventId.
template <class T>
ScopedClass uuidKeyed(typename T::Property key, typename T::Property id)
{
    return keyedClass<T>(key, {id}, KeyForm::uuid);
}

// For classes identified by a kind and an entity id. Kind must come first, since scopedKeyFor
// reads it as text from position 0 and the id from position 1.
template <class T>
ScopedClass entityKeyed()
{
    using P = typename T::Property;
    return keyedClass<T>(P::scopedEntityKey, {P::kind, P::entityId}, KeyForm::entity);
}

// For classes moved without a key. The key property and identity stay empty and the uuid form is
// only a filler, so such a class mustn't be passed to scopedKeyFor, which would read identity[0]
// of an empty span.
template <class T>
ScopedClass otherClass(MoveRule rule)
{
    return {T::entityName.toString(), rule, {}, {}, KeyForm::uuid};
}

// Every scoped class once.
struct ScopedClassTable {
    ScopedClass folder = uuidKeyed<PersistedFolder>(PersistedFolder::Property::scopedKey, PersistedFolder::Property::id);
    ScopedClass deck = uuidKeyed<PersistedDeck>(PersistedDeck::Property::scopedKey, PersistedDeck::Property::id);
    ScopedClass card = uuidKeyed<PersistedFlashcard>(PersistedFlashcard::Property::scopedKey, PersistedFlashcard::Property::id);
    // Plain rows only get a new scopeId, with no check for collisions.
    ScopedClass reviewState = otherClass<PersistedReviewState>(MoveRule::plain);
    ScopedClass note = uuidKeyed<PersistedNote>(PersistedNote::Property::scopedKey, PersistedNote::Property::id);
    ScopedClass studyNote = uuidKeyed<PersistedStudyNote>(PersistedStudyNote::Property::scopedKey, PersistedStudyNote::Property::id);
    ScopedClass studyNoteBlock = uuidKeyed<PersistedStudyNoteBlock>(PersistedStudyNoteBlock::Property::scopedKey,
                                                                    PersistedStudyNoteBlock::Property::id);
    ScopedClass cardOrigin = uuidKeyed<PersistedStudyNoteCardOrigin>(PersistedStudyNoteCardOrigin::Property::scopedKey,
                                                                     PersistedStudyNoteCardOrigin::Property::cardId);
    ScopedClass reviewEvent = uuidKeyed<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::scopedKey,
                                                                    PersistedReviewEventRecord::Property::id);
    ScopedClass practiceAttempt = uuidKeyed<PersistedPracticeAttemptRecord>(
        PersistedPracticeAttemptRecord::Property::scopedKey, PersistedPracticeAttemptRecord::Property::id);
    ScopedClass policyEvent = uuidKeyed<PersistedSchedulerPolicyEventRecord>(
        PersistedSchedulerPolicyEventRecord::Property::scopedKey, PersistedSchedulerPolicyEventRecord::Property::id);
    // Under the singleton rule the target's row wins: the source rows are removed if the target
    // already has one, and otherwise move over.
    ScopedClass dailyGoal = otherClass<PersistedDailyGoal>(MoveRule::singleton);
    ScopedClass activity = uuidKeyed<PersistedActivityEvent>(PersistedActivityEvent::Property::scopedKey,
                                                             PersistedActivityEvent::Property::id);
    // Identified by two values, the deck id first and then the scope kind, which may be null.
    ScopedClass studyPlan = keyedClass<PersistedDeckStudyPlan>(
        PersistedDeckStudyPlan::Property::scopedKey,
        {PersistedDeckStudyPlan::Property::deckId, PersistedDeckStudyPlan::Property::scopeKindRaw}, KeyForm::studyPlan);
    ScopedClass calendarEvent = uuidKeyed<PersistedPersonalCalendarEvent>(
        PersistedPersonalCalendarEvent::Property::scopedKey, PersistedPersonalCalendarEvent::Property::id);
    ScopedClass classSchedule = uuidKeyed<PersistedClassSchedule>(PersistedClassSchedule::Property::scopedKey,
                                                                  PersistedClassSchedule::Property::id);
    ScopedClass scheduleException = uuidKeyed<PersistedClassScheduleException>(
        PersistedClassScheduleException::Property::scopedKey, PersistedClassScheduleException::Property::id);
    ScopedClass contentOutbox = entityKeyed<PersistedContentOutboxEntry>();
    ScopedClass learningOutbox = uuidKeyed<PersistedLearningOutboxEntry>(
        PersistedLearningOutboxEntry::Property::scopedEventKey, PersistedLearningOutboxEntry::Property::eventId);
    // The delivery key is text and not a UUID, hence the text form.
    ScopedClass incoming = keyedClass<PersistedIncomingSyncEnvelope>(
        PersistedIncomingSyncEnvelope::Property::scopedDeliveryKey, {PersistedIncomingSyncEnvelope::Property::deliveryKey},
        KeyForm::text);
    ScopedClass syncState = otherClass<PersistedSyncState>(MoveRule::singleton);
    ScopedClass knownRevision = entityKeyed<PersistedKnownRevision>();
    ScopedClass conflict = entityKeyed<PersistedSyncConflict>();
    ScopedClass issue = entityKeyed<PersistedSyncIssue>();
    ScopedClass recoveryCopy = otherClass<PersistedSyncRecoveryCopy>(MoveRule::plain);
    ScopedClass clock = otherClass<PersistedInstallationClock>(MoveRule::singleton);
    ScopedClass mediaSync = uuidKeyed<PersistedMediaSyncMetadata>(PersistedMediaSyncMetadata::Property::scopedAttachmentKey,
                                                                  PersistedMediaSyncMetadata::Property::localAttachmentId);
    // This class and the checkpoint below are both keyed by memoryUnitId. Collisions are looked up
    // per entity, so the same unit in both classes is no conflict.
    ScopedClass retiredUnit = uuidKeyed<PersistedRetiredMemoryUnit>(PersistedRetiredMemoryUnit::Property::scopedMemoryUnitKey,
                                                                    PersistedRetiredMemoryUnit::Property::memoryUnitId);
    ScopedClass settings = otherClass<PersistedUserSettings>(MoveRule::singleton);
    ScopedClass checkpoint = uuidKeyed<PersistedStateCheckpoint>(PersistedStateCheckpoint::Property::scopedMemoryUnitKey,
                                                                 PersistedStateCheckpoint::Property::memoryUnitId);
    ScopedClass installation = uuidKeyed<PersistedDeckInstallation>(PersistedDeckInstallation::Property::scopedKey,
                                                                    PersistedDeckInstallation::Property::id);
};

// The table is built once, on first use, and is never changed afterwards. The pointers handed out
// in the lists therefore stay valid and can be compared or kept.
const ScopedClassTable &table()
{
    static const ScopedClassTable classes;
    return classes;
}

// A null value or one of another type gives the null UUID, so building a key doesn't fail on such
// a row.
QUuid uuidOf(const store::Value &value)
{
    const auto *id = value.getIf<QUuid>();
    return id ? *id : QUuid();
}

// A null value or one of another type gives an empty text. Where null must stay distinct from
// empty, as for the study plan's kind, this helper isn't used.
QString textOf(const store::Value &value)
{
    const auto *text = value.getIf<QString>();
    return text ? *text : QString();
}

} // namespace

// `identity` must hold the values of scopedClass.identity in that order, as rescopeRows fetches
// them. Nothing checks its length: the uuid and text forms read one value, the entity and
// study-plan forms two. The result is compared with the keys stored in the target scope, so it
// must be built exactly as those were.
QString scopedKeyFor(const ScopedClass &scopedClass, const QString &scope, std::span<const store::Value> identity)
{
    switch (scopedClass.form) {
    case KeyForm::uuid:
        return ScopedKeys::scopedKey(scope, uuidOf(identity[0]));
    case KeyForm::text:
        return ScopedKeys::scopedDeliveryKey(scope, textOf(identity[0]));
    case KeyForm::entity:
        return ScopedKeys::scopedEntityKey(scope, textOf(identity[0]), uuidOf(identity[1]));
    case KeyForm::studyPlan: {
        // A missing kind is passed on as no value rather than as an empty text, so the key builder
        // can tell the two apart.
        const auto *kind = identity[1].getIf<QString>();
        return ScopedKeys::studyPlanKey(scope, uuidOf(identity[0]), kind ? std::optional<QString>(*kind) : std::nullopt);
    }
    }
    // Each case above returns, so only a form matching none of them gets here.
    return {};
}

// The classes whose rows prove that a scope exists. The sync state is the one class of the table
// left out, so a scope holding nothing but a sync-state row is neither listed by storedScopes nor
// reported by scopeHasRows.
const std::vector<const ScopedClass *> &censusClasses()
{
    const auto &t = table();
    // The table is complete before this vector is built and so is destroyed after it, which keeps
    // the addresses valid for the vector's whole life.
    static const std::vector<const ScopedClass *> classes{
        &t.folder, &t.deck, &t.card, &t.reviewState, &t.note, &t.studyNote, &t.studyNoteBlock, &t.cardOrigin,
        &t.reviewEvent, &t.practiceAttempt, &t.policyEvent, &t.dailyGoal, &t.activity, &t.studyPlan, &t.calendarEvent,
        &t.classSchedule, &t.scheduleException, &t.contentOutbox, &t.learningOutbox, &t.incoming, &t.knownRevision,
        &t.conflict, &t.issue, &t.recoveryCopy, &t.clock, &t.mediaSync, &t.retiredUnit, &t.settings, &t.checkpoint,
        &t.installation};
    return classes;
}

// Holds every class of the table, in the order deleteScope removes them. Dependents come before
// what they hang on: cards before notes and decks, blocks before study notes, decks before
// folders. A class added to the table must be added here too, or its rows outlive their scope.
const std::vector<const ScopedClass *> &deletionClasses()
{
    const auto &t = table();
    static const std::vector<const ScopedClass *> classes{
        &t.reviewState, &t.card, &t.note, &t.studyNoteBlock, &t.studyNote, &t.cardOrigin, &t.deck, &t.folder,
        &t.reviewEvent, &t.practiceAttempt, &t.policyEvent, &t.dailyGoal, &t.activity, &t.studyPlan, &t.calendarEvent,
        &t.classSchedule, &t.scheduleException, &t.contentOutbox, &t.learningOutbox, &t.incoming, &t.syncState,
        &t.knownRevision, &t.conflict, &t.issue, &t.recoveryCopy, &t.clock, &t.mediaSync, &t.retiredUnit, &t.settings,
        &t.checkpoint, &t.installation};
    return classes;
}

// The positions are fixed: adoptLibraryRows reads folder, deck and card as elements 0, 1 and 2 and
// keeps their collisions in separate lists.
const std::vector<const ScopedClass *> &adoptionLibraryClasses()
{
    const auto &t = table();
    static const std::vector<const ScopedClass *> classes{&t.folder, &t.deck, &t.card};
    return classes;
}

// Kept out of both adoption lists because adoption moves the review states in a step of its own,
// after the cards.
const ScopedClass &reviewStateClass()
{
    return table().reviewState;
}

// Holds every class except folder, deck, card and review state, which adoption handles earlier, so
// no class is moved twice. Unlike the census, it includes the sync state. adoptLibraryRows chooses
// the kind of move from each entry's rule.
const std::vector<const ScopedClass *> &adoptionOtherClasses()
{
    const auto &t = table();
    static const std::vector<const ScopedClass *> classes{
        &t.note, &t.studyNote, &t.studyNoteBlock, &t.cardOrigin, &t.reviewEvent, &t.practiceAttempt, &t.policyEvent,
        &t.dailyGoal, &t.activity, &t.studyPlan, &t.calendarEvent, &t.classSchedule, &t.scheduleException,
        &t.contentOutbox, &t.learningOutbox, &t.incoming, &t.syncState, &t.knownRevision, &t.conflict, &t.issue,
        &t.recoveryCopy, &t.clock, &t.mediaSync, &t.retiredUnit, &t.settings, &t.checkpoint, &t.installation};
    return classes;
}

} // namespace tavrel::scopes
