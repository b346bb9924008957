/*
 * Turns the repository's conflicts and issues into plain row values and hands them to QML as lists
 * of maps. A reload builds both lists afresh, compares them with the held ones and replaces and
 * announces only what differs. The detail view models made here share the repository and carry a
 * callback that leads back into the reload, so a resolved conflict's row is read again rather than
 * removed by hand.
 */
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include "Sync/Conflicts/SyncConflictPresenter.h"

#include <QPointer>
#include <QVariantMap>

namespace tavrel {

// The conditions can overlap, so their order decides: a local deletion that still needs the remote
// snapshot reads as not downloaded yet, and one that is also a remote tombstone reads as deleted
// on another device.
QString syncConflictSubtitle(const SyncConflictSummary &summary)
{
    if (summary.resolutionState == SyncConflictResolutionState::needsRemoteSnapshot)
        return QStringLiteral("The cloud version isn’t downloaded yet — you can still keep this device’s version.");
    if (summary.isRemoteTombstone)
        return QStringLiteral("Deleted on another device");
    if (summary.isLocalDeletion)
        return QStringLiteral("You deleted it here; it changed in the cloud");
    if (summary.origin == SyncConflictOrigin::bootstrapMissing)
        return QStringLiteral("Missing from the cloud library");
    return QStringLiteral("Changed on this device and in the cloud");
}

SyncConflictListViewModel::SyncConflictListViewModel(std::shared_ptr<SyncConflictRepository> repository,
                                                     std::function<void()> onResolved, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_onResolved(std::move(onResolved))
{
    reload();
}

void SyncConflictListViewModel::reload()
{
    // Taken before the lists are replaced, because isEmpty() reads both members: going from two
    // rows to one emits no isEmptyChanged, going from one to none does.
    const bool wasEmpty = isEmpty();
    QList<SyncConflictListItem> items;
    QList<SyncIssueListItem> issues;
    if (m_repository) {
        for (const SyncConflictSummary &summary : m_repository->conflictSummaries()) {
            const std::optional<SyncConflictDetail> detail = m_repository->conflictDetail(summary.id);
            // A conflict without a detail keeps its row; its title is then made from the kind and
            // no payload.
            const std::optional<JSONValue> payload = detail ? syncConflictTitlePayload(*detail) : std::nullopt;
            items.append(SyncConflictListItem{summary.id, SyncConflictPresenter::title(summary.kind, payload),
                                              SyncConflictPresenter::kindLabel(summary.kind),
                                              syncConflictSubtitle(summary),
                                              summary.resolutionState ==
                                                  SyncConflictResolutionState::needsRemoteSnapshot});
        }
        for (const SyncIssueSummary &issue : m_repository->issueSummaries()) {
            QString code = issue.code;
            // For example, "too_large" becomes "too large"; the row keeps only this form.
            code.replace(u'_', u' ');
            issues.append(SyncIssueListItem{issue.id, SyncConflictPresenter::kindLabel(issue.kind), code, issue.message});
        }
    }
    // Equality covers every field and the order of rows, so a mere reordering counts as a change,
    // while an identical reload leaves QML's bindings alone.
    if (items != m_items) {
        m_items = std::move(items);
        emit itemsChanged();
    }
    if (issues != m_issues) {
        m_issues = std::move(issues);
        emit issuesChanged();
    }
    if (wasEmpty != isEmpty())
        emit isEmptyChanged();
}

std::unique_ptr<SyncConflictDetailViewModel> SyncConflictListViewModel::makeDetailViewModel(const QUuid &conflictID)
{
    if (!m_repository || !m_repository->conflictDetail(conflictID))
        return nullptr;
    // The caller owns the detail view model and may keep it longer than this list; the guarded
    // pointer turns null then, and the callback does nothing.
    QPointer<SyncConflictListViewModel> list(this);
    return std::make_unique<SyncConflictDetailViewModel>(conflictID, m_repository, [list] {
        if (!list)
            return;
        list->reload();
        if (list->m_onResolved)
            list->m_onResolved();
    });
}

// Runs on each read of the property, so QML gets a fresh copy that later reloads don't alter.
QVariantList SyncConflictListViewModel::itemMaps() const
{
    QVariantList maps;
    maps.reserve(m_items.size());
    for (const SyncConflictListItem &item : m_items)
        maps.append(QVariantMap{{QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("kindLabel"), item.kindLabel},
                                {QStringLiteral("subtitle"), item.subtitle},
                                {QStringLiteral("needsRemoteSnapshot"), item.needsRemoteSnapshot}});
    return maps;
}

QVariantList SyncConflictListViewModel::issueMaps() const
{
    QVariantList maps;
    maps.reserve(m_issues.size());
    for (const SyncIssueListItem &issue : m_issues)
        maps.append(QVariantMap{{QStringLiteral("id"), issue.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("kindLabel"), issue.kindLabel},
                                {QStringLiteral("code"), issue.code},
                                {QStringLiteral("message"), issue.message}});
    return maps;
}

} // namespace tavrel
