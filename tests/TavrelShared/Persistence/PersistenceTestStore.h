/*
 * Gives each test of the derived fixtures a fresh container, opened on one schema instance that
 * the whole process shares, with its main context ready for use.
 */
#pragma once

// An in-memory store of the current schema and a fixed scope for the persisted-record tests.

#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/PersistedRecords.h"

#include <gtest/gtest.h>

namespace tavrel::persistence::testing {

inline std::shared_ptr<const store::Schema> currentSchema()
{
    static const auto schema = store::Schema::make({11, 0, 0}, currentRecordTypes());
    return schema;
}

class PersistenceTest : public ::testing::Test {
protected:
    // Order matters: the container is opened with schema, and context is taken from container.
    std::shared_ptr<const store::Schema> schema = currentSchema();
    std::shared_ptr<store::ModelContainer> container = store::ModelContainer::open(store::StoreLocation::inMemory(), schema);
    store::ModelContext context = container->mainContext();
    QString scope = QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11");

    // Returns the code that f throws; without a throw it records a failure and returns
    // invalidOperation just to have a value.
    template <class F>
    static store::ObjectStoreError::Code storeErrorOf(F &&f)
    {
        try {
            f();
        } catch (const store::ObjectStoreError &e) {
            return e.code();
        }
        ADD_FAILURE() << "no ObjectStoreError";
        return store::ObjectStoreError::Code::invalidOperation;
    }
};

} // namespace tavrel::persistence::testing
