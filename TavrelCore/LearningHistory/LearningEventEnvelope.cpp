/*
 * Turns learning event envelopes into JSON and back, and builds the errors raised when a decoded
 * envelope breaks the contract. Writing copies the fields straight out, while reading goes through
 * fromJSON, which checks the envelope version, reads the shared fields, checks the contract and
 * only then decodes the payload. The kind steers that path: it fixes the subject type, the schema
 * version and the payload type to decode. The to_json and from_json hooks give nlohmann::json the
 * same two routines.
 */
#include "LearningHistory/LearningEventEnvelope.h"

#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

#include <QHashFunctions>

#include <string>

namespace tavrel {

QString rawValue(LearningEventKind kind)
{
    switch (kind) {
    case LearningEventKind::reviewEvent:
        return QStringLiteral("reviewEvent");
    case LearningEventKind::practiceAttempt:
        return QStringLiteral("practiceAttempt");
    // Leaving the switch here keeps a return after it, so control cannot run off the end even for
    // a value outside the enum, which would also read as schedulerPolicyEvent.
    case LearningEventKind::schedulerPolicyEvent:
        break;
    }
    return QStringLiteral("schedulerPolicyEvent");
}

QString rawValue(SyncCompatibilityClass compatibility)
{
    return compatibility == SyncCompatibilityClass::optional ? QStringLiteral("optional") : QStringLiteral("required");
}

// The message shows the case as its position in the enum: invalidDeviceSeq(0) gives "learning
// event contract error 4 (reviewEvent, 0)".
LearningEventContractError::LearningEventContractError(Case errorCase, LearningEventKind kind, std::int64_t value)
    : Error("learning event contract error " + std::to_string(static_cast<int>(errorCase)) + " (" +
            rawValue(kind).toStdString() + ", " + std::to_string(value) + ")"),
      m_case(errorCase), m_kind(kind), m_value(value)
{
}

// Cases without a kind or a value store fixed placeholders so that equality stays field-wise.
LearningEventContractError LearningEventContractError::unsupportedEnvelopeVersion(std::int64_t version)
{
    // The envelope version is checked before the kind is read, so reviewEvent only fills the slot
    // and says nothing about the event.
    return {Case::unsupportedEnvelopeVersion, LearningEventKind::reviewEvent, version};
}

LearningEventContractError LearningEventContractError::unsupportedSchemaVersion(LearningEventKind kind,
                                                                               std::int64_t version)
{
    return {Case::unsupportedSchemaVersion, kind, version};
}

LearningEventContractError LearningEventContractError::subjectTypeMismatch(LearningEventKind kind)
{
    return {Case::subjectTypeMismatch, kind, 0};
}

LearningEventContractError LearningEventContractError::learningEventMustBeRequired(LearningEventKind kind)
{
    return {Case::learningEventMustBeRequired, kind, 0};
}

LearningEventContractError LearningEventContractError::invalidDeviceSeq(std::int64_t deviceSeq)
{
    return {Case::invalidDeviceSeq, LearningEventKind::reviewEvent, deviceSeq};
}

namespace {

LearningEventSubject::Type subjectTypeOf(LearningEventKind kind)
{
    return kind == LearningEventKind::schedulerPolicyEvent ? LearningEventSubject::Type::deck
                                                           : LearningEventSubject::Type::memoryUnit;
}

// Each kind has one accepted version, paired with the payload type fromJSON decodes: 1 with
// SchedulerPolicyPayloadV1, 2 with the two V2 payloads. Change both together.
std::int64_t schemaVersionOf(LearningEventKind kind)
{
    return kind == LearningEventKind::schedulerPolicyEvent ? 1 : 2;
}

nlohmann::json subjectJSON(const LearningEventSubject &subject)
{
    nlohmann::json json = nlohmann::json::object();
    json["type"] = subject.type == LearningEventSubject::Type::deck ? "deck" : "memoryUnit";
    json["id"] = subject.id;
    return json;
}

// Text other than the two known types raises a DecodingError, not a contract error. The id is read
// first, so a bad id is reported ahead of an unknown type.
LearningEventSubject readSubject(const nlohmann::json &json)
{
    json::expectObject(json, "subject");
    LearningEventSubject subject;
    subject.id = json::requiredUuid(json, "id");
    const QString type = json::requiredString(json, "type");
    if (type == u"memoryUnit")
        subject.type = LearningEventSubject::Type::memoryUnit;
    else if (type == u"deck")
        subject.type = LearningEventSubject::Type::deck;
    else
        throw DecodingError(DecodingError::Kind::dataCorrupted, "subject.type",
                            "Unknown subject type " + type.toStdString());
    return subject;
}

} // namespace

nlohmann::json LearningEventEnvelope::toJSON() const
{
    nlohmann::json json = nlohmann::json::object();
    json["envelopeVersion"] = envelopeVersion;
    json["clientMutationId"] = clientMutationID;
    json["eventId"] = eventID;
    json["kind"] = kind;
    json["compatibility"] = compatibility;
    json["schemaVersion"] = schemaVersion;
    json["subject"] = subjectJSON(subject);
    json["occurredAt"] = occurredAt;
    json["deviceInstallationId"] = deviceInstallationID;
    json["deviceSeq"] = deviceSeq;
    json["eventClock"] = eventClock;
    json["activityLocalDate"] = activityLocalDate;
    json["timezoneName"] = timezoneName;
    // Writes whichever alternative the variant holds without comparing it with kind. fromJSON
    // picks the payload type from kind, so the caller has to keep the two in step.
    json["payload"] = std::visit([](const auto &value) { return nlohmann::json(value); }, payload);
    return json;
}

LearningEventEnvelope LearningEventEnvelope::fromJSON(const nlohmann::json &json)
{
    json::expectObject(json, "");
    LearningEventEnvelope read;
    read.envelopeVersion = json::requiredInt64(json, "envelopeVersion");
    // Checked before the other fields are touched, because the reads below only fit version 1. An
    // envelope with version 2 and no eventId therefore fails with unsupportedEnvelopeVersion, not
    // with a decoding error.
    if (read.envelopeVersion != 1)
        throw LearningEventContractError::unsupportedEnvelopeVersion(read.envelopeVersion);

    read.clientMutationID = json::requiredUuid(json, "clientMutationId");
    read.eventID = json::requiredUuid(json, "eventId");
    read.kind = textEnumValue<LearningEventKind>(json::member(json, "kind"), "kind");
    read.compatibility = textEnumValue<SyncCompatibilityClass>(json::member(json, "compatibility"), "compatibility");
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.subject = readSubject(json::member(json, "subject"));
    read.occurredAt = json::member(json, "occurredAt").get<QDateTime>();
    read.deviceInstallationID = json::requiredUuid(json, "deviceInstallationId");
    read.deviceSeq = json::requiredInt64(json, "deviceSeq");
    read.eventClock = json::member(json, "eventClock").get<LearningEventClock>();
    read.activityLocalDate = json::requiredString(json, "activityLocalDate");
    read.timezoneName = json::requiredString(json, "timezoneName");

    // These checks wait until the shared fields are decoded, and the first breach wins. A
    // reviewEvent with a deck subject and schemaVersion 1 is reported as subjectTypeMismatch,
    // since the subject is compared before the schema version.
    if (read.compatibility != SyncCompatibilityClass::required)
        throw LearningEventContractError::learningEventMustBeRequired(read.kind);
    if (read.deviceSeq <= 0)
        throw LearningEventContractError::invalidDeviceSeq(read.deviceSeq);
    if (read.subject.type != subjectTypeOf(read.kind))
        throw LearningEventContractError::subjectTypeMismatch(read.kind);
    // Needs an exact match, so an older version is refused as well as a newer one: a
    // practiceAttempt passes with 2 but not with 1 or 3.
    if (read.schemaVersion != schemaVersionOf(read.kind))
        throw LearningEventContractError::unsupportedSchemaVersion(read.kind, read.schemaVersion);

    const nlohmann::json &payload = json::member(json, "payload");
    switch (read.kind) {
    case LearningEventKind::reviewEvent:
        read.payload = payload.get<ReviewEventPayloadV2>();
        break;
    case LearningEventKind::practiceAttempt:
        read.payload = payload.get<PracticeAttemptPayloadV2>();
        break;
    case LearningEventKind::schedulerPolicyEvent:
        read.payload = payload.get<SchedulerPolicyPayloadV1>();
        break;
    }
    return read;
}

size_t qHash(const LearningEventEnvelope &envelope, size_t seed) noexcept
{
    // occurredAt goes in as milliseconds since the epoch because QDateTime compares instants: two
    // equal times held in different zones must give the same hash.
    seed = qHashMulti(seed, envelope.envelopeVersion, envelope.clientMutationID, envelope.eventID,
                      static_cast<int>(envelope.kind), static_cast<int>(envelope.compatibility),
                      envelope.schemaVersion, static_cast<int>(envelope.subject.type), envelope.subject.id,
                      envelope.occurredAt.toMSecsSinceEpoch(), envelope.deviceInstallationID, envelope.deviceSeq);
    // Each call takes the previous result as its seed, so the earlier fields still count in the
    // final hash.
    seed = qHashMulti(seed, envelope.eventClock, envelope.activityLocalDate, envelope.timezoneName);
    return qHash(envelope.payload, seed);
}

void to_json(nlohmann::json &json, const LearningEventEnvelope &envelope)
{
    json = envelope.toJSON();
}

void from_json(const nlohmann::json &json, LearningEventEnvelope &envelope)
{
    // fromJSON builds a separate object, so if it throws the target keeps its old value.
    envelope = LearningEventEnvelope::fromJSON(json);
}

} // namespace tavrel
