/*
 * Defines the record that carries one learning event, with the enums, subject and error type it
 * relies on. Each enum comes with an allCases list and a rawValue text. A caller fills the plain
 * struct and calls toJSON, or gets a checked one from fromJSON; orderKey then extracts what
 * sorting needs. The struct itself enforces nothing, so an envelope changed in code is not checked
 * until it is read back from JSON.
 */
#pragma once

// The synced form of one learning event, with the contract check that every
// envelope read back passes.

#include "Foundation/Error.h"
#include "Foundation/TextEnum.h"
#include "LearningHistory/LearningEventClock.h"
#include "LearningHistory/LearningEventPayloads.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>

namespace tavrel {

enum class LearningEventKind { reviewEvent, practiceAttempt, schedulerPolicyEvent };

template <>
inline std::span<const LearningEventKind> allCases<LearningEventKind>()
{
    // The array is kept by hand: a new enumerator has to be added here and in rawValue as well.
    // Being static, it outlives the call, so the returned span stays valid.
    static constexpr std::array values{LearningEventKind::reviewEvent, LearningEventKind::practiceAttempt,
                                       LearningEventKind::schedulerPolicyEvent};
    return values;
}

[[nodiscard]] QString rawValue(LearningEventKind kind);

// Both values have a text form, but LearningEventEnvelope::fromJSON refuses optional, so an
// envelope it returns is always required.
enum class SyncCompatibilityClass { optional, required };

template <>
inline std::span<const SyncCompatibilityClass> allCases<SyncCompatibilityClass>()
{
    static constexpr std::array values{SyncCompatibilityClass::optional, SyncCompatibilityClass::required};
    return values;
}

[[nodiscard]] QString rawValue(SyncCompatibilityClass compatibility);

// The memory unit or deck an event is about.
struct LearningEventSubject {
    enum class Type { memoryUnit, deck };
    Type type = Type::memoryUnit;
    QUuid id;

    [[nodiscard]] static LearningEventSubject memoryUnit(const QUuid &id) { return {Type::memoryUnit, id}; }
    [[nodiscard]] static LearningEventSubject deck(const QUuid &id) { return {Type::deck, id}; }

    friend bool operator==(const LearningEventSubject &, const LearningEventSubject &) = default;
};

// A well-formed envelope that breaks the contract. Carries the offending values only.
class LearningEventContractError : public Error {
public:
    // The constructor prints these by position, so adding a case at the end leaves the numbers in
    // existing messages alone.
    enum class Case {
        unsupportedEnvelopeVersion,
        unsupportedSchemaVersion,
        subjectTypeMismatch,
        learningEventMustBeRequired,
        invalidDeviceSeq,
    };

    [[nodiscard]] static LearningEventContractError unsupportedEnvelopeVersion(std::int64_t version);
    [[nodiscard]] static LearningEventContractError unsupportedSchemaVersion(LearningEventKind kind,
                                                                             std::int64_t version);
    [[nodiscard]] static LearningEventContractError subjectTypeMismatch(LearningEventKind kind);
    [[nodiscard]] static LearningEventContractError learningEventMustBeRequired(LearningEventKind kind);
    [[nodiscard]] static LearningEventContractError invalidDeviceSeq(std::int64_t deviceSeq);

    [[nodiscard]] Case errorCase() const noexcept { return m_case; }
    // The kind, for the cases that carry one.
    [[nodiscard]] LearningEventKind kind() const noexcept { return m_kind; }
    // The version or sequence number read, for the cases that carry one.
    [[nodiscard]] std::int64_t value() const noexcept { return m_value; }

    friend bool operator==(const LearningEventContractError &a, const LearningEventContractError &b) noexcept
    {
        // The message is left out because it is built from these same three values.
        return a.m_case == b.m_case && a.m_kind == b.m_kind && a.m_value == b.m_value;
    }

private:
    // Private, so that errors come from the named factories, which choose the filler for a slot
    // their case does not use.
    LearningEventContractError(Case errorCase, LearningEventKind kind, std::int64_t value);

    Case m_case;
    LearningEventKind m_kind;
    std::int64_t m_value;
};

// The defaults agree with each other for a review: reviewEvent, required, schemaVersion 2,
// deviceSeq 1 and a memory unit subject meet fromJSON's contract checks. Switching kind to
// schedulerPolicyEvent also needs schemaVersion 1, a deck subject and the matching payload, and
// the caller has to set them.
struct LearningEventEnvelope {
    std::int64_t envelopeVersion = 1;
    QUuid clientMutationID;
    QUuid eventID;
    LearningEventKind kind = LearningEventKind::reviewEvent;
    SyncCompatibilityClass compatibility = SyncCompatibilityClass::required;
    std::int64_t schemaVersion = 2;
    LearningEventSubject subject;
    QDateTime occurredAt;
    QUuid deviceInstallationID;
    std::int64_t deviceSeq = 1;
    LearningEventClock eventClock;
    QString activityLocalDate;
    QString timezoneName;
    LearningEventPayload payload;

    [[nodiscard]] LearningEventOrderKey orderKey() const
    {
        // Filled by position, so the order here must follow the member order of
        // LearningEventOrderKey.
        return {eventClock, deviceInstallationID, deviceSeq, eventID};
    }

    // Writing checks nothing.
    [[nodiscard]] nlohmann::json toJSON() const;
    // The validated reading: a LearningEventContractError for a contract breach,
    // a DecodingError for malformed JSON; checks in a fixed order.
    [[nodiscard]] static LearningEventEnvelope fromJSON(const nlohmann::json &json);

    friend bool operator==(const LearningEventEnvelope &, const LearningEventEnvelope &) = default;
};

// Has to agree with operator==: envelopes that compare equal must hash alike, or a QHash lookup
// misses them.
[[nodiscard]] size_t qHash(const LearningEventEnvelope &envelope, size_t seed = 0) noexcept;

void to_json(nlohmann::json &json, const LearningEventEnvelope &envelope);
void from_json(const nlohmann::json &json, LearningEventEnvelope &envelope);

} // namespace tavrel
