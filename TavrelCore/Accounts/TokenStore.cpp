/*
 * Keeps one token pair in memory behind a mutex; save replaces it, clear empties it, and load
 * answers with a copy through storedTokens.
 */
#include "Accounts/TokenStore.h"

namespace tavrel {

// The base is built first, so description is read for the message before it is moved into
// m_description.
KeychainError::KeychainError(int code, QString description)
    : Error("keyring error " + std::to_string(code) + ": " + description.toStdString())
    , m_code(code)
    , m_description(std::move(description))
{
}

InMemoryTokenStore::InMemoryTokenStore(std::optional<AuthTokens> tokens, bool keepsTokensOnlyForThisRun)
    : m_tokens(std::move(tokens))
    , m_onlyForThisRun(keepsTokensOnlyForThisRun)
{
}

QCoro::Task<std::optional<AuthTokens>> InMemoryTokenStore::load()
{
    co_return storedTokens();
}

QCoro::Task<void> InMemoryTokenStore::save(AuthTokens tokens)
{
    const std::lock_guard lock(m_lock);
    m_tokens = std::move(tokens);
    co_return;
}

QCoro::Task<void> InMemoryTokenStore::clear()
{
    const std::lock_guard lock(m_lock);
    m_tokens.reset();
    co_return;
}

std::optional<AuthTokens> InMemoryTokenStore::storedTokens() const
{
    const std::lock_guard lock(m_lock);
    return m_tokens;
}

} // namespace tavrel
