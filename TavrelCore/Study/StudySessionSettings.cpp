/*
 * Converts session settings between their in-memory form, the size and order choices of the
 * pickers, and JSON. A picker size becomes a plain card limit in the settings and is worked out
 * again from that limit when read. Decoding fills a default object key by key and hands it over
 * only when complete. Neither encoding nor decoding clamps numbers, so a caller that needs them in
 * range has to call normalized().
 */
#include "Study/StudySessionSettings.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

QString rawValue(SessionSize size)
{
    switch (size) {
    case SessionSize::all: return QStringLiteral("all");
    case SessionSize::ten: return QStringLiteral("ten");
    case SessionSize::twenty: return QStringLiteral("twenty");
    case SessionSize::fifty: return QStringLiteral("fifty");
    }
    return {};
}

QString title(SessionSize size)
{
    switch (size) {
    case SessionSize::all: return QStringLiteral("All matching cards");
    case SessionSize::ten: return QStringLiteral("10 cards");
    case SessionSize::twenty: return QStringLiteral("20 cards");
    case SessionSize::fifty: return QStringLiteral("50 cards");
    }
    return {};
}

// Gives no value for all, which setSessionSize turns into the sentinel. The three numbers must
// match the thresholds in sessionSizeCovering, or a size would not read back as itself.
std::optional<std::int64_t> cardLimit(SessionSize size)
{
    switch (size) {
    case SessionSize::all: return std::nullopt;
    case SessionSize::ten: return 10;
    case SessionSize::twenty: return 20;
    case SessionSize::fifty: return 50;
    }
    return std::nullopt;
}

SessionSize sessionSizeCovering(std::int64_t count)
{
    // The checks run upwards, so the first match is the smallest size that fits: 15 fails the
    // first test and gives twenty. The mapping loses detail: a stored limit of 30 shows as fifty,
    // and setting that size again stores 50.
    if (count <= 10)
        return SessionSize::ten;
    if (count <= 20)
        return SessionSize::twenty;
    if (count <= 50)
        return SessionSize::fifty;
    return SessionSize::all;
}

QString rawValue(CardOrder order)
{
    switch (order) {
    case CardOrder::smart: return QStringLiteral("smart");
    case CardOrder::deck: return QStringLiteral("deck");
    case CardOrder::random: return QStringLiteral("random");
    }
    return {};
}

QString title(CardOrder order)
{
    switch (order) {
    case CardOrder::smart: return QStringLiteral("Smart");
    case CardOrder::deck: return QStringLiteral("Deck order");
    case CardOrder::random: return QStringLiteral("Random");
    }
    return {};
}

StudySessionSettings StudySessionSettings::normalized() const
{
    // Works on a copy, so the original keeps its values. A card limit of 3 becomes 5 and one of
    // 5000 becomes 1000; a new-card limit of -1 becomes 0. No other field is touched.
    StudySessionSettings copy = *this;
    copy.maxCardsPerSession = cardsRange.clamped(maxCardsPerSession);
    copy.maxNewCardsPerSession = newCardsRange.clamped(maxNewCardsPerSession);
    return copy;
}

void StudySessionSettings::setSessionSize(SessionSize size)
{
    // For all, 1000 is stored. That is above 50, so sessionSize() reads it back as all, and it is
    // also the upper bound of cardsRange, so normalized() leaves it alone.
    maxCardsPerSession = cardLimit(size).value_or(allCardsSentinel);
}

std::size_t qHash(const StudySessionSettings &settings, std::size_t seed) noexcept
{
    // The size of each set is mixed in besides its elements. std::set iterates in sorted order, so
    // equal sets feed their elements in the same sequence and equal settings get equal hashes.
    // Every hashed field must also take part in operator==, or equal settings could hash
    // differently.
    seed = qHashMulti(seed, static_cast<int>(settings.preset), settings.selectedCardTypes.size());
    for (StudyCardTypeFilter type : settings.selectedCardTypes)
        seed = qHashMulti(seed, static_cast<int>(type));
    seed = qHashMulti(seed, settings.maxCardsPerSession, static_cast<int>(settings.cardOrder), settings.repeatIncorrect,
                      settings.maxNewCardsPerSession, settings.includeDueCards, settings.includeNewCards,
                      settings.selectedTagIDs.size());
    for (const QUuid &id : settings.selectedTagIDs)
        seed = qHashMulti(seed, id);
    return seed;
}

