// FindTypeSlot when a TYPEn entry cannot be read for a reason other than a
// missing name or a value too long for the read, such as a registry locked
// past its wait (the hosted hive then says ERROR_SHARING_VIOLATION). Such an
// entry may hold anything, the type sought included: it is neither a match
// nor a free name, and registration writes nothing over it.
#include <gtest/gtest.h>

#include <ostream>

#include "navigator/registration.h"
#include "navigator/type_slots.h"
#include "tests/navigator/navigator_fixture.h"

namespace {

using Op = FaultyRegistry::Op;

constexpr LONG kLockViolation = 33;  // ERROR_LOCK_VIOLATION

struct ReadFailureCase {
    const char* name;
    TypeList list;
    const char* failing;  // the entry whose every read fails
    LONG code;
    const char* sought;
    int result;  // 0 found, 1 free name, 2 a read failed
    const char* slot;
};

void PrintTo(const ReadFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class TypeSlotReadFailure : public testing::TestWithParam<ReadFailureCase> {};

TEST_P(TypeSlotReadFailure, AnEntryThatCannotBeReadIsNeitherAMatchNorFree) {
    const ReadFailureCase& c = GetParam();
    NavigatorEnvironment env;
    env.SetTypes(c.list);
    const TypeList before = env.Types();
    env.faulty.FailName(Op::Query, c.failing, c.code);

    HKEY viewers = nullptr;
    ASSERT_EQ(env.faulty.RegOpenKeyA(HKEY_CURRENT_USER, kViewersKey, &viewers), ERROR_SUCCESS);
    char slot[kTypeNameSize] = "junk";
    EXPECT_EQ(FindTypeSlot(env.faulty, viewers, c.sought, slot), c.result);
    EXPECT_STREQ(slot, c.slot);
    env.faulty.RegCloseKey(viewers);

    EXPECT_EQ(env.faulty.Calls(Op::Set), 0);
    EXPECT_EQ(env.Types(), before);
}

const TypeList kTwo = {{0, Sz("text/html")}, {1, Sz("image/gif")}};

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeSlotReadFailure,
    testing::Values(
        ReadFailureCase{"LockedPastItsWait", kTwo, "TYPE1", ERROR_SHARING_VIOLATION,
                        "application/zip", 2, "TYPE1"},
        ReadFailureCase{"LockViolation", kTwo, "TYPE1", kLockViolation, "application/zip", 2,
                        "TYPE1"},
        ReadFailureCase{"AccessDenied", kTwo, "TYPE1", ERROR_ACCESS_DENIED, "application/zip", 2,
                        "TYPE1"},
        ReadFailureCase{"InputOutputFailed", kTwo, "TYPE1", ERROR_REGISTRY_IO_FAILED,
                        "application/zip", 2, "TYPE1"},
        ReadFailureCase{"DamagedFile", kTwo, "TYPE1", ERROR_BADDB, "application/zip", 2, "TYPE1"},
        ReadFailureCase{"OutOfMemory", kTwo, "TYPE1", ERROR_NOT_ENOUGH_MEMORY, "application/zip", 2,
                        "TYPE1"},
        ReadFailureCase{"FirstEntry", kTwo, "TYPE0", ERROR_SHARING_VIOLATION, "application/zip", 2,
                        "TYPE0"},
        // The name after the last entry may be free or not: a failed read
        // cannot tell, so it is not taken as the end.
        ReadFailureCase{"WhereTheEndWouldBe", kTwo, "TYPE2", ERROR_SHARING_VIOLATION,
                        "application/zip", 2, "TYPE2"},
        ReadFailureCase{
            "EmptyList", {}, "TYPE0", ERROR_SHARING_VIOLATION, "application/zip", 2, "TYPE0"},
        // A match before the entry that cannot be read ends the scan there.
        ReadFailureCase{"FoundBeforeIt",
                        {{0, Sz("application/zip")}, {1, Sz("image/gif")}},
                        "TYPE1",
                        ERROR_SHARING_VIOLATION,
                        "application/zip",
                        0,
                        "TYPE0"},
        // The two failures that are no failure of the list: no value of that
        // name ends it, a value too long for the read is passed over.
        ReadFailureCase{"NoSuchValueIsTheEnd", kTwo, "TYPE1", ERROR_FILE_NOT_FOUND,
                        "application/zip", 1, "TYPE1"},
        ReadFailureCase{"TooLongIsPassedOver", kTwo, "TYPE1", ERROR_MORE_DATA, "application/zip", 1,
                        "TYPE2"}),
    [](const testing::TestParamInfo<ReadFailureCase>& info) { return info.param.name; });

struct RegistrationCase {
    const char* name;
    const char* failing;
    LONG code;
};

void PrintTo(const RegistrationCase& c, std::ostream* out) {
    *out << c.name;
}

class RegistrationOverUnreadableEntry : public testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationOverUnreadableEntry, FailsWithTwoAndLeavesTheListAsItWas) {
    const RegistrationCase& c = GetParam();
    NavigatorEnvironment env;
    env.InstallNavigator();
    const TypeList list = {{0, Sz("text/html")}, {1, Sz("image/gif")}, {2, Sz("text/plain")}};
    env.SetTypes(list);
    env.faulty.FailName(Op::Query, c.failing, c.code);

    EXPECT_EQ(RegisterViewer(env.sys), 2);
    // Every entry as it was, and none added at or behind the one not read.
    EXPECT_EQ(env.Types(), list);
    EXPECT_TRUE(env.AllKeysClosed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationOverUnreadableEntry,
    testing::Values(RegistrationCase{"LockedFirst", "TYPE0", ERROR_SHARING_VIOLATION},
                    RegistrationCase{"LockedInTheMiddle", "TYPE1", ERROR_SHARING_VIOLATION},
                    RegistrationCase{"LockedWhereTheEndWouldBe", "TYPE3", ERROR_SHARING_VIOLATION},
                    RegistrationCase{"AccessDenied", "TYPE1", ERROR_ACCESS_DENIED},
                    RegistrationCase{"InputOutputFailed", "TYPE2", ERROR_REGISTRY_IO_FAILED}),
    [](const testing::TestParamInfo<RegistrationCase>& info) { return info.param.name; });

}  // namespace
