#pragma once

// How a writer reads the data scope it works in: once per operation, then written into `scopeId` and
// every key of the operation's rows. The data-scope provider implements it; FixedSelectedScope is
// the twin for tests and pinned background work.

#include "LibraryLocation/ScopeValues.h"

#include <QString>

namespace tavrel::persistence {

class SelectedScope {
public:
    virtual ~SelectedScope() = default;
    [[nodiscard]] virtual QString selectedScopeId() const = 0;
};

// The selection as sync work reads it: the scope together with its epoch and ownership flag, read in
// one hold of the provider's lock, so work started under one snapshot can tell when it moved on.
class SyncScopeSelection : public SelectedScope {
public:
    [[nodiscard]] virtual SyncScopeSnapshot syncSnapshot() const = 0;
};

class FixedSelectedScope final : public SelectedScope {
public:
    explicit FixedSelectedScope(QString scopeId) : m_scopeId(std::move(scopeId)) {}
    [[nodiscard]] QString selectedScopeId() const override { return m_scopeId; }
    void select(QString scopeId) { m_scopeId = std::move(scopeId); }

private:
    QString m_scopeId;
};

} // namespace tavrel::persistence
