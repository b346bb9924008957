#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Foundation/Uuid.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Journal/StoredIncomingMediaPreparation.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncErrors.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace tavrel {

using namespace persistence;

namespace {

using AppliersMember = void (StoredIncomingAppliers::*)(const RawSyncEnvelope &);

struct AppliersDispatchEntry {
    QStringView kind;
    AppliersMember apply;
};

// The kinds are compared as exact text: a kind that differs only in letter case is unknown. Each
// applier is in the file the header's list names for its kind.
const std::array<AppliersDispatchEntry, 16> &appliersDispatchTable()
{
    using A = StoredIncomingAppliers;
    static const std::array<AppliersDispatchEntry, 16> table{{
        {u"folder", &A::applyFolder},
        {u"deck", &A::applyDeck},
        {u"note", &A::applyNote},
        {u"card", &A::applyCard},
        {u"settings", &A::applySettings},
        {u"calendarEvent", &A::applyCalendarEvent},
        {u"classSchedule", &A::applyClassSchedule},
        {u"classScheduleException", &A::applyClassScheduleException},
        {u"deckInstallation", &A::applyDeckInstallation},
        {u"studyNote", &A::applyStudyNote},
        {u"studyNoteBlock", &A::applyStudyNoteBlock},
        {u"studyNoteCardOrigin", &A::applyStudyNoteCardOrigin},
        {u"activityEvent", &A::applyActivityEvent},
        {u"reviewEvent", &A::applyLearningEvent},
        {u"practiceAttempt", &A::applyLearningEvent},
        {u"schedulerPolicyEvent", &A::applyLearningEvent},
    }};
    return table;
}

} // namespace

StoredIncomingAppliers::StoredIncomingAppliers(store::ModelContext context, const SelectedScope &scopeProvider,
                                               Collaborators collaborators)
    : m_context(std::move(context)),
      m_scopeProvider(scopeProvider),
      m_learningEngine(std::move(collaborators.learningEngine)),
      m_mediaStore(collaborators.mediaStore),
      m_now(collaborators.now ? std::move(collaborators.now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

std::int64_t StoredIncomingAppliers::releaseAwaitingParentRows()
{
    // One statement: a library restored children first releases thousands of rows at once, and
    // reading each whole row back would hold the window for the length of that read.
    return m_context.execute({PersistedIncomingSyncEnvelope::entityName.toString(),
                              QStringLiteral("UPDATE {@table} SET {statusRaw} = ?1, {@version} = {@version} + 1 "
                                             "WHERE {scopeId} = ?2 AND {statusRaw} = ?3"),
                              {rawValue(IncomingApplyStatus::pending), scope(),
                               rawValue(IncomingApplyStatus::awaitingParent)}});
}

void StoredIncomingAppliers::applyEnvelope(const RawSyncEnvelope &envelope)
{
    bool applied = false;
    for (const auto &entry : appliersDispatchTable()) {
        if (envelope.kind == entry.kind) {
            (this->*entry.apply)(envelope);
            applied = true;
            break;
        }
    }
    if (!applied) {
        // A review state is the server's own derived value: this client recomputes it from the history.
        if (envelope.kind != u"reviewState")
            throw SyncError::decoding("unknown incoming kind " + envelope.kind.toStdString());
        if (envelope.compatibility != SyncCompatibilityClass::optional)
            throw SyncError::decoding("a required review state cannot be applied");
    }
    stageEnvelopeMedia(envelope);
}

void StoredIncomingAppliers::stageEnvelopeMedia(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt)
        return;
    if (const auto owner = StoredIncomingMediaPreparation::mediaOwner(envelope.kind, envelope.entityID, envelope.parentID))
        stageMedia(envelope.payload, *owner);
}

void StoredIncomingAppliers::stageMedia(const std::optional<JSONValue> &payload, const MediaOwner &owner)
{
    if (!m_mediaStore || !payload)
        return;
    const QSet<QUuid> found = ContentSyncMapper::attachmentIDs(*payload);
    std::vector<QUuid> ids(found.begin(), found.end());
    // In a fixed order, so that the index is written the same way every time.
    std::sort(ids.begin(), ids.end(), [](const QUuid &a, const QUuid &b) { return uuidLowerText(a) < uuidLowerText(b); });
    for (const QUuid &id : ids)
        m_stagedMedia.emplace_back(id, owner);
}

void StoredIncomingAppliers::attachStagedMedia()
{
    const MediaOwnerships staged = std::exchange(m_stagedMedia, {});
    if (staged.empty() || !m_mediaStore)
        return;
    try {
        (void)m_mediaStore->attachEach(staged);
    } catch (const std::exception &) {
        // The change is stored; its owners are recorded by the repair at the next open.
    }
}

std::int64_t StoredIncomingAppliers::orderFromPosition(const std::optional<QString> &position)
{
    if (!position || position->isEmpty())
        return 0;
    const QString &text = *position;
    qsizetype at = 0;
    const bool negative = text.front() == u'-';
    if (text.front() == u'+' || negative)
        ++at;
    if (at == text.size())
        return 0;
    // Accumulated towards the negative side, whose range is one larger, so INT64_MIN reads too.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text.at(at).unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c - u'0';
        if (value < (lowest + digit) / 10)
            return 0;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == lowest)
        return 0;
    return -value;
}

} // namespace tavrel
