/*
 * Requires the engine's version constant to hold at least one character.
 */
#include "entry/engine_version.h"

#include <gtest/gtest.h>

TEST(EngineVersion, IsNotEmpty)
{
    EXPECT_FALSE(tavrel::engine::kEngineVersion.empty());
}
