#include "platform/system_version.h"

#include <gtest/gtest.h>

#include <QtGlobal>

TEST(SystemVersionTest, LinuxReportsFifteenUnlessOverridden)
{
    if (qEnvironmentVariableIsEmpty("VL_MACOS_MAJOR_VERSION")) {
        EXPECT_EQ(vl::platform::macOSMajorVersion(), 15);
    }
    vl::platform::overrideMacOSMajorVersion(14);
    EXPECT_EQ(vl::platform::macOSMajorVersion(), 14);
    vl::platform::overrideMacOSMajorVersion(0);
}
