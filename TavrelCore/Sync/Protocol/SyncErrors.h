#pragma once

// The one failure type of the sync path (`SyncError`) and how one sync cycle ended (`SyncOutcome`).
// Neither carries a sentence a user reads: the status model and the conflict rows word them. A
// failure of the account side (AuthError: network, signedOut, unauthorized, sessionExpired) or a
// cancellation travels beside SyncError unchanged.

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
    enum class Kind {
        server,                 // status and optional backend error code of an answer outside 200-299
        rateLimited,            // 429, with the instant of its Retry-After when it reads
        mediaUnavailable,       // text: the media item's UUID text, or the failed check's reason
        feedRewound,            // 410 "sync_feed_rewound", with the server's restore epoch
        decoding,               // an answer, stored payload or stored record did not read
        incomingJournalFull,    // the incoming journal has no room for what was just received
        localApplicationFailed, // a change could not be saved on this device during the cycle
    };

    [[nodiscard]] static SyncError server(int status, std::optional<QString> code);
    [[nodiscard]] static SyncError rateLimited(std::optional<QDateTime> retryAfter);
    [[nodiscard]] static SyncError mediaUnavailable(QString text);
    [[nodiscard]] static SyncError feedRewound(std::int64_t restoreEpoch);
    // `detail` goes to the log text only (what did not read); equality ignores it.
    [[nodiscard]] static SyncError decoding(const std::string &detail = {});
    [[nodiscard]] static SyncError incomingJournalFull();
    [[nodiscard]] static SyncError localApplicationFailed();

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // server: the HTTP status; 0 for the others.
    [[nodiscard]] int status() const noexcept { return m_status; }
    // server: the backend's error code, when its error body carried one.
    [[nodiscard]] const std::optional<QString> &code() const noexcept { return m_code; }
    // rateLimited: the instant after which a retry is welcome.
    [[nodiscard]] const std::optional<QDateTime> &retryAfter() const noexcept { return m_instant; }
    // mediaUnavailable: the item or the reason; empty for the others.
    [[nodiscard]] const QString &text() const noexcept { return m_text; }
    // feedRewound: the restore epoch; 0 for the others.
    [[nodiscard]] std::int64_t restoreEpoch() const noexcept { return m_epoch; }

    // Same case and equal values; two absent codes or instants are equal.
    friend bool operator==(const SyncError &a, const SyncError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_code == b.m_code &&
               a.m_instant == b.m_instant && a.m_text == b.m_text && a.m_epoch == b.m_epoch;
    }

private:
    SyncError(Kind kind, std::string logText);

    Kind m_kind;
    int m_status = 0;
    std::optional<QString> m_code;
    std::optional<QDateTime> m_instant;
    QString m_text;
    std::int64_t m_epoch = 0;
};

// The case's name ("feedRewound"), for logs and test output.
[[nodiscard]] QString rawValue(SyncError::Kind kind);

// Whether a caught error is a SyncError of this kind.
[[nodiscard]] bool isSyncError(const std::exception_ptr &failure, SyncError::Kind kind);

// How one sync cycle ended; which error leads to which outcome is the engine's decision.
class SyncOutcome {
public:
    enum class Case {
        cooldown,                // until: no cycle runs before that instant
        pending,                 // count: changes still waiting
        attention,               // count: conflicts waiting for the user
        rejected,                // count: items refused and kept unsent
        signedOut,
        protocolUpgradeRequired,
        localApplicationFailed,
        offline,                 // the backend could not be reached or the cycle was cut short
        synced,
        sessionExpired,
        scopeSelectionRequired,
    };

    [[nodiscard]] static SyncOutcome cooldown(QDateTime until) { return SyncOutcome(Case::cooldown, 0, std::move(until)); }
    [[nodiscard]] static SyncOutcome pending(std::int64_t count) { return SyncOutcome(Case::pending, count); }
    [[nodiscard]] static SyncOutcome attention(std::int64_t conflicts) { return SyncOutcome(Case::attention, conflicts); }
    [[nodiscard]] static SyncOutcome rejected(std::int64_t items) { return SyncOutcome(Case::rejected, items); }
    [[nodiscard]] static SyncOutcome signedOut() { return SyncOutcome(Case::signedOut); }
    [[nodiscard]] static SyncOutcome protocolUpgradeRequired() { return SyncOutcome(Case::protocolUpgradeRequired); }
    [[nodiscard]] static SyncOutcome localApplicationFailed() { return SyncOutcome(Case::localApplicationFailed); }
    [[nodiscard]] static SyncOutcome offline() { return SyncOutcome(Case::offline); }
    [[nodiscard]] static SyncOutcome synced() { return SyncOutcome(Case::synced); }
    [[nodiscard]] static SyncOutcome sessionExpired() { return SyncOutcome(Case::sessionExpired); }
    [[nodiscard]] static SyncOutcome scopeSelectionRequired() { return SyncOutcome(Case::scopeSelectionRequired); }

    [[nodiscard]] Case outcomeCase() const noexcept { return m_case; }
    // pending, attention, rejected: the count; 0 for the others.
    [[nodiscard]] std::int64_t count() const noexcept { return m_count; }
    // cooldown: the instant; invalid for the others.
    [[nodiscard]] const QDateTime &until() const noexcept { return m_until; }

    // The trigger log's form: the case name, with its value in parentheses where it has one, labelled
    // as the case names it: pending(3), attention(conflicts: 2), rejected(items: 1),
    // cooldown(until: 2024-03-01 09:05:07 +0000) (UTC to the second).
    [[nodiscard]] QString description() const;

    // Same case and equal values; instants compare exactly.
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

// The case's name ("scopeSelectionRequired").
[[nodiscard]] QString rawValue(SyncOutcome::Case outcomeCase);

} // namespace tavrel
