#pragma once

// The installation clock of one data scope: the sequence number and hybrid clock value that each new
// local learning event takes, and the advance past every clock seen on events of other installations.
// Pure rules over the stored row; the outbox and the sync journal keep the row in their store context.

#include "Foundation/Error.h"
#include "LearningHistory/LearningEventClock.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tavrel {

// One row per data scope, as stored. The counter is kept wide because a stored value may lie outside
// the counter's range; the rules read it clamped to 0 ... LearningEventClock::maxLogicalCounter.
struct InstallationClockRow {
    QString scopeId;
    QUuid installationId;
    QUuid storeInstanceNonce;
    std::int64_t deviceSeq = 0;
    std::int64_t hlcPhysicalMillis = 0;
    std::int64_t hlcLogicalCounter = 0;

    // The row a scope starts with: everything at 0.
    [[nodiscard]] static InstallationClockRow fresh(QString scopeId, const QUuid &storeInstanceNonce,
                                                    const QUuid &installationId);

    // The stored clock, its counter clamped into range.
    [[nodiscard]] LearningEventClock clock() const noexcept;

    friend bool operator==(const InstallationClockRow &, const InstallationClockRow &) = default;
};

class LearningOutboxError : public Error {
public:
    enum class Case { sequenceExhausted };

    [[nodiscard]] static LearningOutboxError sequenceExhausted();

    [[nodiscard]] Case errorCase() const noexcept { return m_case; }

    friend bool operator==(const LearningOutboxError &a, const LearningOutboxError &b) noexcept
    {
        return a.m_case == b.m_case;
    }

private:
    explicit LearningOutboxError(Case errorCase);
    Case m_case;
};

struct IssuedLearningClock {
    std::int64_t deviceSeq = 0;
    LearningEventClock eventClock;

    friend bool operator==(const IssuedLearningClock &, const IssuedLearningClock &) = default;
};

namespace InstallationClock {

// The largest sequence number an installation issues: the largest integer a JSON reader that keeps
// numbers as doubles still reads exactly.
inline constexpr std::int64_t maximumDeviceSeq = 9'007'199'254'740'991; // 2^53 - 1

// Issues the next sequence number and clock value into `row`. When the installation identity now gives
// another identifier for the row's nonce, the row takes it and its sequence restarts (the clock stays).
// Throws LearningOutboxError::sequenceExhausted, leaving the row unchanged, once the sequence is used up.
[[nodiscard]] IssuedLearningClock issueNext(InstallationClockRow &row, const QUuid &installationIdForNonce,
                                            std::int64_t nowMillis);

// The clock an incoming change of another installation carries, when it has a usable one: a learning
// event kind, and an "eventClock" object whose "physicalMillis" is an integer of 0 or more and whose
// "logicalCounter" is an integer from 0 to LearningEventClock::maxLogicalCounter.
[[nodiscard]] std::optional<LearningEventClock> incomingClock(QStringView kind, const nlohmann::json &payload);

// Advances the row's clock past an incoming change's clock; the sequence number is not touched. True
// when the change carried a usable clock; a change without one leaves the row alone.
bool mergeIncoming(InstallationClockRow &row, QStringView kind, const nlohmann::json &payload,
                   std::int64_t nowMillis);

} // namespace InstallationClock

} // namespace tavrel
