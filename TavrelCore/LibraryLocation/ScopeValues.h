#pragma once

// The data scope a stored row belongs to, the epoch that names one selection of it, and the snapshot
// of both that background work compares before it keeps a result.

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

namespace tavrel {

// One owner's data in the store: the signed-out user's ("anonymous:" + lower-case UUID), an
// account's ("account:" + the backend's identifier, case kept) or data whose owner is still to be
// decided ("legacyAmbiguous:" + lower-case UUID). Only those three prefixes make a value; the text
// after the prefix is not examined.
class LocalDataScope {
public:
    [[nodiscard]] static LocalDataScope anonymous(const QUuid &id);
    [[nodiscard]] static LocalDataScope account(const QString &accountId);
    [[nodiscard]] static LocalDataScope legacyAmbiguous(const QUuid &id);
    // Nothing unless the text begins with one of the three prefixes (case-sensitive).
    [[nodiscard]] static std::optional<LocalDataScope> fromRawValue(const QString &rawValue);

    [[nodiscard]] const QString &rawValue() const { return m_rawValue; }
    [[nodiscard]] bool isAccount() const;
    [[nodiscard]] bool awaitsOwnershipDecision() const;
    [[nodiscard]] bool isLocalOnly() const;

    friend bool operator==(const LocalDataScope &, const LocalDataScope &) = default;

private:
    explicit LocalDataScope(QString rawValue) : m_rawValue(std::move(rawValue)) {}
    QString m_rawValue;
};

namespace ScopePrefixes {
inline constexpr QLatin1StringView anonymous{"anonymous:"};
inline constexpr QLatin1StringView account{"account:"};
inline constexpr QLatin1StringView legacyAmbiguous{"legacyAmbiguous:"};
// Whether a stored scope id is a scope's raw value: a plain prefix test.
[[nodiscard]] bool isScopeRawValue(const QString &text);
} // namespace ScopePrefixes

// The placeholder scope of rows that do not yet belong to a real scope (new rows, and rows written
// before scopes existed), and an earlier marker of the same kind. Never selected.
[[nodiscard]] const QString &unmigratedScopeId();
[[nodiscard]] const QString &legacyPlaceholderScopeId();

// The identity of one selection of the scope and of the credential held for sync.
struct PersonalSyncScopeEpoch {
    QUuid rawValue;
    [[nodiscard]] static PersonalSyncScopeEpoch fresh() { return {QUuid::createUuid()}; }
    friend bool operator==(const PersonalSyncScopeEpoch &, const PersonalSyncScopeEpoch &) = default;
};

// Scope, epoch and ownership flag read together; work started under one snapshot drops its result
// when a later snapshot differs.
struct SyncScopeSnapshot {
    LocalDataScope scope;
    PersonalSyncScopeEpoch epoch;
    bool awaitsOwnershipDecision = false;
    friend bool operator==(const SyncScopeSnapshot &, const SyncScopeSnapshot &) = default;
};

[[nodiscard]] inline size_t qHash(const LocalDataScope &scope, size_t seed = 0) noexcept
{
    return qHash(scope.rawValue(), seed);
}

} // namespace tavrel

// A scope in JSON is its raw value as one string; any other value is a DecodingError.
template <>
struct nlohmann::adl_serializer<tavrel::LocalDataScope> {
    static void to_json(json &j, const tavrel::LocalDataScope &scope);
    [[nodiscard]] static tavrel::LocalDataScope from_json(const json &j);
};

template <>
struct std::hash<tavrel::LocalDataScope> {
    std::size_t operator()(const tavrel::LocalDataScope &scope) const noexcept { return qHash(scope.rawValue()); }
};
