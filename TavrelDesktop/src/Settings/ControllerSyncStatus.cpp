/*
 * Presents the sync controller's status as text, counts and a fraction for the settings panel.
 * Each getter fetches the status afresh and shapes it through the presenter or a small conversion,
 * while the controller's status signal tells the panel when to read again. Requests go straight to
 * the controller and are dropped once it is gone.
 */
#include "Settings/ControllerSyncStatus.h"

#include "Library/LibraryRecords.h"
#include "Sync/SyncController.h"
#include "ViewModels/Sync/CloudSyncStatusPresenter.h"

#include <algorithm>
#include <limits>

namespace tavrel {

namespace {

int clampedCount(std::int64_t count)
{
    // Narrows without wrapping: -3 becomes 0, and 3,000,000,000 becomes 2,147,483,647.
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, std::numeric_limits<int>::max()));
}

} // namespace

ControllerSyncStatus::ControllerSyncStatus(SyncController &controller, std::function<QDateTime()> now, QObject *parent)
    : SyncStatusSource(parent), m_controller(&controller),
      m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
{
    connect(&controller, &SyncController::statusChanged, this, &SyncStatusSource::changed);
}

CloudSyncStatus ControllerSyncStatus::status() const
{
    // A destroyed controller reads as sync switched off, which spares the getters their own null
    // checks.
    return m_controller ? m_controller->status() : CloudSyncStatus::off();
}

bool ControllerSyncStatus::isSyncing() const
{
    return status().phase.isSyncing();
}

QString ControllerSyncStatus::title() const
{
    return CloudSyncStatusPresenter::title(status());
}

QString ControllerSyncStatus::detail() const
{
    return CloudSyncStatusPresenter::detail(status(), m_now());
}

QString ControllerSyncStatus::lastSyncText() const
{
    // Held in a local so that the test and the dereference see the same status.
    const CloudSyncStatus current = status();
    return current.lastSuccessfulSyncAt ? relativeFullUnitsText(*current.lastSuccessfulSyncAt, m_now()) : QString();
}

int ControllerSyncStatus::outgoingPending() const
{
    return clampedCount(status().outgoingPending);
}

int ControllerSyncStatus::incomingPending() const
{
    return clampedCount(status().incomingPending);
}

int ControllerSyncStatus::attentionCount() const
{
    const CloudSyncStatus current = status();
    // Added first and clamped afterwards: 2 conflicts and 3 rejected items give 5.
    return clampedCount(current.conflicts + current.rejectedItems);
}

bool ControllerSyncStatus::isBootstrapping() const
{
    return CloudSyncStatusPresenter::isBootstrapping(status());
}

double ControllerSyncStatus::bootstrapFraction() const
{
    // -1 lies outside the range of real fractions, so "no progress known" stays distinct from a
    // restore at 0.
    return CloudSyncStatusPresenter::bootstrapFraction(status()).value_or(-1.0);
}

QString ControllerSyncStatus::bootstrapPercentText() const
{
    return CloudSyncStatusPresenter::bootstrapPercentText(status()).value_or(QString());
}

void ControllerSyncStatus::refreshStatus()
{
    if (m_controller)
        m_controller->refreshStatus();
}

void ControllerSyncStatus::syncNow()
{
    if (m_controller)
        m_controller->syncNow();
}

} // namespace tavrel
