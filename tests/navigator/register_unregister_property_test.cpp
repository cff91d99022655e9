// Random type lists through a registration and an unregistration: whatever
// was not ours comes out whole, in order, and readable to its end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "navigator/registration.h"
#include "navigator/type_slots.h"
#include "navigator/unregistration.h"
#include "tests/navigator/navigator_fixture.h"

namespace {

const char* const kRemovals[] = {"application/zip", "application/x-compressed", "multipart/x-tar",
                                 "application/x-kestro"};

std::string RandomCase(std::string text, std::mt19937& rng) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z' && rng() % 3 == 0) {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

RegValue RandomEntry(std::mt19937& rng, int serial) {
    const std::string removal = kRemovals[rng() % std::size(kRemovals)];
    switch (rng() % 10) {
        case 0:
        case 1:
            return Sz(RandomCase(removal, rng));
        case 2:
            return Dword(static_cast<std::uint32_t>(rng()));
        case 3:
            // Our text, but not as a plain string.
            return Typed(rng() % 2 ? REG_EXPAND_SZ : REG_MULTI_SZ, removal + std::string(2, '\0'));
        case 4:
            return LongSz(rng() % 2 ? removal : "text/x-long-" + std::to_string(serial),
                          257 + rng() % 400);
        case 5:
            return Sz(removal + " ");
        case 6:
            // A foreign type that another entry may share.
            return Sz("text/x-common-" + std::to_string(rng() % 3));
        default:
            return Sz("text/x-" + std::to_string(serial));
    }
}

// Gaps of up to 40 names, and lists long enough to pass TYPE99.
TypeList RandomList(std::mt19937& rng) {
    TypeList list;
    const int length = static_cast<int>(rng() % 190);
    int serial = 0;
    for (int index = 0; index < length; ++index) {
        if (rng() % 12 == 0) {
            index += static_cast<int>(rng() % 40);
            continue;
        }
        list[index] = RandomEntry(rng, serial++);
    }
    return list;
}

bool IsOurs(const RegValue& value, const char* type) {
    return value.type == REG_SZ && value.data.size() <= kTypeBufferSize &&
           SameMimeType(TextOfValue(value.data.data(), static_cast<DWORD>(value.data.size())),
                        type);
}

bool IsForeign(const RegValue& value) {
    for (const char* type : kRemovals) {
        if (IsOurs(value, type)) {
            return false;
        }
    }
    return true;
}

int CountOf(const TypeList& list, const char* type) {
    int count = 0;
    for (const auto& [index, value] : list) {
        count += IsOurs(value, type) ? 1 : 0;
    }
    return count;
}

// Which of our types a registration adds: each is looked for up to the first
// gap, and filling that gap may join the list to entries behind it.
std::map<std::string, int> AddedByRegistration(TypeList list) {
    std::map<std::string, int> added;
    for (const char* type : kRemovals) {
        int index = 0;
        while (list.contains(index) && !IsOurs(list.at(index), type)) {
            ++index;
        }
        if (!list.contains(index)) {
            list[index] = Sz(type);
            added[type] = 1;
        }
    }
    return added;
}

std::vector<RegValue> ForeignInOrder(const TypeList& list) {
    std::vector<RegValue> foreign;
    for (const auto& [index, value] : list) {
        if (IsForeign(value)) {
            foreign.push_back(value);
        }
    }
    return foreign;
}

TEST(RegisterThenUnregister, KeepsEveryForeignEntryInOrderWithoutGaps) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const TypeList before = RandomList(rng);

        NavigatorEnvironment env;
        env.InstallNavigator();
        env.SetTypes(before);
        SetValue(env.memory, kViewersKey, "application/zip", Sz("C:\\Other\\unzip.exe"));
        SetValue(env.memory, kViewersKey, "text/plain", Sz("C:\\Windows\\notepad.exe"));

        ASSERT_EQ(RegisterViewer(env.sys), kRegistered);
        ASSERT_EQ(UnregisterViewer(env.sys), 0);
        ASSERT_TRUE(env.AllKeysClosed());

        const TypeList after = env.Types(600);
        // No gap anywhere: TYPE0 up to the end.
        ASSERT_TRUE(after.empty() || after.rbegin()->first == static_cast<int>(after.size()) - 1)
            << "last TYPE" << after.rbegin()->first << " of " << after.size();
        ASSERT_EQ(ForeignInOrder(after), ForeignInOrder(before));
        // Of each of our types: what registration added, or else the first, is gone.
        std::map<std::string, int> added = AddedByRegistration(before);
        for (const char* type : kRemovals) {
            EXPECT_EQ(CountOf(after, type), CountOf(before, type) + added[type] - 1) << type;
        }
        for (const char* type : ViewerTypeList) {
            EXPECT_FALSE(env.Viewer(type).has_value()) << type;
        }
        EXPECT_FALSE(env.Viewer(OwnViewerType).has_value());
        EXPECT_EQ(env.Viewer("text/plain"), Sz("C:\\Windows\\notepad.exe"));
    }
}

// With one write of the renumbering failing, nothing foreign is lost
// either, though an entry may be left twice; the run says it failed.
TEST(RegisterThenUnregister, FailingRenumberingWriteLosesNoForeignEntry) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed * 7919);
        const TypeList before = RandomList(rng);

        NavigatorEnvironment env;
        env.InstallNavigator();
        env.SetTypes(before);
        ASSERT_EQ(RegisterViewer(env.sys), kRegistered);
        const int writesSoFar = env.faulty.Calls(FaultyRegistry::Op::Set);
        const int failing = writesSoFar + 1 + static_cast<int>(rng() % (before.size() + 4));
        env.faulty.FailNth(FaultyRegistry::Op::Set, failing, ERROR_DISK_FULL);
        const int status = UnregisterViewer(env.sys);
        // The run fails if it came to the failing write (it may end before).
        ASSERT_EQ(status, env.faulty.Calls(FaultyRegistry::Op::Set) >= failing ? 1 : 0);
        ASSERT_TRUE(env.AllKeysClosed());

        const TypeList after = env.Types(600);
        std::map<std::vector<BYTE>, int> present;
        for (const auto& [index, value] : after) {
            ++present[value.data];
        }
        for (const RegValue& value : ForeignInOrder(before)) {
            EXPECT_GT(present[value.data]--, 0) << "lost " << value;
        }
    }
}

}  // namespace
