#pragma once

// The content outbox as the incoming side restages local state through it (see LocalContentRestaging).

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Scope/LocalContentRestaging.h"

#include <QDateTime>

#include <functional>

namespace tavrel {

class StoredContentRestaging final : public LocalContentRestaging {
public:
    using Clock = std::function<QDateTime()>;

    StoredContentRestaging(store::ModelContext context, const persistence::SelectedScope &scope, Clock now);

    void restage(const Change &change) override;
    [[nodiscard]] JSONValue settingsPayload(const QString &scope) override;

private:
    store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    Clock m_now;
};

} // namespace tavrel
