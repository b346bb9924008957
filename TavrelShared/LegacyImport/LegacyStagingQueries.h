#pragma once

// The reads the legacy staging steps share: a scope's rows of one class with whether their entity has a
// content-outbox row or a known server revision, answered by index lookups on the entity keys instead of
// one count per row, and a row's record from its row number.

#include "ObjectStore/ModelContext.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstdint>
#include <initializer_list>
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

} // namespace tavrel::legacy
