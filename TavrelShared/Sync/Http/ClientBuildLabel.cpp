/*
 * Passes the compiled-in version and build number to the two-argument overload once and keeps the
 * result.
 */
#include "Sync/Http/HTTPPersonalSyncClient.h"

namespace tavrel {

const QString &HTTPPersonalSyncClient::clientBuildLabel()
{
    static const QString label =
        clientBuildLabel(QStringLiteral(TAVREL_CLIENT_VERSION), QStringLiteral(TAVREL_CLIENT_BUILD_NUMBER));
    return label;
}

} // namespace tavrel
