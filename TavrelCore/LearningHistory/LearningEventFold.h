#pragma once

// Rebuilds a memory unit's scheduling state from its ordered history of
// reviews and its deck's policy events, with quarantine and checkpoints.

#include "Foundation/Error.h"
#include "LearningHistory/LearningEventClock.h"
#include "LearningHistory/SchedulerPolicyEvent.h"
#include "LearningHistory/StateCheckpoint.h"
#include "Library/ReviewState.h"
#include "Study/ReviewRecords.h"
#include "Study/SessionEngineContract.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace tavrel {

class LearningEngine;

struct LearningFoldInput {
    std::vector<ReviewEvent> reviews;
    std::vector<SchedulerPolicyEvent> policyEvents;
    QHash<QUuid, LearningEventOrderKey> orderKeys;
    QHash<QUuid, QString> timezoneIDs;
    std::optional<StateCheckpoint> checkpoint;

    // A copy with `review` appended under a key that sorts after every key an installation can issue.
    [[nodiscard]] LearningFoldInput appendingPendingReview(const ReviewEvent &review, const QString &timezoneID) const;
};

class LearningEventFoldError : public Error {
public:
    enum class Case { missingOrderKey, unsupportedPolicy, invalidPolicy, unrecognizedState };

    [[nodiscard]] static LearningEventFoldError missingOrderKey(const QUuid &eventID);
    [[nodiscard]] static LearningEventFoldError unsupportedPolicy(const SchedulerDescriptor &descriptor);
    [[nodiscard]] static LearningEventFoldError invalidPolicy();
    [[nodiscard]] static LearningEventFoldError unrecognizedState();

    [[nodiscard]] Case errorCase() const noexcept { return m_case; }
    [[nodiscard]] const QUuid &eventID() const noexcept { return m_eventID; }
    [[nodiscard]] const SchedulerDescriptor &descriptor() const noexcept { return m_descriptor; }

    friend bool operator==(const LearningEventFoldError &a, const LearningEventFoldError &b) noexcept
    {
        return a.m_case == b.m_case && a.m_eventID == b.m_eventID && a.m_descriptor == b.m_descriptor;
    }

private:
    LearningEventFoldError(Case errorCase, QUuid eventID, SchedulerDescriptor descriptor);

    Case m_case;
    QUuid m_eventID;
    SchedulerDescriptor m_descriptor;
};

namespace LearningEventOrdering {
// Stable; by order key when both reviews have one, by upper-case id text when neither has,
// and reviews with a key before those without, so the order is total in every case.
[[nodiscard]] std::vector<ReviewEvent> sortReviews(std::vector<ReviewEvent> reviews,
                                                   const QHash<QUuid, LearningEventOrderKey> &orderKeys);
} // namespace LearningEventOrdering

struct LearningEventFold {
    using ScheduleStep = std::function<LearningScheduleResult(
        const SchedulerState &state, ReviewRating rating, const QDateTime &reviewedAt, const QString &timezoneID,
        double desiredRetention, const std::vector<double> &fsrsParameters)>;

    static constexpr std::int64_t maximumElapsedDays = 36500;
    static constexpr std::int64_t currentFoldRules = 2;

    struct Result {
        SchedulerState state;
        std::vector<QUuid> orderedEventIDs;
        std::vector<QUuid> foldedReviewIDs;
        std::vector<QDateTime> foldTimes;
        std::vector<std::int64_t> elapsedDays;
        std::vector<SchedulerDescriptor> policyPerReview;
        std::vector<QUuid> quarantinedReviewIDs;
        SchedulerPolicyPayloadV1 currentPolicy;
        std::int64_t finalIntervalDays = 0;
        std::optional<StateCheckpoint> checkpoint;

        [[nodiscard]] ReviewState legacyReviewState() const;

        friend bool operator==(const Result &, const Result &) = default;
    };

    ScheduleStep schedule;

    // Forwards every step to the engine's schedule operation.
    [[nodiscard]] static LearningEventFold forEngine(const LearningEngine &engine);

    // No result when the memory unit has no review. Throws LearningEventFoldError or the step's own error.
    [[nodiscard]] std::optional<Result> fold(const QUuid &memoryUnitID, const std::vector<ReviewEvent> &reviews,
                                             const QHash<QUuid, LearningEventOrderKey> &orderKeys,
                                             const std::vector<SchedulerPolicyEvent> &policyEvents,
                                             const std::optional<StateCheckpoint> &checkpoint,
                                             const QString &defaultTimezoneID,
                                             const QHash<QUuid, QString> &timezoneIDs,
                                             const std::optional<SchedulerPolicyPayloadV1> &initialPolicy) const;
    [[nodiscard]] std::optional<Result> fold(const QUuid &memoryUnitID, const LearningFoldInput &input) const;

    static void validatePolicy(SchedulerAlgorithmID algorithmID, std::int64_t algorithmVersion,
                               const std::vector<double> &parameters, double desiredRetention);
    [[nodiscard]] static SchedulerState initialState(SchedulerAlgorithmID algorithmID, std::int64_t algorithmVersion);
    [[nodiscard]] static SchedulerState convertState(const SchedulerState &state, SchedulerAlgorithmID algorithmID,
                                                     std::int64_t algorithmVersion, double desiredRetention);
};

} // namespace tavrel
