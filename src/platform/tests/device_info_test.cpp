/*
 * Checks that the machine identifier and the data folder each take their environment override as
 * given, and fall back to the system's values once it is unset.
 */
#include "platform/data_folder.h"
#include "platform/device_info.h"

#include <gtest/gtest.h>

TEST(Platform, MachineIdAndDataFolderHonourTheirOverrides)
{
    qputenv("TAVLO_MACHINE_ID", "{abc}-1");
    EXPECT_EQ(platform::machineId(), "{abc}-1");
    qunsetenv("TAVLO_MACHINE_ID");
    EXPECT_FALSE(platform::machineId().isEmpty()) << "this machine has /etc/machine-id";
    qputenv("TAVLO_DATA_DIR", "/tmp/tavlo-x/");
    // The override's trailing slash is dropped from the folder returned.
    EXPECT_EQ(platform::applicationSupportFolder(), "/tmp/tavlo-x");
    qunsetenv("TAVLO_DATA_DIR");
    EXPECT_TRUE(platform::applicationSupportFolder().endsWith("/Tavlo"));
}
