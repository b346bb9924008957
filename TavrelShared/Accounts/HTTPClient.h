#pragma once

// The one-request transport every backend client sends through. It knows nothing of tokens, status
// codes or JSON: any HTTP answer, 4xx and 5xx included, is handed back as it came, and every failure
// to get one (no connection, time-out, cancelled load, TLS failure, a reply cut short) is
// AuthError::network.

#include "Foundation/Cancellation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace tavrel {

using HTTPHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the first header of that name, compared without regard to case.
[[nodiscard]] std::optional<QByteArray> headerValue(const HTTPHeaders &headers, QByteArrayView name);

struct HTTPRequest {
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    HTTPHeaders headers;
    std::optional<QByteArray> body; // none: the request carries no body
    // The longest the transfer may stand still before it fails.
    std::chrono::milliseconds timeout{60'000};
    // A cancelled load ends at once as AuthError::network.
    CancellationToken cancellation;
    // Reading stops once the body has passed this many bytes: the answer then holds what was read,
    // more than the limit, and the rest is never received. None: the whole body.
    std::optional<qint64> bodyLimit;

    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const { return headerValue(headers, name); }
    // Replaces a header of that name, or adds it.
    void setHeader(const QByteArray &name, const QByteArray &value);
};

struct HTTPResponse {
    int statusCode = 0;
    QUrl url; // the address that answered, after any redirect followed
    HTTPHeaders headers;

    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const { return headerValue(headers, name); }
};

struct HTTPAnswer {
    QByteArray body;
    HTTPResponse response;
};

class HTTPClient {
public:
    virtual ~HTTPClient() = default;

    // Performs the request and answers body and response whatever the status.
    [[nodiscard]] virtual QCoro::Task<HTTPAnswer> send(HTTPRequest request) = 0;
};

} // namespace tavrel
