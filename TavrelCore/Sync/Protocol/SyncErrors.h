#pragma once

// Stand-in with the protocol's own shapes until its error and outcome records are merged in.

#include "Foundation/Error.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace tavrel {

class SyncError : public Error {
public:
    enum class Kind { server, rateLimited, mediaUnavailable, feedRewound, decoding, incomingJournalFull, localApplicationFailed };

    [[nodiscard]] static SyncError server(int status, std::optional<QString> code)
    {
        SyncError error(Kind::server);
        error.m_status = status;
        error.m_code = std::move(code);
        return error;
    }
    [[nodiscard]] static SyncError rateLimited(std::optional<QDateTime> retryAfter)
    {
        SyncError error(Kind::rateLimited);
        error.m_instant = std::move(retryAfter);
        return error;
    }
    [[nodiscard]] static SyncError decoding(const std::string & = {}) { return SyncError(Kind::decoding); }
    [[nodiscard]] static SyncError localApplicationFailed() { return SyncError(Kind::localApplicationFailed); }

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] int status() const noexcept { return m_status; }
    [[nodiscard]] const std::optional<QString> &code() const noexcept { return m_code; }
    [[nodiscard]] const std::optional<QDateTime> &retryAfter() const noexcept { return m_instant; }

    friend bool operator==(const SyncError &a, const SyncError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_code == b.m_code && a.m_instant == b.m_instant;
    }

private:
    explicit SyncError(Kind kind) : Error("sync error"), m_kind(kind) {}

    Kind m_kind;
    int m_status = 0;
    std::optional<QString> m_code;
    std::optional<QDateTime> m_instant;
};

class SyncOutcome {
public:
    enum class Case {
        cooldown,
        pending,
        attention,
        rejected,
        signedOut,
        protocolUpgradeRequired,
        localApplicationFailed,
        offline,
        synced,
        sessionExpired,
        scopeSelectionRequired,
    };

    [[nodiscard]] static SyncOutcome cooldown(QDateTime until) { return SyncOutcome(Case::cooldown, 0, std::move(until)); }
    [[nodiscard]] static SyncOutcome pending(std::int64_t count) { return SyncOutcome(Case::pending, count); }
    [[nodiscard]] static SyncOutcome attention(std::int64_t conflicts) { return SyncOutcome(Case::attention, conflicts); }
    [[nodiscard]] static SyncOutcome rejected(std::int64_t items) { return SyncOutcome(Case::rejected, items); }
    [[nodiscard]] static SyncOutcome signedOut() { return SyncOutcome(Case::signedOut); }
    [[nodiscard]] static SyncOutcome localApplicationFailed() { return SyncOutcome(Case::localApplicationFailed); }
    [[nodiscard]] static SyncOutcome offline() { return SyncOutcome(Case::offline); }
    [[nodiscard]] static SyncOutcome synced() { return SyncOutcome(Case::synced); }
    [[nodiscard]] static SyncOutcome scopeSelectionRequired() { return SyncOutcome(Case::scopeSelectionRequired); }

    [[nodiscard]] Case outcomeCase() const noexcept { return m_case; }
    [[nodiscard]] std::int64_t count() const noexcept { return m_count; }
    [[nodiscard]] const QDateTime &until() const noexcept { return m_until; }

    [[nodiscard]] QString description() const
    {
        switch (m_case) {
        case Case::cooldown: return QStringLiteral("cooldown(until: %1 +0000)").arg(m_until.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        case Case::pending: return QStringLiteral("pending(%1)").arg(m_count);
        case Case::attention: return QStringLiteral("attention(conflicts: %1)").arg(m_count);
        case Case::rejected: return QStringLiteral("rejected(items: %1)").arg(m_count);
        case Case::signedOut: return QStringLiteral("signedOut");
        case Case::protocolUpgradeRequired: return QStringLiteral("protocolUpgradeRequired");
        case Case::localApplicationFailed: return QStringLiteral("localApplicationFailed");
        case Case::offline: return QStringLiteral("offline");
        case Case::synced: return QStringLiteral("synced");
        case Case::sessionExpired: return QStringLiteral("sessionExpired");
        case Case::scopeSelectionRequired: return QStringLiteral("scopeSelectionRequired");
        }
        return {};
    }

    friend bool operator==(const SyncOutcome &, const SyncOutcome &) = default;

private:
    explicit SyncOutcome(Case outcomeCase, std::int64_t count = 0, QDateTime until = {})
        : m_case(outcomeCase), m_count(count), m_until(std::move(until))
    {
    }

    Case m_case;
    std::int64_t m_count;
    QDateTime m_until;
};

} // namespace tavrel
