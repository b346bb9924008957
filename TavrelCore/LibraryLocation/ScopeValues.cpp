/*
 * Builds, classifies and parses data scopes, whose whole state is one prefixed string. The
 * factories and fromRawValue are the ways in, and each guarantees one of the three prefixes, which
 * the classifying methods and the JSON conversion then rely on.
 */
#include "LibraryLocation/ScopeValues.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Uuid.h"

#include <nlohmann/json.hpp>

namespace tavrel {

LocalDataScope LocalDataScope::anonymous(const QUuid &id)
{
    // Lower-case text matters because scopes are compared and hashed as strings: the same UUID in
    // another case would be a different scope.
    return LocalDataScope(QString(ScopePrefixes::anonymous) + uuidLowerText(id));
}

LocalDataScope LocalDataScope::account(const QString &accountId)
{
    return LocalDataScope(QString(ScopePrefixes::account) + accountId);
}

LocalDataScope LocalDataScope::legacyAmbiguous(const QUuid &id)
{
    return LocalDataScope(QString(ScopePrefixes::legacyAmbiguous) + uuidLowerText(id));
}

std::optional<LocalDataScope> LocalDataScope::fromRawValue(const QString &rawValue)
{
    // Only the prefix is tested, so "account:" with nothing after it is accepted, while
    // "Account:x" is not.
    if (!ScopePrefixes::isScopeRawValue(rawValue))
        return std::nullopt;
    return LocalDataScope(rawValue);
}

bool LocalDataScope::isAccount() const
{
    return m_rawValue.startsWith(ScopePrefixes::account);
}

bool LocalDataScope::awaitsOwnershipDecision() const
{
    return m_rawValue.startsWith(ScopePrefixes::legacyAmbiguous);
}

bool LocalDataScope::isLocalOnly() const
{
    // With three possible prefixes this is exactly the opposite of isAccount().
    return m_rawValue.startsWith(ScopePrefixes::anonymous) || awaitsOwnershipDecision();
}

bool ScopePrefixes::isScopeRawValue(const QString &text)
{
    return text.startsWith(anonymous) || text.startsWith(account) || text.startsWith(legacyAmbiguous);
}

const QString &unmigratedScopeId()
{
    static const QString id = QStringLiteral("anonymous:unmigrated");
    return id;
}

const QString &legacyPlaceholderScopeId()
{
    static const QString id = QStringLiteral("anonymous:legacy");
    return id;
}

} // namespace tavrel

void nlohmann::adl_serializer<tavrel::LocalDataScope>::to_json(json &j, const tavrel::LocalDataScope &scope)
{
    j = scope.rawValue().toStdString();
}

tavrel::LocalDataScope nlohmann::adl_serializer<tavrel::LocalDataScope>::from_json(const json &j)
{
    using tavrel::DecodingError;
    // Tested first because get_ref would otherwise throw the JSON library's own exception instead
    // of a DecodingError.
    if (!j.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, "", "A data scope is a string");
    auto scope = tavrel::LocalDataScope::fromRawValue(QString::fromStdString(j.get_ref<const std::string &>()));
    if (!scope)
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", "Not a data scope: " + j.get<std::string>());
    return *scope;
}
