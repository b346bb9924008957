#pragma once

// Words shared by the incoming journal's intake, its apply loop and the per-kind appliers: the
// failure that holds a row until its parent arrives, the fixed issue entities, the version table
// of what this client applies.

#include "Persistence/Models/PersistedRecords.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncIncomingPages.h"

#include <QString>
#include <QUuid>

#include <array>
#include <exception>

namespace tavrel {

// Raised by an applier when the row it hangs on (a card's deck or note, a note's deck) is not here
// yet; the apply loop keeps the journal row as "awaitingParent" instead of parking it.
struct AwaitingParent final : std::exception {
    [[nodiscard]] const char *what() const noexcept override { return "awaiting parent"; }
};

namespace IncomingJournalIDs {
// The entity of the journal-budget issue ("syncJournal").
[[nodiscard]] const QUuid &journalBudgetIssueID();
// The entity of the issue recorded when the save after an applied row fails ("syncJournal").
[[nodiscard]] const QUuid &journalSaveIssueID();
// The entity an incoming issue carries when its row's envelope does not decode.
[[nodiscard]] const QUuid &undecodableEnvelopeID();
} // namespace IncomingJournalIDs

namespace IncomingJournalTexts {
inline constexpr const char *syncJournalKind = "syncJournal";
inline constexpr const char *applyFailedCode = "incoming_apply_failed";
[[nodiscard]] QString applyFailedMessage();
[[nodiscard]] QString applySaveFailedMessage();
[[nodiscard]] QString collisionMessage();
} // namespace IncomingJournalTexts

// The statuses of rows still waiting for something: every status but "applied" and "skipped".
[[nodiscard]] const std::array<IncomingApplyStatus, 5> &openIncomingStatuses();

// Envelope version 2 with the one schema version this client applies for the kind.
[[nodiscard]] bool isSupportedVersion(const RawSyncEnvelope &envelope);
// Learning events and review states: applied without revision, supersession or collision checks.
[[nodiscard]] bool isNonContentKind(const QString &kind);

} // namespace tavrel
