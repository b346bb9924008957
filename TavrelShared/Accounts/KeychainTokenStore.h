#pragma once

// The session tokens in one item of the desktop's Secret Service (through QtKeychain), as the JSON
// record {"accessToken", "accessTokenExpiresAt", "refreshToken", "refreshTokenExpiresAt", "accountID"}
// with the instants as seconds since 1970. Never QtKeychain's clear-text fallback: when the device has
// no Secret Service (no session bus, nobody owning or able to start "org.freedesktop.secrets", or
// QtKeychain finding no backend) the store keeps the tokens in memory for the rest of the run and
// says so through keepsTokensOnlyForThisRun; a keyring that is there but refuses (a locked
// collection) fails the save instead. Which of the two holds is found once, at the first operation.
//
// Operations reach the keyring one at a time, in the order they were asked for. Main thread only:
// the keyring's answers come through its event loop.

#include "Accounts/TokenStore.h"
#include "Foundation/AsyncWaits.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tavrel {

class KeychainTokenStore final : public TokenStore {
public:
    // The item's service and account as the application names them.
    [[nodiscard]] static QString defaultService();
    [[nodiscard]] static QString directAccount();

    explicit KeychainTokenStore(QString service = defaultService(), QString account = directAccount());

    [[nodiscard]] const QString &service() const { return m_service; }
    [[nodiscard]] const QString &account() const { return m_account; }

    // Nothing for no item, an item that does not read as the record, a keyring that refuses, or none.
    [[nodiscard]] QCoro::Task<std::optional<AuthTokens>> load() override;
    // Fails with KeychainError when the keyring refuses; the item then keeps what it held.
    [[nodiscard]] QCoro::Task<void> save(AuthTokens tokens) override;
    // A missing item is no failure; any other refusal is a KeychainError.
    [[nodiscard]] QCoro::Task<void> clear() override;
    [[nodiscard]] bool keepsTokensOnlyForThisRun() const override { return m_backing == Backing::memory; }

    // The record's JSON as the item holds it, and back (nothing when it does not read).
    [[nodiscard]] static QByteArray encodeRecord(const AuthTokens &tokens);
    [[nodiscard]] static std::optional<AuthTokens> decodeRecord(const QByteArray &bytes);

private:
    enum class Backing { unknown, keyring, memory };

    QCoro::Task<void> findBacking();
    void keepInMemoryFromNowOn();

    QString m_service;
    QString m_account;
    Backing m_backing = Backing::unknown;
    std::optional<AuthTokens> m_memoryTokens;
    AsyncTurn m_turn;
};

} // namespace tavrel
