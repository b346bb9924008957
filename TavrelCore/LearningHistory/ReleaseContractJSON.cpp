#include "LearningHistory/ReleaseContractJSON.h"

#include "Foundation/JSONCoding.h"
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
    // nlohmann keeps object members in a sorted map, so plain dumping gives sorted keys at every level;
    // a non-finite number, which would be written as null, fails like text that is not UTF-8.
    return writeCheckedJSON(value);
}

} // namespace tavrel::ReleaseContractJSON
