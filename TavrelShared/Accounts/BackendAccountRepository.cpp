/*
 * Fetches the signed-in account through the token client, which may run the given request a second
 * time with a fresher token.
 */
#include "Accounts/BackendAccountRepository.h"

#include "Accounts/AuthAPI.h"
#include "Accounts/AuthenticatedHTTPClient.h"

namespace tavrel {

BackendAccountRepository::BackendAccountRepository(std::shared_ptr<AuthenticatedHTTPClient> client,
                                                   std::shared_ptr<AuthAPI> api)
    : m_client(std::move(client))
    , m_api(std::move(api))
{
}

QCoro::Task<Account> BackendAccountRepository::currentAccount()
{
    // The lambda shares ownership of the API object, so a send after a wait does not reach through
    // the repository.
    std::shared_ptr<AuthAPI> api = m_api;
    co_return co_await m_client->perform(std::nullopt, [api](QString accessToken) -> QCoro::Task<Account> {
        co_return co_await api->fetchMe(std::move(accessToken));
    });
}

} // namespace tavrel
