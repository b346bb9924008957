#include "LearningHistory/ReleaseContractJSON.h"

#include "Foundation/Rfc3339.h"

namespace tavrel::ReleaseContractJSON {

QString string(const QDateTime &instant)
{
    return formatRfc3339(instant);
}

std::optional<QDateTime> date(QStringView text)
{
    return parseRfc3339(text);
}

std::string Encoder::encode(const nlohmann::json &value) const
{
    // nlohmann keeps object members in a sorted map, so plain dumping gives sorted keys at every level.
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error &) {
        throw EncodingError(EncodingError::Kind::invalidValue, "a text is not valid UTF-8");
    }
}

} // namespace tavrel::ReleaseContractJSON
