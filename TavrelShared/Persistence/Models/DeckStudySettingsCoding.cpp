/*
 * Turns a map of per-deck settings into one flat JSON array and back. Encoding writes each value
 * as it stands; decoding normalises each one and gives up the whole map at the first bad entry, so
 * a caller gets every deck's settings or none.
 */
#include "Persistence/Models/DeckStudySettingsCoding.h"

#include "Foundation/Uuid.h"
#include "LearningHistory/ReleaseContractJSON.h"

namespace tavrel::persistence {

QByteArray encodeDeckStudySettingsMap(const DeckStudySettingsMap &values)
{
    nlohmann::json pairs = nlohmann::json::array();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        pairs.push_back(uuidUpperText(it.key()));
        pairs.push_back(it.value());
    }
    const std::string text = ReleaseContractJSON::makeEncoder().encode(pairs);
    return {text.data(), qsizetype(text.size())};
}

std::optional<DeckStudySettingsMap> decodeDeckStudySettingsMap(const QByteArray &data)
{
    try {
        const nlohmann::json pairs =
            ReleaseContractJSON::makeDecoder().decode(std::string_view(data.constData(), std::size_t(data.size())));
        // The even size is what lets the loop read pairs[i + 1] unchecked. An empty array passes
        // and gives an empty map, which is not the same as nullopt.
        if (!pairs.is_array() || pairs.size() % 2 != 0)
            return std::nullopt;
        DeckStudySettingsMap values;
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            if (!pairs[i].is_string())
                return std::nullopt;
            const auto deckID = parseUuidText(pairs[i].get_ref<const std::string &>());
            if (!deckID)
                return std::nullopt;
            values.insert(*deckID, pairs[i + 1].get<DeckStudySettings>().normalized());
        }
        return values;
    } catch (const Error &) {
    } catch (const nlohmann::json::exception &) {
    }
    return std::nullopt;
}

} // namespace tavrel::persistence
