#pragma once

// The reads the legacy staging steps share: a scope's rows of one class with whether their entity has a
// content-outbox row or a known server revision, answered from the keys of the scope and kind that those
// tables hold instead of one count per row, and a row's record from its row number.

#include "CardContent/JSONValue.h"
#include "Foundation/DecodingError.h"
#include "Foundation/SyncKind.h"
#include "ObjectStore/ModelContext.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::legacy {

struct StagingRow {
    std::int64_t row = 0;
    QUuid id;
    QString entityKey; // scope "|" kind "|" lower-case id
    bool hasOutboxRow = false;
    bool hasKnownRevision = false;

    [[nodiscard]] bool isAnnounced() const { return hasOutboxRow || hasKnownRevision; }
};

enum class StagingRowSelection { all, unannounced };

// The scope's rows of `entity` in store order, keyed under `kind` by the UUID column `idProperty`.
// Throws the store's error when the read fails.
[[nodiscard]] std::vector<StagingRow> stagingRows(store::ModelContext &context, QStringView entity,
                                                  QStringView idProperty, const QString &scope, QStringView kind,
                                                  StagingRowSelection selection);

// Statement text from its pieces in order. (Appended one by one: GCC 12 at -O3 wrongly warns about a
// literal added to a std::string.)
[[nodiscard]] std::string stagingSql(std::initializer_list<std::string_view> pieces);

// The record of a row read by stagingRows. Throws the store's error when it is gone.
[[nodiscard]] store::Record stagingRecord(store::ModelContext &context, QStringView entity, std::int64_t row);

// Logs that the entity is not staged because its payload cannot be written.
void warnUnstageablePayload(SyncKind kind, const QUuid &id, const QString &scope, const EncodingError &failure);

// The payload `build` makes for one entity; none, with a warning, when it cannot be written (an invalid
// instant, text that is not UTF-8). Such an entity is passed over, now and at every later run, as one
// whose row does not read: an empty payload would blank it on every other device.
template <typename Build>
[[nodiscard]] std::optional<JSONValue> stagingPayload(SyncKind kind, const QUuid &id, const QString &scope,
                                                      Build &&build)
{
    try {
        return build();
    } catch (const EncodingError &failure) {
        warnUnstageablePayload(kind, id, scope, failure);
        return std::nullopt;
    }
}

} // namespace tavrel::legacy
