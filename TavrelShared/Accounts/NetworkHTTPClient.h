#pragma once

// The transport over QtNetwork. TLS uses the system's certificate authorities and a certificate
// error is never ignored. Redirects are decided here, never by Qt: one is followed only when the new
// address keeps the scheme, host and effective port of the request that was sent; a refused one is
// answered as the 3xx response it is, with its body.

#include "Accounts/HTTPClient.h"

#include <memory>

class QNetworkAccessManager;

namespace tavrel {

struct SameOriginRedirectPolicy {
    // Both addresses with a scheme and a host; schemes and hosts equal in lower case; effective
    // ports (the named one, else 443 for https and 80 for http) equal, two absent ones included.
    [[nodiscard]] static bool isSameOrigin(const QUrl &a, const QUrl &b);
};

class NetworkHTTPClient final : public HTTPClient {
public:
    // Redirects followed for one request before the last 3xx answer is handed back as it is.
    static constexpr int maximumRedirects = 16;

    // Loads go through `manager`, which lives on the thread that calls send.
    explicit NetworkHTTPClient(std::shared_ptr<QNetworkAccessManager> manager);

    [[nodiscard]] QCoro::Task<HTTPAnswer> send(HTTPRequest request) override;

private:
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace tavrel
