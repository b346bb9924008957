#pragma once

// The content of each kind of learning event as it travels in an envelope.

#include "Foundation/CodingField.h"
#include "Library/SchedulerState.h"
#include "Library/LibraryEnumerations.h"
#include "Library/SchedulerState.h"
#include "Study/StudyPreset.h"

#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tavrel {

// What one review changed.
struct ReviewEventPayloadV2 {
    ReviewRating rating = ReviewRating::good;
    SchedulerState previousState;
    SchedulerState resultingState;
    std::optional<QUuid> sessionID;

    friend bool operator==(const ReviewEventPayloadV2 &, const ReviewEventPayloadV2 &) = default;
    // The keys as written. Not `codingFields`: its two states are read leniently, keeping one this
    // version cannot read.
    using S = ReviewEventPayloadV2;
    static constexpr std::tuple writtenFields{
        CodingField{"rating", &S::rating}, CodingField{"previousState", &S::previousState},
        CodingField{"resultingState", &S::resultingState}, CodingField{"sessionID", &S::sessionID}};
};

// One answer in practice or test mode; it does not change scheduling.
struct PracticeAttemptPayloadV2 {
    QUuid sessionID;
    PracticeMode mode = PracticeMode::practice;
    StudyQuestionType questionType = StudyQuestionType::revealAndRate;
    std::optional<bool> isCorrect;
    std::optional<std::int64_t> responseTimeMilliseconds;
    std::int64_t hintsUsed = 0;

    friend bool operator==(const PracticeAttemptPayloadV2 &, const PracticeAttemptPayloadV2 &) = default;
    using S = PracticeAttemptPayloadV2;
    static constexpr std::tuple codingFields{CodingField{"sessionID", &S::sessionID},
                                             CodingField{"mode", &S::mode},
                                             CodingField{"questionType", &S::questionType},
                                             CodingField{"isCorrect", &S::isCorrect},
                                             CodingField{"responseTimeMilliseconds", &S::responseTimeMilliseconds},
                                             CodingField{"hintsUsed", &S::hintsUsed}};
};

// The scheduler a deck uses and its settings; the one description of a policy
// in policy events, the fold and checkpoints. Reading checks no value.
struct SchedulerPolicyPayloadV1 {
    SchedulerAlgorithmID algorithmID = SchedulerAlgorithmID::fsrs;
    std::int64_t algorithmVersion = 6;
    std::vector<double> parameters;
    double desiredRetention = 0.9;

    [[nodiscard]] static const std::vector<double> &defaultFsrs6Parameters();
    [[nodiscard]] static const SchedulerPolicyPayloadV1 &fsrsDefault();
    [[nodiscard]] static const SchedulerPolicyPayloadV1 &sm2Default();
    // The policy a deck records when it adopts a scheduler: FSRS-6 gets its
    // 21 default parameters, every other pair none; retention 0.9.
    [[nodiscard]] static SchedulerPolicyPayloadV1 defaultPolicy(SchedulerAlgorithmID algorithmID,
                                                                std::int64_t algorithmVersion);

    [[nodiscard]] SchedulerDescriptor descriptor() const { return {algorithmID, algorithmVersion}; }

    friend bool operator==(const SchedulerPolicyPayloadV1 &, const SchedulerPolicyPayloadV1 &) = default;
    using S = SchedulerPolicyPayloadV1;
    static constexpr std::tuple codingFields{
        CodingField{"algorithmID", &S::algorithmID}, CodingField{"algorithmVersion", &S::algorithmVersion},
        CodingField{"parameters", &S::parameters}, CodingField{"desiredRetention", &S::desiredRetention}};
};

// Cases in this order: review, practice, policy.
using LearningEventPayload = std::variant<ReviewEventPayloadV2, PracticeAttemptPayloadV2, SchedulerPolicyPayloadV1>;

[[nodiscard]] size_t qHash(const ReviewEventPayloadV2 &payload, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const PracticeAttemptPayloadV2 &payload, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const SchedulerPolicyPayloadV1 &payload, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const LearningEventPayload &payload, size_t seed = 0) noexcept;

void to_json(nlohmann::json &json, const ReviewEventPayloadV2 &payload);
void from_json(const nlohmann::json &json, ReviewEventPayloadV2 &payload);
void to_json(nlohmann::json &json, const PracticeAttemptPayloadV2 &payload);
void from_json(const nlohmann::json &json, PracticeAttemptPayloadV2 &payload);
// Throws EncodingError for a non-finite parameter or retention.
void to_json(nlohmann::json &json, const SchedulerPolicyPayloadV1 &payload);
void from_json(const nlohmann::json &json, SchedulerPolicyPayloadV1 &payload);

} // namespace tavrel
