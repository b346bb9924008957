#pragma once

// Stand-ins for the authenticated client's neighbours, for tests that drive its epochs and refreshes
// without a backend: an AuthAPI whose refresh answers are scripted (and can be held at a gate), a
// token store whose writes can be refused or held, and a request that records the tokens it was sent
// with. Main thread only.

#include "Accounts/AuthAPI.h"
#include "Accounts/AuthModel.h"
#include "Accounts/TokenStore.h"
#include "Foundation/Clock.h"
#include "TestGate.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel::testing_support {

inline AuthTokens tokensExpiringAt(QString access, QString refresh, QDateTime accessExpiry,
                                   std::optional<QString> accountID = QStringLiteral("user-1"))
{
    return AuthTokens{std::move(access), accessExpiry, std::move(refresh), accessExpiry.addDays(30),
                      std::move(accountID)};
}

class ScriptedAuthAPI final : public AuthAPI {
public:
    // One refresh answer: the rotated pair, or a failure.
    using Answer = std::function<AuthSession()>;

    struct RefreshCall {
        QString refreshToken;
        std::optional<QString> deviceInstallationID;
        QDateTime at;
    };

    explicit ScriptedAuthAPI(const Clock &clock) : m_clock(clock) {}

    // Answers are used in order; once they are used up, the last one repeats.
    void answerRefreshWith(Answer answer) { m_answers.push_back(std::move(answer)); }
    void answerRefreshWithTokens(const AuthTokens &tokens)
    {
        answerRefreshWith([tokens] { return AuthSession(tokens, Account{QStringLiteral("user-1"), std::nullopt}); });
    }
    void answerRefreshWithError(const AuthError &error)
    {
        answerRefreshWith([error]() -> AuthSession { throw error; });
    }
    // Each refresh waits at the gate until it is opened.
    void holdRefreshesAt(TestGate *gate) { m_gate = gate; }

    [[nodiscard]] const std::vector<RefreshCall> &refreshCalls() const { return m_calls; }

    QCoro::Task<AuthSession> refresh(QString refreshToken, std::optional<QString> deviceInstallationID) override
    {
        m_calls.push_back({refreshToken, deviceInstallationID, m_clock.now()});
        if (m_gate)
            co_await m_gate->next();
        if (!m_answers.empty()) {
            m_lastAnswer = m_answers.front();
            m_answers.pop_front();
        }
        if (!m_lastAnswer)
            throw AuthError::network(QStringLiteral("no refresh answer scripted"));
        co_return m_lastAnswer();
    }

    QCoro::Task<AuthSession> signInWithApple(AppleCredential, std::optional<QString>) override
    {
        throw AuthError::appleFailed(QStringLiteral("not scripted"));
        co_return AuthSession(AuthTokens{}, Account{});
    }
    QCoro::Task<Account> fetchMe(QString) override
    {
        throw AuthError::network(QStringLiteral("not scripted"));
        co_return Account{};
    }
    QCoro::Task<void> logout(QString) override { co_return; }
    QCoro::Task<void> deleteAccount(QString) override { co_return; }

private:
    const Clock &m_clock;
    std::deque<Answer> m_answers;
    Answer m_lastAnswer;
    std::vector<RefreshCall> m_calls;
    TestGate *m_gate = nullptr;
};

// Holds its tokens like the in-memory store, but its writes can be refused or held at a gate.
class ScriptedTokenStore final : public TokenStore {
public:
    explicit ScriptedTokenStore(std::optional<AuthTokens> tokens = std::nullopt) : m_tokens(std::move(tokens)) {}

    bool refuseSaves = false;
    bool refuseClears = false;
    TestGate *saveGate = nullptr;
    int loads = 0;
    int saves = 0;
    int clears = 0;

    [[nodiscard]] const std::optional<AuthTokens> &tokens() const { return m_tokens; }

    QCoro::Task<std::optional<AuthTokens>> load() override
    {
        ++loads;
        // A copy: QCoro moves from an lvalue handed to co_return.
        std::optional<AuthTokens> tokens = m_tokens;
        co_return tokens;
    }
    QCoro::Task<void> save(AuthTokens tokens) override
    {
        ++saves;
        if (saveGate)
            co_await saveGate->next();
        if (refuseSaves)
            throw KeychainError(4, QStringLiteral("Cannot create an item in a locked collection"));
        m_tokens = std::move(tokens);
    }
    QCoro::Task<void> clear() override
    {
        ++clears;
        if (refuseClears)
            throw KeychainError(7, QStringLiteral("the keyring refused"));
        m_tokens.reset();
        co_return;
    }

private:
    std::optional<AuthTokens> m_tokens;
};

// A request that answers from a script (nothing scripted: success) and records each access token.
class RecordedRequests {
public:
    using Answer = std::function<void(const QString &accessToken)>;

    void answerWith(Answer answer) { m_answers.push_back(std::move(answer)); }
    void answerUnauthorized()
    {
        answerWith([](const QString &) { throw AuthError::unauthorized(); });
    }
    void holdAt(TestGate *gate) { m_gate = gate; }

    [[nodiscard]] const QStringList &sentWith() const { return m_sentWith; }

    // The request closure for AuthenticatedHTTPClient::perform; answers the access token it used.
    [[nodiscard]] auto request()
    {
        return [this](QString accessToken) -> QCoro::Task<QString> {
            m_sentWith.push_back(accessToken);
            if (m_gate)
                co_await m_gate->next();
            if (!m_answers.empty()) {
                Answer answer = m_answers.front();
                m_answers.pop_front();
                answer(accessToken);
            }
            co_return accessToken;
        };
    }

private:
    std::deque<Answer> m_answers;
    QStringList m_sentWith;
    TestGate *m_gate = nullptr;
};

} // namespace tavrel::testing_support
