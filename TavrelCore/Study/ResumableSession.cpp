#include "Study/ResumableSession.h"

#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

namespace tavrel {

std::int64_t ResumableSession::remainingCount() const
{
    const std::int64_t remaining = static_cast<std::int64_t>(cardIds.size()) - completedCount;
    return remaining > 0 ? remaining : 0;
}

double ResumableSession::progress() const
{
    if (cardIds.isEmpty())
        return 0.0;
    return static_cast<double>(completedCount) / static_cast<double>(cardIds.size());
}

bool ResumableSession::isResumable() const
{
    return completedCount > 0 && completedCount < static_cast<std::int64_t>(cardIds.size());
}

void to_json(nlohmann::json &json, const ResumableSession::Stats &stats)
{
    nlohmann::json counts = nlohmann::json::object();
    for (const auto &[rating, count] : stats.ratingCounts)
        counts[rating.toStdString()] = count;
    json = nlohmann::json::object();
    json["ratingCounts"] = std::move(counts);
    json["multipleChoiceTotal"] = stats.multipleChoiceTotal;
    json["multipleChoiceCorrect"] = stats.multipleChoiceCorrect;
    json["dueNextCount"] = stats.dueNextCount;
    if (stats.earliestFutureDue)
        json["earliestFutureDue"] = *stats.earliestFutureDue;
}

void from_json(const nlohmann::json &json, ResumableSession::Stats &stats)
{
    json::expectObject(json, "stats");
    ResumableSession::Stats decoded;
    const auto &counts = json::expectObject(json::member(json, "ratingCounts"), "ratingCounts");
    for (auto it = counts.begin(); it != counts.end(); ++it)
        decoded.ratingCounts[QString::fromStdString(it.key())] = json::int64Value(it.value(), "ratingCounts");
    decoded.multipleChoiceTotal = json::requiredInt64(json, "multipleChoiceTotal");
    decoded.multipleChoiceCorrect = json::requiredInt64(json, "multipleChoiceCorrect");
    decoded.dueNextCount = json::requiredInt64(json, "dueNextCount");
    if (const auto *value = json::optionalMember(json, "earliestFutureDue"))
        decoded.earliestFutureDue = value->get<QDateTime>();
    stats = std::move(decoded);
}

void to_json(nlohmann::json &json, const ResumableSession &session)
{
    nlohmann::json cards = nlohmann::json::array();
    for (const QUuid &id : session.cardIds)
        cards.push_back(id);
    // Built aside: a title that is not valid text is refused part-way through.
    nlohmann::json object = nlohmann::json::object();
    object["deckId"] = session.deckId;
    object["deckTitle"] = session.deckTitle;
    object["cardIds"] = std::move(cards);
    object["completedCount"] = session.completedCount;
    object["updatedAt"] = session.updatedAt;
    object["stats"] = session.stats;
    if (session.sessionID)
        object["sessionID"] = *session.sessionID;
    if (session.preset)
        object["preset"] = *session.preset;
    json = std::move(object);
}

void from_json(const nlohmann::json &json, ResumableSession &session)
{
    json::expectObject(json, "");
    ResumableSession decoded;
    decoded.deckId = json::requiredUuid(json, "deckId");
    decoded.deckTitle = json::requiredString(json, "deckTitle");
    const auto &cards = json::expectArray(json::member(json, "cardIds"), "cardIds");
    for (const auto &element : cards)
        decoded.cardIds.append(json::uuidValue(element, "cardIds"));
    decoded.completedCount = json::requiredInt64(json, "completedCount");
    decoded.updatedAt = json::member(json, "updatedAt").get<QDateTime>();
    decoded.stats = json::member(json, "stats").get<ResumableSession::Stats>();
    if (const auto *value = json::optionalMember(json, "sessionID"))
        decoded.sessionID = json::uuidValue(*value, "sessionID");
    if (const auto *value = json::optionalMember(json, "preset"))
        decoded.preset = textEnumValue<StudyPreset>(*value, "preset");
    session = std::move(decoded);
}

} // namespace tavrel
