/*
 * Presents one sync conflict and carries out the resolution chosen for it. The constructor runs
 * load, which reads the conflict from the repository into a summary, a title payload and two
 * display sides; the getters answer from that stored state without another lookup. Resolutions
 * also arrive as raw strings, which the string overloads parse and pass to the enum versions.
 * startResolving launches the resolve coroutine, which reports through the busy, error and
 * resolved properties and calls the completion callback on success.
 */
#include "ViewModels/Sync/SyncConflictDetailViewModel.h"

#include "Foundation/PublishedValue.h"

#include <QPointer>
#include <QVariantList>

namespace tavrel {

QVariantMap syncConflictSideMap(const SyncConflictPresenter::Side &side)
{
    QVariantList fields;
    fields.reserve(side.fields.size());
    for (const SyncConflictPresenter::Field &field : side.fields)
        fields.append(QVariantMap{{QStringLiteral("label"), field.label}, {QStringLiteral("value"), field.value}});
    // rawJSON is empty text both when there is none and when it really is empty; hasRawJSON tells
    // the two apart.
    return {{QStringLiteral("isDeleted"), side.isDeleted},
            {QStringLiteral("fields"), fields},
            {QStringLiteral("rawJSON"), side.rawJSON.value_or(QString())},
            {QStringLiteral("hasRawJSON"), side.rawJSON.has_value()},
            {QStringLiteral("mediaCount"), side.mediaCount}};
}

std::optional<JSONValue> syncConflictTitlePayload(const SyncConflictDetail &detail)
{
    // The local payload wins. A local record without a payload falls through to the cloud record,
    // so the title can still be built from that one.
    if (detail.local && detail.local->payload)
        return detail.local->payload;
    if (detail.remote)
        return detail.remote->payload;
    return std::nullopt;
}

SyncConflictDetailViewModel::SyncConflictDetailViewModel(QUuid conflictID,
                                                         std::shared_ptr<SyncConflictRepository> repository,
                                                         std::function<void()> onResolved, QObject *parent)
    : QObject(parent), m_conflictID(conflictID), m_repository(std::move(repository)), m_onResolved(std::move(onResolved))
{
    // Signals emitted during construction reach no outside listener, so the first values have to
    // be read through the getters.
    load();
}

QString SyncConflictDetailViewModel::conflictIdText() const { return m_conflictID.toString(QUuid::WithoutBraces); }

void SyncConflictDetailViewModel::load()
{
    // A missing repository is treated like a conflict that is not found.
    const std::optional<SyncConflictDetail> detail = m_repository ? m_repository->conflictDetail(m_conflictID) : std::nullopt;
    if (!detail) {
        // The signal is sent only if a summary was really dropped, so a first load that finds
        // nothing stays silent.
        if (m_summary) {
            m_summary.reset();
            emit summaryChanged();
        }
        return;
    }
    m_summary = detail->summary;
    m_titlePayload = syncConflictTitlePayload(*detail);
    const QString &kind = detail->summary.kind;
    // The sides mark deletion differently: the local one by its "delete" operation, the remote one
    // by having a deletion time. A side with no record is built from empty values and marked as
    // not deleted, so absence does not show as a deletion.
    SyncConflictPresenter::Side local =
        detail->local ? SyncConflictPresenter::side(kind, detail->local->payload, detail->local->parentID,
                                                    detail->local->position, detail->local->op == u"delete")
                      : SyncConflictPresenter::side(kind, std::nullopt, std::nullopt, std::nullopt, false);
    SyncConflictPresenter::Side remote =
        detail->remote ? SyncConflictPresenter::side(kind, detail->remote->payload, detail->remote->parentID,
                                                     detail->remote->position, detail->remote->deletedAt.has_value())
                       : SyncConflictPresenter::side(kind, std::nullopt, std::nullopt, std::nullopt, false);
    // Settings show only the fields that differ, which needs both sides complete, so this comes
    // after both are built and before they are moved into the members.
    if (kind == u"settings")
        std::tie(local, remote) = SyncConflictPresenter::changedFieldsOnly(local, remote);
    // Signals follow the state they announce: title() also reads the payload stored above, so that
    // must be in place before this one.
    emit summaryChanged();
    m_localSide = std::move(local);
    emit localSideChanged();
    m_remoteSide = std::move(remote);
    emit remoteSideChanged();
}

QString SyncConflictDetailViewModel::title() const
{
    if (!m_summary)
        return QStringLiteral("Conflict");
    return SyncConflictPresenter::title(m_summary->kind, m_titlePayload);
}

QString SyncConflictDetailViewModel::subtitle() const
{
    return m_summary ? SyncConflictPresenter::kindLabel(m_summary->kind) : QString();
}

bool SyncConflictDetailViewModel::isSettingsConflict() const { return m_summary && m_summary->kind == u"settings"; }

QList<ConflictResolution> SyncConflictDetailViewModel::offeredResolutions() const
{
    // Without a summary no choices are offered.
    return m_summary ? m_summary->availableResolutions() : QList<ConflictResolution>{};
}

QString SyncConflictDetailViewModel::actionTitle(ConflictResolution resolution) const
{
    // Labels name a deletion when the chosen side is one. If the item was deleted here and edited
    // in the cloud, keepLocal reads "Keep Deletion" while takeServer keeps its ordinary label.
    // Without a summary the ordinary labels are used.
    switch (resolution) {
    case ConflictResolution::keepLocal:
        return m_summary && m_summary->isLocalDeletion ? QStringLiteral("Keep Deletion")
                                                       : QStringLiteral("Keep This Device’s");
    case ConflictResolution::takeServer:
        return m_summary && m_summary->isRemoteTombstone ? QStringLiteral("Accept Deletion")
                                                         : QStringLiteral("Use the Cloud’s");
    case ConflictResolution::saveCopy: return QStringLiteral("Keep Both");
    }
    return {};
}

bool SyncConflictDetailViewModel::requiresConfirmation(ConflictResolution resolution) const
{
    if (!m_summary)
        return false;
    // Asks exactly when the chosen side is a deletion, using the same flags as actionTitle, so the
    // "Keep Deletion" and "Accept Deletion" buttons are the ones that confirm.
    switch (resolution) {
    case ConflictResolution::keepLocal: return m_summary->isLocalDeletion;
    case ConflictResolution::takeServer: return m_summary->isRemoteTombstone;
    case ConflictResolution::saveCopy: return false;
    }
    return false;
}

// The texts assume the chosen side is a deletion and do not check it, so they fit only after
// requiresConfirmation has returned true.
QString SyncConflictDetailViewModel::confirmationMessage(ConflictResolution resolution)
{
    switch (resolution) {
    case ConflictResolution::keepLocal:
        return QStringLiteral("You deleted this item on this device. Keeping your version deletes it in the cloud and "
                              "on your other devices.");
    case ConflictResolution::takeServer:
        return QStringLiteral("This item was deleted on another device. Taking the cloud version removes it from this "
                              "device too. This can’t be undone.");
    case ConflictResolution::saveCopy: return QString();
    }
    return {};
}

QString SyncConflictDetailViewModel::helpText(ConflictResolution resolution)
{
    switch (resolution) {
    case ConflictResolution::keepLocal: return QStringLiteral("Sends this device’s version to the cloud.");
    case ConflictResolution::takeServer: return QStringLiteral("Replaces this device’s version with the cloud one.");
    case ConflictResolution::saveCopy:
        return QStringLiteral("Applies the cloud version and saves yours as a separate copy.");
    }
    return {};
}

QString SyncConflictDetailViewModel::actionTitle(const QString &resolution) const
{
    // A string that names no resolution gives an empty optional, which the string overloads turn
    // into empty text or false.
    const auto parsed = fromRawValue<ConflictResolution>(resolution);
    return parsed ? actionTitle(*parsed) : QString();
}

bool SyncConflictDetailViewModel::requiresConfirmation(const QString &resolution) const
{
    const auto parsed = fromRawValue<ConflictResolution>(resolution);
    return parsed && requiresConfirmation(*parsed);
}

QString SyncConflictDetailViewModel::confirmationMessage(const QString &resolution) const
{
    const auto parsed = fromRawValue<ConflictResolution>(resolution);
    return parsed ? confirmationMessage(*parsed) : QString();
}

QString SyncConflictDetailViewModel::helpText(const QString &resolution) const
{
    const auto parsed = fromRawValue<ConflictResolution>(resolution);
    return parsed ? helpText(*parsed) : QString();
}

void SyncConflictDetailViewModel::startResolving(const QString &resolution)
{
    // An unknown name is ignored. The continuation is empty because resolve reports its outcome
    // through properties and the callback.
    if (const auto parsed = fromRawValue<ConflictResolution>(resolution))
        QCoro::connect(resolve(*parsed), this, [] {});
}

QCoro::Task<void> SyncConflictDetailViewModel::resolve(ConflictResolution resolution)
{
    // A second request during a running one ends here, so a double press sends one resolution.
    // After a failure the flag is false again and a retry can pass.
    if (m_isResolving || !m_repository)
        co_return;
    // Turns null if this object is destroyed during the wait, which a plain this pointer could not
    // show.
    QPointer<SyncConflictDetailViewModel> self(this);
    // The old failure goes before the spinner shows, so no frame holds both.
    publishValue(this, m_errorMessage, std::optional<QString>(), &SyncConflictDetailViewModel::errorMessageChanged);
    publishValue(this, m_isResolving, true, &SyncConflictDetailViewModel::isResolvingChanged);
    // Kept alive across the wait, whatever happens to this view model meanwhile.
    const std::shared_ptr<SyncConflictRepository> repository = m_repository;
    // Failures are only recorded in the handlers and published later, because at that point this
    // object may already be gone and its members must not be touched.
    std::optional<QString> failure;
    try {
        co_await repository->resolve(m_conflictID, resolution);
    } catch (const SyncConflictError &error) {
        failure = error.userMessage();
    } catch (...) {
        // Catching everything else lets the code below run and clear the busy flag after an
        // unexpected error too.
        failure = QStringLiteral("This change couldn’t be resolved. Please try again.");
    }
    // Must come before any member is used after the wait.
    if (!self)
        co_return;
    if (failure) {
        publishValue(this, m_errorMessage, failure, &SyncConflictDetailViewModel::errorMessageChanged);
    } else {
        publishValue(this, m_isResolved, true, &SyncConflictDetailViewModel::isResolvedChanged);
        // Runs only on success, and the callback may be empty. It may also destroy this object,
        // for example by closing its view, hence the second test of self below.
        if (m_onResolved)
            m_onResolved();
    }
    // The busy flag drops last, so the error or the resolved state is already visible when it
    // does.
    if (self)
        publishValue(this, m_isResolving, false, &SyncConflictDetailViewModel::isResolvingChanged);
}

QVariantMap SyncConflictDetailViewModel::localSideMap() const { return syncConflictSideMap(m_localSide); }
QVariantMap SyncConflictDetailViewModel::remoteSideMap() const { return syncConflictSideMap(m_remoteSide); }

QStringList SyncConflictDetailViewModel::offeredResolutionNames() const
{
    QStringList names;
    // These are the same raw strings that the string overloads parse, in the order the summary
    // offers them.
    for (ConflictResolution resolution : offeredResolutions())
        names << rawValue(resolution);
    return names;
}

} // namespace tavrel
