/*
 * Answers from one map that lookups fill on demand and assignments overwrite.
 */
#include "Sync/Outbox/InMemoryInstallationIdentity.h"

namespace tavrel {

QUuid InMemoryInstallationIdentity::installationID(const QUuid &storeInstanceNonce) const
{
    // Thrown before the map is touched, so a failed call leaves no new identifier behind.
    if (m_failing)
        throw InstallationIdentityUnavailable();
    auto found = m_identifiers.find(storeInstanceNonce);
    if (found == m_identifiers.end())
        found = m_identifiers.insert(storeInstanceNonce, QUuid::createUuid());
    return *found;
}

void InMemoryInstallationIdentity::assign(const QUuid &storeInstanceNonce, const QUuid &installationId)
{
    // Replaces any identifier already generated for this nonce.
    m_identifiers.insert(storeInstanceNonce, installationId);
}

} // namespace tavrel
