#pragma once

// Who is signed in, as the backend reports it: GET /v1/me through the authorised request, so an
// expiring or refused access token is refreshed and the request sent again without the caller
// noticing. Holds no state of its own.

#include "Accounts/AccountRepository.h"

#include <memory>

namespace tavrel {

class AuthAPI;
class AuthenticatedHTTPClient;

class BackendAccountRepository final : public AccountRepository {
public:
    // Both outlive every call.
    BackendAccountRepository(std::shared_ptr<AuthenticatedHTTPClient> client, std::shared_ptr<AuthAPI> api);

    // Fails as the authorised request and AuthAPI::fetchMe do: signedOut, sessionExpired,
    // accountDeleted (no refresh, no retry), server, decoding, network, OperationCancelled.
    [[nodiscard]] QCoro::Task<Account> currentAccount() override;

private:
    std::shared_ptr<AuthenticatedHTTPClient> m_client;
    std::shared_ptr<AuthAPI> m_api;
};

} // namespace tavrel
