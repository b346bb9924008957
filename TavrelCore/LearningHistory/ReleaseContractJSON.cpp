/*
 * Converts instants to and from contract text, leaving both directions to the foundation's RFC
 * 3339 functions.
 */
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

} // namespace tavrel::ReleaseContractJSON
