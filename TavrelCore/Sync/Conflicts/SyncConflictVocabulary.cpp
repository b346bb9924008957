/*
 * Gives the conflict enums their raw texts and reads two of them back, decides which resolutions a
 * conflict offers, and words the errors. Reading is lenient: a text it does not know becomes a
 * default value instead of an error. Offers combine the conflict's state with the enabled set
 * carried in its summary. An error has two texts, a log line fixed at construction and a user
 * message made on request.
 */
#include "Sync/Conflicts/SyncConflictVocabulary.h"

#include "Sync/Conflicts/SyncConflictPresenter.h"

namespace tavrel {

QString rawValue(SyncConflictOrigin origin)
{
    // There is no default case, so a compiler can warn when a new enumerator has no text here; the
    // empty string is left for a value outside the enumerators.
    switch (origin) {
    case SyncConflictOrigin::pushConflict: return QStringLiteral("pushConflict");
    case SyncConflictOrigin::incomingCollision: return QStringLiteral("incomingCollision");
    case SyncConflictOrigin::bootstrapMissing: return QStringLiteral("bootstrapMissing");
    }
    return {};
}

QString rawValue(SyncConflictResolutionState state)
{
    return state == SyncConflictResolutionState::needsRemoteSnapshot ? QStringLiteral("needsRemoteSnapshot")
                                                                     : QStringLiteral("unresolved");
}

SyncConflictOrigin readConflictOrigin(const QString &originRaw)
{
    return fromRawValue<SyncConflictOrigin>(originRaw).value_or(SyncConflictOrigin::pushConflict);
}

// Only the exact text written by rawValue() gives needsRemoteSnapshot; changing it in one place
// alone would turn such a conflict into unresolved and widen its choices.
SyncConflictResolutionState readResolutionState(const QString &resolutionStateRaw)
{
    return resolutionStateRaw == u"needsRemoteSnapshot" ? SyncConflictResolutionState::needsRemoteSnapshot
                                                        : SyncConflictResolutionState::unresolved;
}

QString rawValue(ConflictResolution resolution)
{
    switch (resolution) {
    case ConflictResolution::keepLocal: return QStringLiteral("keepLocal");
    case ConflictResolution::takeServer: return QStringLiteral("takeServer");
    case ConflictResolution::saveCopy: return QStringLiteral("saveCopy");
    }
    return {};
}

const QSet<ConflictResolution> &SyncConflictRollout::enabledResolutions()
{
    static const QSet<ConflictResolution> all{ConflictResolution::keepLocal, ConflictResolution::takeServer,
                                              ConflictResolution::saveCopy};
    return all;
}

QList<ConflictResolution> SyncConflictSummary::availableResolutions() const
{
    // While the remote snapshot is needed, only keepLocal is offered, the one choice that does not
    // use the remote side.
    const QList<ConflictResolution> byState =
        resolutionState == SyncConflictResolutionState::needsRemoteSnapshot
            ? QList<ConflictResolution>{ConflictResolution::keepLocal}
            : QList<ConflictResolution>{ConflictResolution::keepLocal, ConflictResolution::takeServer,
                                        ConflictResolution::saveCopy};
    QList<ConflictResolution> offered;
    // The loop walks byState, not the set, since a QSet has no fixed order: with takeServer and
    // keepLocal enabled, an unresolved conflict offers keepLocal, then takeServer. If keepLocal is
    // not enabled, a conflict needing its snapshot offers nothing.
    for (ConflictResolution resolution : byState)
        if (enabledResolutions.contains(resolution))
            offered.append(resolution);
    return offered;
}

namespace {

// Log wording with the raw resolution and kind texts, kept apart from the sentences in
// userMessage().
std::string syncConflictLogText(SyncConflictError::Code code, const std::optional<ConflictResolution> &resolution,
                                const QString &kind)
{
    switch (code) {
    case SyncConflictError::Code::resolutionUnavailable:
        return "resolution unavailable: " + (resolution ? rawValue(*resolution).toStdString() : std::string());
    case SyncConflictError::Code::copyUnsupported: return "copy unsupported for kind " + kind.toStdString();
    case SyncConflictError::Code::mediaUnavailable: return "an image of the cloud version is unavailable";
    case SyncConflictError::Code::notFound: return "conflict not found";
    case SyncConflictError::Code::remoteSnapshotUnavailable: return "cloud side unavailable";
    case SyncConflictError::Code::localSnapshotUnavailable: return "device side unavailable";
    }
    return "sync conflict error";
}

} // namespace

// The base class is built before the members, so the log text reads kind before it is moved into
// m_kind.
SyncConflictError::SyncConflictError(Code code, std::optional<ConflictResolution> resolution, QString kind)
    : Error(syncConflictLogText(code, resolution, kind)), m_code(code), m_resolution(resolution), m_kind(std::move(kind))
{
}

// The factories fill in only what the code's texts need: a resolution here, a kind in
// copyUnsupported(), nothing in the others.
SyncConflictError SyncConflictError::resolutionUnavailable(ConflictResolution resolution)
{
    return {Code::resolutionUnavailable, resolution, QString()};
}
SyncConflictError SyncConflictError::copyUnsupported(const QString &kind) { return {Code::copyUnsupported, {}, kind}; }
SyncConflictError SyncConflictError::mediaUnavailable() { return {Code::mediaUnavailable, {}, QString()}; }
SyncConflictError SyncConflictError::notFound() { return {Code::notFound, {}, QString()}; }
SyncConflictError SyncConflictError::remoteSnapshotUnavailable()
{
    return {Code::remoteSnapshotUnavailable, {}, QString()};
}
SyncConflictError SyncConflictError::localSnapshotUnavailable()
{
    return {Code::localSnapshotUnavailable, {}, QString()};
}

QString SyncConflictError::userMessage() const
{
    switch (m_code) {
    case Code::resolutionUnavailable:
        return QStringLiteral("That option isn’t available in this version of the app yet.");
    case Code::copyUnsupported:
        // m_kind holds the raw kind, so studyNoteBlock gives "Note paragraph can’t be kept as a
        // copy."
        return SyncConflictPresenter::kindLabel(m_kind) + QStringLiteral(" can’t be kept as a copy.");
    case Code::mediaUnavailable:
        return QStringLiteral("An image for the cloud version couldn’t be downloaded. Try again when you’re online.");
    // A resolved conflict is no longer found, so a second attempt on the same id ends with this
    // message.
    case Code::notFound: return QStringLiteral("This conflict has already been resolved.");
    case Code::remoteSnapshotUnavailable:
        return QStringLiteral("The cloud version isn’t downloaded yet. Sync again, then choose.");
    case Code::localSnapshotUnavailable: return QStringLiteral("This device’s version is no longer available.");
    }
    return {};
}

} // namespace tavrel
