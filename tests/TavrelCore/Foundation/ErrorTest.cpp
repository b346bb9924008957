/*
 * Checks that an Error caught as std::exception still returns its message.
 */
#include "Foundation/Error.h"

#include <gtest/gtest.h>

TEST(Error, KeepsItsLogTextAndIsAStandardException)
{
    try {
        throw tavrel::Error("store unavailable");
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "store unavailable");
    }
}
