/*
 * Gives deliveries and journal entries their text key, hash and JSON form. The key, the hash and
 * the JSON each branch on the same two-case variant, so a third case would need a branch in every
 * one of them. A delivery is converted by hand here, while a whole journal entry is coded from its
 * field table.
 */
#include "Sync/Protocol/IncomingJournalRecords.h"

#include "Foundation/FieldCoding.h"

namespace tavrel {

// The ordinal comes last and holds no colon, so a key stays unambiguous even when the id contains
// colons: delta 7 gives "delta:7", ordinal 7 of snapshot "a:b" gives "snapshot:a:b:7". Stored rows
// carry this text, so a changed format would no longer match them.
QString IncomingDelivery::deliveryKey() const
{
    if (const Delta *delta = asDelta())
        return QStringLiteral("delta:") + QString::number(delta->seq);
    const Snapshot &snapshot = std::get<Snapshot>(m_value);
    return QStringLiteral("snapshot:") + snapshot.id + QLatin1Char(':') + QString::number(snapshot.ordinal);
}

// A sum type: the object's one known key names the case, which a key table cannot say.
nlohmann::json IncomingDelivery::toJSON() const
{
    nlohmann::json object = nlohmann::json::object();
    if (const Delta *delta = asDelta())
        object["delta"] = fieldcoding::encodeFields(*delta);
    else
        object["snapshot"] = fieldcoding::encodeFields(std::get<Snapshot>(m_value));
    return object;
}

IncomingDelivery IncomingDelivery::fromJSON(const nlohmann::json &json)
{
    const nlohmann::json &object = json::expectObject(json, "delivery");
    const auto delta = object.find("delta");
    const auto snapshot = object.find("snapshot");
    const bool hasDelta = delta != object.end();
    // Equal flags mean both keys or neither, and both cases throw. Past this check a missing
    // "delta" therefore proves that the snapshot iterator is valid to dereference.
    if (hasDelta == (snapshot != object.end()))
        throw DecodingError(DecodingError::Kind::typeMismatch, "delivery",
                            "Invalid number of keys found, expected one.");
    if (hasDelta)
        return IncomingDelivery(fieldcoding::decodeFields<Delta>(*delta, "delta"));
    return IncomingDelivery(fieldcoding::decodeFields<Snapshot>(*snapshot, "snapshot"));
}

std::size_t qHash(const IncomingDelivery &delivery, std::size_t seed) noexcept
{
    // The leading 0 or 1 mixes the case into the hash along with the fields that operator==
    // compares.
    if (const auto *delta = delivery.asDelta())
        return qHashMulti(seed, 0, delta->seq);
    const auto *snapshot = delivery.asSnapshot();
    return qHashMulti(seed, 1, snapshot->id, snapshot->ordinal);
}

QString rawValue(IncomingApplyStatus status)
{
    switch (status) {
    case IncomingApplyStatus::pending:
        return QStringLiteral("pending");
    case IncomingApplyStatus::applied:
        return QStringLiteral("applied");
    case IncomingApplyStatus::skipped:
        return QStringLiteral("skipped");
    case IncomingApplyStatus::blockedUnsupported:
        return QStringLiteral("blockedUnsupported");
    case IncomingApplyStatus::waitingForMedia:
        return QStringLiteral("waitingForMedia");
    case IncomingApplyStatus::parked:
        return QStringLiteral("parked");
    case IncomingApplyStatus::awaitingParent:
        return QStringLiteral("awaitingParent");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it gives a null
    // string.
    return {};
}

std::size_t qHash(const IncomingJournalRecord &record, std::size_t seed) noexcept
{
    return qHashMulti(seed, record.delivery, record.envelope, rawValue(record.status));
}

void to_json(nlohmann::json &json, const IncomingDelivery &delivery)
{
    json = delivery.toJSON();
}

// When fromJSON throws, the assignment has not happened and the target keeps its old value.
void from_json(const nlohmann::json &json, IncomingDelivery &delivery)
{
    delivery = IncomingDelivery::fromJSON(json);
}

TAVREL_CODED_RECORD_JSON(IncomingJournalRecord, "journalRecord")

} // namespace tavrel
