// The resources the system reads from the program file (compiled by windres
// from platform/win32/quilmera.rc) hold what the program's own tables hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/win32_api.h"
#include "resources/resource_ids.h"
#include "resources/version_info.h"

namespace {

TEST(CompiledResources, TheVersionResourceIsTheProgramsVersionInfo) {
    const VersionInfo& info = ProgramVersionInfo();
    std::uint16_t fileVersion[4] = {};
    ASSERT_TRUE(w32::OwnFileVersion(fileVersion));
    EXPECT_EQ(std::memcmp(fileVersion, info.fileVersion, sizeof fileVersion), 0);
    for (unsigned i = 0; i < info.stringCount; ++i) {
        SCOPED_TRACE(info.strings[i].key);
        EXPECT_EQ(w32::OwnVersionString(info.stringBlock, info.strings[i].key),
                  info.strings[i].value);
    }
    EXPECT_EQ(w32::OwnVersionString(info.stringBlock, "CompanyName"), "Ostrella");
}

TEST(CompiledResources, TheIconLoadsAtBothSizes) {
    EXPECT_TRUE(w32::OwnIconLoads(IDR_MAINFRAME, 32));
    EXPECT_TRUE(w32::OwnIconLoads(IDR_MAINFRAME, 16));
    EXPECT_FALSE(w32::OwnIconLoads(IDR_MAINFRAME + 1, 32));
}

}  // namespace
