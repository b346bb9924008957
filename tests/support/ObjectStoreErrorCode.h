#pragma once
// The code of the object store error an action throws, for tests that expect one.
#include "ObjectStore/ObjectStoreError.h"

#include <gtest/gtest.h>

namespace tavrel::store::testing {

// The code of the ObjectStoreError that `action` throws; a test failure when it throws none.
template <class F>
ObjectStoreError::Code codeOf(F &&action)
{
    try {
        action();
    } catch (const ObjectStoreError &e) {
        return e.code();
    }
    ADD_FAILURE() << "no ObjectStoreError";
    return ObjectStoreError::Code::invalidOperation;
}

} // namespace tavrel::store::testing
