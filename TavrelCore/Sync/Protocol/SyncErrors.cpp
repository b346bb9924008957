/*
 * Builds the sync path's errors and turns errors and cycle outcomes into text for logs. Each
 * factory composes its log line first, hands it to the private constructor with the kind, then
 * fills in the value that kind carries. Both `rawValue` overloads look names up by enum position,
 * and the log lines and `description` take their case names from them.
 */
#include "Sync/Protocol/SyncErrors.h"

#include <QTimeZone>

#include <array>

namespace tavrel {

namespace {

std::string syncErrorLogText(SyncError::Kind kind)
{
    return "sync error: " + rawValue(kind).toStdString();
}

} // namespace

// Sets the kind and log text alone; status, code, instant, text and epoch keep their empty or zero
// defaults, so a factory assigns just what its kind carries and `operator==` can compare every
// field.
SyncError::SyncError(Kind kind, std::string logText) : Error(std::move(logText)), m_kind(kind) {}

SyncError SyncError::server(int status, std::optional<QString> code)
{
    // Status 409 with code "stale" logs "sync error: server 409 stale"; without a code the text
    // ends after 409.
    SyncError error(Kind::server, syncErrorLogText(Kind::server) + " " + std::to_string(status) +
                                      (code ? " " + code->toStdString() : std::string()));
    error.m_status = status;
    // Moved last, because the log text above still reads `code`.
    error.m_code = std::move(code);
    return error;
}

SyncError SyncError::rateLimited(std::optional<QDateTime> retryAfter)
{
    SyncError error(Kind::rateLimited, syncErrorLogText(Kind::rateLimited));
    error.m_instant = std::move(retryAfter);
    return error;
}

SyncError SyncError::mediaUnavailable(QString text)
{
    SyncError error(Kind::mediaUnavailable, syncErrorLogText(Kind::mediaUnavailable) + " " + text.toStdString());
    error.m_text = std::move(text);
    return error;
}

SyncError SyncError::feedRewound(std::int64_t restoreEpoch)
{
    SyncError error(Kind::feedRewound, syncErrorLogText(Kind::feedRewound) + " " + std::to_string(restoreEpoch));
    error.m_epoch = restoreEpoch;
    return error;
}

SyncError SyncError::decoding(const std::string &detail)
{
    // The detail isn't kept in a field, which is why two decoding errors with different details
    // compare equal.
    return SyncError(Kind::decoding, syncErrorLogText(Kind::decoding) + (detail.empty() ? "" : ": " + detail));
}

SyncError SyncError::incomingJournalFull()
{
    return SyncError(Kind::incomingJournalFull, syncErrorLogText(Kind::incomingJournalFull));
}

SyncError SyncError::localApplicationFailed()
{
    return SyncError(Kind::localApplicationFailed, syncErrorLogText(Kind::localApplicationFailed));
}

QString rawValue(SyncError::Kind kind)
{
    // Must follow the declaration order of `SyncError::Kind`, since the enum value is the index:
    // `feedRewound` is 3 and picks the fourth name. A case inserted in the enum alone shifts the
    // later names.
    static const std::array<QString, 7> names{QStringLiteral("server"),
                                              QStringLiteral("rateLimited"),
                                              QStringLiteral("mediaUnavailable"),
                                              QStringLiteral("feedRewound"),
                                              QStringLiteral("decoding"),
                                              QStringLiteral("incomingJournalFull"),
                                              QStringLiteral("localApplicationFailed")};
    return names[static_cast<std::size_t>(kind)];
}

// Rethrows to recover the type, so `failure` must hold an exception: rethrowing a null pointer is
// undefined. Anything other than a `SyncError` gives false.
bool isSyncError(const std::exception_ptr &failure, SyncError::Kind kind)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SyncError &error) {
        return error.kind() == kind;
    } catch (...) {
        return false;
    }
}

QString rawValue(SyncOutcome::Case outcomeCase)
{
    // Same order as `SyncOutcome::Case`, for the same reason.
    static const std::array<QString, 11> names{QStringLiteral("cooldown"),
                                               QStringLiteral("pending"),
                                               QStringLiteral("attention"),
                                               QStringLiteral("rejected"),
                                               QStringLiteral("signedOut"),
                                               QStringLiteral("protocolUpgradeRequired"),
                                               QStringLiteral("localApplicationFailed"),
                                               QStringLiteral("offline"),
                                               QStringLiteral("synced"),
                                               QStringLiteral("sessionExpired"),
                                               QStringLiteral("scopeSelectionRequired")};
    return names[static_cast<std::size_t>(outcomeCase)];
}

QString SyncOutcome::description() const
{
    const QString name = rawValue(m_case);
    switch (m_case) {
    case Case::cooldown:
        return name + QStringLiteral("(until: ") +
               m_until.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QStringLiteral(" +0000)");
    case Case::pending:
        return name + QLatin1Char('(') + QString::number(m_count) + QLatin1Char(')');
    case Case::attention:
        return name + QStringLiteral("(conflicts: ") + QString::number(m_count) + QLatin1Char(')');
    case Case::rejected:
        return name + QStringLiteral("(items: ") + QString::number(m_count) + QLatin1Char(')');
    // These cases carry no value. A new case that has one needs its own branch, or its value is
    // silently left out.
    default:
        return name;
    }
}

} // namespace tavrel