StudyPreset lenientStudyPreset(const std::optional<QString> &storedText)
{
    // Absent text and unknown text part ways here: no text gives study, while an unrecognised one
    // falls through to practice at the end. The comparison is case-sensitive, so "Study" gives
    // practice.
    if (!storedText)
        return StudyPreset::study;
    const QString &text = *storedText;
    if (text == u"study" || text == u"spacedReview" || text == u"dailyGoalSession" || text == u"learnMode")
        return StudyPreset::study;
    if (text == u"test" || text == u"testMode")
        return StudyPreset::test;
    // "practice" and every other text, the empty one included.
    return StudyPreset::practice;
}

void to_json(nlohmann::json &json, const StudySessionSettings &value)
{
    json = fieldcoding::encodeFields(value, StudySessionSettings::writtenFields);
}

// Hand-coded: every key may be missing, and the preset reads the names of earlier versions.
void from_json(const nlohmann::json &json, StudySessionSettings &settings)
{
    json::expectObject(json, "");
    // Starts from the member defaults, so a skipped key keeps its default, such as 20 for
    // maxCardsPerSession. If a later read throws, the caller's settings are still unchanged,
    // because they are assigned only at the end.
    StudySessionSettings decoded;
    {
        // A preset that is not a string counts as absent and gives study, whereas a wrong type
        // under the other keys makes decoding fail.
        const auto *preset = json::optionalMember(json, "preset");
        decoded.preset = lenientStudyPreset(preset && preset->is_string() ? std::optional(json::toQString(*preset))
                                                                          : std::nullopt);
    }
    // Without this key the set stays empty, which stands for every kind. Repeated entries collapse
    // in the set, and one bad element fails the whole decode.
    if (const auto *value = json::optionalMember(json, "selectedCardTypes")) {
        json::expectArray(*value, "selectedCardTypes");
        for (const auto &element : *value)
            decoded.selectedCardTypes.insert(textEnumValue<StudyCardTypeFilter>(element, "selectedCardTypes"));
    }
    if (const auto *value = json::optionalMember(json, "maxCardsPerSession"))
        decoded.maxCardsPerSession = json::int64Value(*value, "maxCardsPerSession");
    if (const auto *value = json::optionalMember(json, "cardOrder"))
        decoded.cardOrder = textEnumValue<CardOrder>(*value, "cardOrder");
    if (const auto *value = json::optionalMember(json, "repeatIncorrect"))
        decoded.repeatIncorrect = json::boolValue(*value, "repeatIncorrect");
    if (const auto *value = json::optionalMember(json, "maxNewCardsPerSession"))
        decoded.maxNewCardsPerSession = json::int64Value(*value, "maxNewCardsPerSession");
    if (const auto *value = json::optionalMember(json, "includeDueCards"))
        decoded.includeDueCards = json::boolValue(*value, "includeDueCards");
    if (const auto *value = json::optionalMember(json, "includeNewCards"))
        decoded.includeNewCards = json::boolValue(*value, "includeNewCards");
    if (const auto *value = json::optionalMember(json, "selectedTagIDs")) {
        json::expectArray(*value, "selectedTagIDs");
        for (const auto &element : *value)
            decoded.selectedTagIDs.insert(json::uuidValue(element, "selectedTagIDs"));
    }
    settings = std::move(decoded);
}

void to_json(nlohmann::json &json, SessionSize size) { json = json::fromQString(rawValue(size)); }
void from_json(const nlohmann::json &json, SessionSize &size) { size = textEnumValue<SessionSize>(json, ""); }
void to_json(nlohmann::json &json, CardOrder order) { json = json::fromQString(rawValue(order)); }
void from_json(const nlohmann::json &json, CardOrder &order) { order = textEnumValue<CardOrder>(json, ""); }

} // namespace tavrel
