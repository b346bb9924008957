/*
 * Supplies the fixed identifiers and user messages of the incoming journal and classifies its
 * statuses, kinds and versions. The identifiers and the status list are static and returned by
 * reference, so they stay valid after the call. The kind checks compare exact, case-sensitive
 * text.
 */
#include "Sync/Journal/IncomingJournalVocabulary.h"

#include "Sync/Protocol/SyncConflictSnapshots.h"

namespace tavrel {

namespace {

// QUuid::fromString gives a null identifier for malformed text instead of failing, so a mistyped
// literal would go unnoticed.
QUuid fixedID(const char *text)
{
    return QUuid::fromString(QLatin1String(text));
}

} // namespace

const QUuid &IncomingJournalIDs::journalBudgetIssueID()
{
    static const QUuid id = fixedID("00000000-0000-0000-0000-00000000B001");
    return id;
}

const QUuid &IncomingJournalIDs::journalSaveIssueID()
{
    static const QUuid id = fixedID("00000000-0000-0000-0000-00000000B002");
    return id;
}

const QUuid &IncomingJournalIDs::undecodableEnvelopeID()
{
    static const QUuid id = fixedID("00000000-0000-0000-0000-00000000B003");
    return id;
}

QString IncomingJournalTexts::applyFailedMessage()
{
    return QStringLiteral("A change to this item from another device couldn't be applied on this device. It is kept "
                          "and retried on every sync; a later change to the same item replaces it.");
}

QString IncomingJournalTexts::applySaveFailedMessage()
{
    return QStringLiteral("Changes from the cloud couldn't be saved on this device. They are kept and retried on the "
                          "next sync.");
}

QString IncomingJournalTexts::collisionMessage()
{
    return QStringLiteral("This item also changed on another device.");
}

const std::array<IncomingApplyStatus, 5> &openIncomingStatuses()
{
    using S = IncomingApplyStatus;
    // A new status that still waits for something has to be added here, and the array size in the
    // return type raised with it.
    static constexpr std::array statuses{S::pending, S::waitingForMedia, S::awaitingParent, S::parked,
                                         S::blockedUnsupported};
    return statuses;
}

bool isNonContentKind(const QString &kind)
{
    return kind == u"reviewEvent" || kind == u"practiceAttempt" || kind == u"schedulerPolicyEvent"
        || kind == u"reviewState";
}

bool isSupportedVersion(const RawSyncEnvelope &envelope)
{
    if (envelope.envelopeVersion != 2)
        return false;
    static const std::array<const char16_t *, 15> schemaOne{
        u"folder",         u"deck",          u"note",       u"card",
        u"settings",       u"calendarEvent", u"classSchedule", u"classScheduleException",
        u"deckInstallation", u"studyNote",   u"studyNoteBlock", u"studyNoteCardOrigin",
        u"activityEvent",  u"schedulerPolicyEvent", u"reviewState"};
    // These two kinds are at schema version 2 and therefore absent from the table: a "reviewEvent"
    // at version 1 is refused, as is a "card" at version 2.
    if (envelope.kind == u"reviewEvent" || envelope.kind == u"practiceAttempt")
        return envelope.schemaVersion == 2;
    for (const auto *kind : schemaOne)
        if (envelope.kind == QStringView(kind))
            return envelope.schemaVersion == 1;
    // A kind not listed is unsupported at every version.
    return false;
}

} // namespace tavrel
