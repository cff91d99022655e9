// Unregistration with memory running out at every allocation in turn. The
// allocation functions of this test program are replaced to make that so
// (allocation_limit.cpp).
#include <gtest/gtest.h>

#include "navigator/unregistration.h"
#include "tests/navigator/allocation_limit.h"
#include "tests/navigator/navigator_fixture.h"

namespace {

const TypeList kList = {
    {0, Sz("text/plain")},         {1, Sz("application/zip")},      {2, Dword(9)},
    {4, LongSz("image/gif", 400)}, {5, Sz("application/x-kestro")}, {6, Sz("image/png")},
    {100, Sz("text/html")},
};

// Runs with the allocation after `allowed` ones failing, and every one
// after it; true when the run needed no more than that.
bool RunOutAfter(long allowed, NavigatorEnvironment& env, int& result) {
    // Straight to the in-memory registry: the fault-injecting wrapper keeps
    // counts that would need memory even to close a key.
    Services sys{env.memory, env.shell, env.ui, CodePage()};
    allocationsLeft = allowed;
    result = UnregisterViewer(sys);
    const bool sufficed = allocationsLeft != 0;
    allocationsLeft = -1;
    return sufficed;
}

TEST(UnregisterViewerOutOfMemory, StopsWithoutLosingAnEntry) {
    bool completed = false;
    for (long allowed = 0; allowed < 100000 && !completed; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        NavigatorEnvironment env;
        env.SetTypes(kList);
        int result = -1;
        completed = RunOutAfter(allowed, env, result);
        EXPECT_TRUE(result == 0 || result == 1);
        EXPECT_EQ(env.memory.OpenHandleCount(), 0u);

        const TypeList after = env.Types(300);
        std::map<std::vector<BYTE>, int> present;
        for (const auto& [index, value] : after) {
            ++present[value.data];
        }
        for (const auto& [index, value] : kList) {
            if (value != Sz("application/zip") && value != Sz("application/x-kestro")) {
                EXPECT_GT(present[value.data]--, 0) << "lost TYPE" << index << " " << value;
            }
        }
        if (completed) {
            EXPECT_EQ(after, (TypeList{{0, Sz("text/plain")},
                                       {1, Dword(9)},
                                       {2, LongSz("image/gif", 400)},
                                       {3, Sz("image/png")},
                                       {4, Sz("text/html")}}));
        }
    }
    EXPECT_TRUE(completed);
}

}  // namespace
