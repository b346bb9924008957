/*
 * Checks that the linked engine library answers with a version text.
 */
#include "LearningEngineBinding.h"

#include <gtest/gtest.h>

TEST(LearningEngineBinding, ReachesTheEngineLibrary)
{
    EXPECT_FALSE(tavrel::learningEngineLibraryVersion().empty());
}
