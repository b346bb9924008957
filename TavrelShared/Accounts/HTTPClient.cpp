/*
 * Looks up and replaces headers by a linear, case-insensitive search that acts on the first match.
 */
#include "Accounts/HTTPClient.h"

namespace tavrel {

std::optional<QByteArray> headerValue(const HTTPHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// A replaced header keeps its place and its original spelling; further headers of the same name
// are left as they are.
void HTTPRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &[key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

} // namespace tavrel
