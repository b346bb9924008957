#pragma once

// The earlier sync state's accounts as current sync records: each account's sync-state row, pending
// content changes, known server revisions, open conflicts and media asset links, all in the account's
// scope "account:" + key. The account key enters the scope text, and every lookup binds it as a
// parameter.

#include "Foundation/Error.h"
#include "LegacyImport/LegacySyncStateDecoder.h"
#include "ObjectStore/ModelContext.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>

namespace tavrel::legacy {

// The earlier sync state holds a value its own design could never have written.
class MigrationError : public Error {
public:
    enum class Case { malformedLegacyState };
    MigrationError(Case errorCase, const std::string &detail);
    [[nodiscard]] Case errorCase() const noexcept { return m_case; }

private:
    Case m_case;
};

// A revision key "kind:identifier" (leading colons skipped): its kind and entity, or nothing when it
// has no such form or the identifier is not UUID text.
struct LegacyRevisionKey {
    QString kind;
    QUuid entityId;
};
[[nodiscard]] std::optional<LegacyRevisionKey> parseLegacyRevisionKey(const QString &key);

// Checks every account, all or nothing: a non-empty key, UUID text for outbox entities and mutations,
// conflict entities and both sides of every media link, and well-formed revision keys. Throws
// MigrationError at the first violation.
void validateLegacyAccounts(const std::map<QString, LegacySyncStateDecoder::Account> &accounts);

// Imports every account (an empty key is skipped) into its own scope, in key order; fetches and
// inserts through the context and never saves. Records whose entity already has an outbox row or a
// conflict are dropped; revisions and media links overwrite. A second run adds nothing twice.
// Throws MigrationError, the store's fetch errors, or EncodingError for a payload JSON cannot carry.
void importLegacyAccount(const std::optional<std::map<QString, LegacySyncStateDecoder::Account>> &accounts,
                         const std::optional<QString> &activeKey, store::ModelContext &context);

// Creates or updates one known revision (a failed lookup counts as none); never throws for a lookup.
void importKnownRevision(store::ModelContext &context, const QString &scope, const QString &kind,
                         const QUuid &entityId, std::int64_t revision);

} // namespace tavrel::legacy
