/*
 * Checks that the application reports its name and a version that is not empty.
 */
#include "Foundation/ApplicationInfo.h"

#include <gtest/gtest.h>

TEST(ApplicationInfo, NamesTheApplication)
{
    EXPECT_EQ(tavrel::ApplicationInfo::applicationName(), QStringLiteral("Tavrel"));
    EXPECT_FALSE(tavrel::ApplicationInfo::applicationVersion().isEmpty());
}
