#pragma once

#include "ObjectStore/Predicate.h"
#include "ObjectStore/Record.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrel::store {

namespace detail {
class ContextImpl;
struct ContextAccess;
}

// A unit of work on one connection to the store. Changes (insert, delete, attribute and
// relationship writes) go into the context's open transaction at once, so its fetches see
// them; save commits them atomically and rollback discards them.
//
// Rule: never leave a context with unsaved changes across a co_await or an event-loop turn.
// A context with changes holds the store's write lock; a second context on the same thread
// would wait for it and then fail with `busy`. Every operation saves or rolls back before it
// yields.
//
// A context is used only on the thread that created it. Copies are handles to the same context.
class ModelContext {
public:
    [[nodiscard]] const std::shared_ptr<const Schema> &schema() const;

    // Inserts the record and every record linked to it that no context holds yet.
    // Throws missingValue or uniqueViolation; the context is then as before the call.
    void insert(const Record &record);
    // Deletes the row and applies the delete rules of its relationships, recursively.
    void remove(const Record &record);

    [[nodiscard]] std::vector<Record> fetch(const FetchRequest &request);
    [[nodiscard]] std::int64_t count(const QString &entity, const Predicate &predicate = {});
    // The record of a row that this context can see, or an invalid Record.
    [[nodiscard]] Record record(RecordId id);

    // Commits every change since the last save in one transaction. Throws saveFailed or busy;
    // on failure the changes stay in the context (roll back to discard them).
    void save();
    // Discards every change since the last save; loaded records show their saved values and
    // records inserted since then are no longer inserted.
    void rollback();
    [[nodiscard]] bool hasChanges() const;

private:
    friend class ModelContainer;
    friend struct detail::ContextAccess;
    explicit ModelContext(std::shared_ptr<detail::ContextImpl> impl) : d(std::move(impl)) {}
    std::shared_ptr<detail::ContextImpl> d;
};

} // namespace tavrel::store
