#pragma once

// The in-memory twin of the installation identity: one identifier per store-instance nonce, made on
// first use and kept. A test can make the next answers fail.

#include "Sync/Outbox/LearningOutbox.h"

#include <QHash>

namespace tavrel {

class InMemoryInstallationIdentity final : public InstallationIdentity {
public:
    // Throws InstallationIdentityUnavailable while failing is set.
    [[nodiscard]] QUuid installationID(const QUuid &storeInstanceNonce) const override;

    // Makes the nonce answer the given identifier from now on.
    void assign(const QUuid &storeInstanceNonce, const QUuid &installationId);
    void setFailing(bool failing) { m_failing = failing; }

private:
    mutable QHash<QUuid, QUuid> m_identifiers;
    bool m_failing = false;
};

class InstallationIdentityUnavailable : public Error {
public:
    InstallationIdentityUnavailable() : Error("the installation identity is unavailable") {}
};

} // namespace tavrel
