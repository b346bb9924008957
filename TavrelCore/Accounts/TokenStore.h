#pragma once

// Where the session's token pair outlives the process: one set of tokens, no history. The keyring
// answers over D-Bus, so every operation is awaited; the authenticated client reads the store once
// at start and writes each new pair through it.

#include "Accounts/AuthModel.h"
#include "Foundation/Error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <mutex>
#include <optional>

namespace tavrel {

// The keyring refused an operation (locked, access denied, or another failure of its own); `code`
// is the keyring client's error code. Two errors are equal when their codes are.
class KeychainError : public Error {
public:
    KeychainError(int code, QString description);

    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const QString &description() const { return m_description; }

    friend bool operator==(const KeychainError &a, const KeychainError &b) { return a.m_code == b.m_code; }

private:
    int m_code;
    QString m_description;
};

class TokenStore {
public:
    virtual ~TokenStore() = default;

    // The stored tokens, or nothing (no item, an unreadable one, no keyring). Never fails.
    [[nodiscard]] virtual QCoro::Task<std::optional<AuthTokens>> load() = 0;
    // Replaces whatever is stored. Fails with KeychainError; what was stored then stays.
    [[nodiscard]] virtual QCoro::Task<void> save(AuthTokens tokens) = 0;
    // Deletes the stored tokens; nothing stored is no failure. Fails with KeychainError.
    [[nodiscard]] virtual QCoro::Task<void> clear() = 0;

    // True once the store found no keyring on this device and keeps the tokens in memory until the
    // process ends (never in a file): the session then ends when the application closes.
    [[nodiscard]] virtual bool keepsTokensOnlyForThisRun() const { return false; }
};

// Tokens in memory, guarded by a lock: the twin of previews and tests. Save and clear never fail.
class InMemoryTokenStore final : public TokenStore {
public:
    explicit InMemoryTokenStore(std::optional<AuthTokens> tokens = std::nullopt, bool keepsTokensOnlyForThisRun = false);

    [[nodiscard]] QCoro::Task<std::optional<AuthTokens>> load() override;
    [[nodiscard]] QCoro::Task<void> save(AuthTokens tokens) override;
    [[nodiscard]] QCoro::Task<void> clear() override;
    [[nodiscard]] bool keepsTokensOnlyForThisRun() const override { return m_onlyForThisRun; }

    // What load would answer, without awaiting.
    [[nodiscard]] std::optional<AuthTokens> storedTokens() const;

private:
    mutable std::mutex m_lock;
    std::optional<AuthTokens> m_tokens;
    bool m_onlyForThisRun;
};

} // namespace tavrel
