/*
 * Tests RegisterViewer against an in-memory registry reached through a fault-injecting wrapper.
 * The cases cover a fresh install, type lists that already hold some entries, replacing other
 * programs' viewers, overlong module paths, and single failing writes or key operations. Each test
 * lays out its state straight in env.memory, runs registration through env.sys, and then compares
 * snapshots, type lists or single values read back from memory. Most of them also check that every
 * handle has been closed.
 */
#include "navigator/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/navigator/navigator_fixture.h"

namespace {

using Op = FaultyRegistry::Op;

// A path with blanks; the fresh-install test expects it stored unquoted.
const std::string kExe = "C:\\Program Files\\Quilmera\\Quilmera.exe";

// Numbered(3) gives TYPE0 to TYPE2 as text/x-0 to text/x-2, none of them types that registration
// writes.
TypeList Numbered(int count) {
    TypeList list;
    for (int i = 0; i < count; ++i) {
        list[i] = Sz("text/x-" + std::to_string(i));
    }
    return list;
}

// Returning kNavigatorMissing before any Create call leaves the snapshot unchanged.
TEST(RegisterViewer, WithoutNavigatorWritesNothing) {
    NavigatorEnvironment env;
    const Snapshot before = TakeSnapshot(env.memory, HKEY_CURRENT_USER);
    EXPECT_EQ(RegisterViewer(env.sys), kNavigatorMissing);
    EXPECT_EQ(TakeSnapshot(env.memory, HKEY_CURRENT_USER), before);
    EXPECT_EQ(env.faulty.Calls(Op::Create), 0);
    EXPECT_TRUE(env.AllKeysClosed());
}

TEST(RegisterViewer, FreshNavigatorGetsEveryValue) {
    NavigatorEnvironment env;
    env.shell.modulePath = kExe;
    env.InstallNavigator();
    EXPECT_EQ(RegisterViewer(env.sys), kRegistered);
    EXPECT_TRUE(env.AllKeysClosed());

    const Snapshot after = TakeSnapshot(env.memory, HKEY_CURRENT_USER);
    std::map<std::string, RegValue> viewers;
    for (const char* type :
         {"application/x-zip-compressed", "application/x-gzip", "application/x-compress",
          "application/x-compressed", "application/x-tar", "application/mac-binhex40",
          "application/zip", "uuencode", "x-uue", "x-uuencode", "multipart/x-tar",
          "application/x-kestro"}) {
        // The path with its blanks, unquoted, and one NUL.
        viewers[type] = Sz(kExe);
    }
    viewers["TYPE0"] = Sz("application/zip");
    viewers["TYPE1"] = Sz("application/x-compressed");
    viewers["TYPE2"] = Sz("multipart/x-tar");
    viewers["TYPE3"] = Sz("application/x-kestro");
    // The snapshot lists every key along the path, from the root "" down, even the ones with no
    // values.
    const Snapshot expected = {
        {"", {}},
        {"Software", {}},
        {"Software\\Netscape", {}},
        {"Software\\Netscape\\Netscape Navigator", {}},
        {"Software\\Netscape\\Netscape Navigator\\Viewers", viewers},
        {"Software\\Netscape\\Netscape Navigator\\Suffixes",
         {{"application/x-kestro",
           Sz("zip,gz,tar,taz,tgz,Z,arj,arc,b64,bhx,hqx,lzh,uu,uue,xxe,tar.Z")}}},
    };
    EXPECT_EQ(after, expected);
    // 21 bytes is the 20 characters of "application/x-kestro" plus one NUL.
    EXPECT_EQ(env.Viewer("TYPE3")->data.size(), 21u);
    // 62 bytes is the 61 characters of the suffix list (16 suffixes and 15 commas) plus one NUL.
    EXPECT_EQ(GetValue(env.memory, kSuffixesKey, OwnViewerType)->data.size(), 62u);
}

struct ListCase {
    const char* name;
    TypeList before;
    TypeList after;
};

class RegisterViewerList : public testing::TestWithParam<ListCase> {};

// Running again must change nothing, so the search finds the entries the first run appended.
TEST_P(RegisterViewerList, AddsOnlyMissingTypesAtTheEnd) {
    NavigatorEnvironment env;
    env.InstallNavigator();
    env.SetTypes(GetParam().before);
    EXPECT_EQ(RegisterViewer(env.sys), kRegistered);
    EXPECT_EQ(env.Types(), GetParam().after);
    // A second run finds everything in place.
    EXPECT_EQ(RegisterViewer(env.sys), kRegistered);
    EXPECT_EQ(env.Types(), GetParam().after);
    EXPECT_TRUE(env.AllKeysClosed());
}

// Takes its own copy of the list; each new entry is added or replaces the one at its index.
TypeList Plus(TypeList list, std::initializer_list<std::pair<const int, RegValue>> more) {
    for (const auto& [index, value] : more) {
        list[index] = value;
    }
    return list;
}

// OneAlreadyThere finds multipart/x-tar at TYPE4 and appends only the other three. OtherCaseCounts
// shows matching ignores case. In GapFilled, the search stops at the gap at TYPE2, so
// application/zip goes there as well as staying at TYPE3. A DWORD, a 300-byte text and a text with
// a trailing blank neither count as the type nor get written over. The long list is extended past
// TYPE119.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterViewerList,
    testing::Values(ListCase{"OneAlreadyThere", Plus(Numbered(7), {{4, Sz("multipart/x-tar")}}),
                             Plus(Numbered(7), {{4, Sz("multipart/x-tar")},
                                                {7, Sz("application/zip")},
                                                {8, Sz("application/x-compressed")},
                                                {9, Sz("application/x-kestro")}})},
                    ListCase{"OtherCaseCounts",
                             {{0, Sz("Application/Zip")}},
                             {{0, Sz("Application/Zip")},
                              {1, Sz("application/x-compressed")},
                              {2, Sz("multipart/x-tar")},
                              {3, Sz("application/x-kestro")}}},
                    ListCase{"GapFilledTypeBehindItAddedAgain",
                             {{0, Sz("a/b")}, {1, Sz("c/d")}, {3, Sz("application/zip")}},
                             {{0, Sz("a/b")},
                              {1, Sz("c/d")},
                              {2, Sz("application/zip")},
                              {3, Sz("application/zip")},
                              {4, Sz("application/x-compressed")},
                              {5, Sz("multipart/x-tar")},
                              {6, Sz("application/x-kestro")}}},
                    ListCase{"NumberKept",
                             {{0, Dword(42)}},
                             {{0, Dword(42)},
                              {1, Sz("application/zip")},
                              {2, Sz("application/x-compressed")},
                              {3, Sz("multipart/x-tar")},
                              {4, Sz("application/x-kestro")}}},
                    ListCase{"TooLongValueNotWrittenOver",
                             {{0, LongSz("application/zip", 300)}},
                             {{0, LongSz("application/zip", 300)},
                              {1, Sz("application/zip")},
                              {2, Sz("application/x-compressed")},
                              {3, Sz("multipart/x-tar")},
                              {4, Sz("application/x-kestro")}}},
                    ListCase{"BlankMakesAnotherType",
                             {{0, Sz("application/x-kestro ")}},
                             {{0, Sz("application/x-kestro ")},
                              {1, Sz("application/zip")},
                              {2, Sz("application/x-compressed")},
                              {3, Sz("multipart/x-tar")},
                              {4, Sz("application/x-kestro")}}},
                    ListCase{"LongListAppendedAtItsEnd", Numbered(120),
                             Plus(Numbered(120), {{120, Sz("application/zip")},
                                                  {121, Sz("application/x-compressed")},
                                                  {122, Sz("multipart/x-tar")},
                                                  {123, Sz("application/x-kestro")}})}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// The first run takes over application/zip from the other program and leaves text/plain alone.
// After the move, the second run rewrites every viewer with the new path and adds no TYPE entries,
// so there are still four.
TEST(RegisterViewer, ReplacesViewersOfOtherProgramsAndFollowsAMovedProgram) {
    NavigatorEnvironment env;
    env.InstallNavigator();
    SetValue(env.memory, kViewersKey, "application/zip", Sz("C:\\Other\\unzip.exe"));
    SetValue(env.memory, kViewersKey, "text/plain", Sz("C:\\Windows\\notepad.exe"));
    ASSERT_EQ(RegisterViewer(env.sys), kRegistered);

    env.shell.modulePath = "D:\\Moved Here\\Quilmera.exe";
    ASSERT_EQ(RegisterViewer(env.sys), kRegistered);
    for (const char* type : ViewerTypeList) {
        EXPECT_EQ(env.Viewer(type), Sz("D:\\Moved Here\\Quilmera.exe")) << type;
    }
    EXPECT_EQ(env.Viewer(OwnViewerType), Sz("D:\\Moved Here\\Quilmera.exe"));
    EXPECT_EQ(env.Viewer("text/plain"), Sz("C:\\Windows\\notepad.exe"));
    EXPECT_EQ(env.Types().size(), 4u);
}

// A path that does not fit names no program; registering it would send
// Navigator to a file that is not there.
TEST(RegisterViewer, PathCutToFitIsNotRegistered) {
    NavigatorEnvironment env;
    // 3 + 300 + 4 = 307 characters, too long to fit.
    env.shell.modulePath = "C:\\" + std::string(300, 'q') + ".exe";
    // The missing Navigator key is reported even with a bad path, so that check comes first.
    EXPECT_EQ(RegisterViewer(env.sys), kNavigatorMissing);

    env.InstallNavigator();
    const Snapshot before = TakeSnapshot(env.memory, HKEY_CURRENT_USER);
    // With Navigator present, the overlong path fails registration before anything is written.
    EXPECT_EQ(RegisterViewer(env.sys), kRegistrationFailed);
    EXPECT_EQ(TakeSnapshot(env.memory, HKEY_CURRENT_USER), before);
    EXPECT_TRUE(env.AllKeysClosed());

    // 259 characters still fit with the NUL.
    env.shell.modulePath = "C:\\" + std::string(252, 'q') + ".exe";
    ASSERT_EQ(env.shell.modulePath.size(), 259u);
    EXPECT_EQ(RegisterViewer(env.sys), kRegistered);
    EXPECT_EQ(env.Viewer("x-uue"), Sz(env.shell.modulePath));
}

// The writes of a registration on an empty Viewers key, in order.
struct Write {
    // The key path, and the value name within it.
    const char* key;
    std::string name;
};

// Order: each ViewerTypeList value, TYPE0 to TYPE3, the program's own type under Viewers, and last
// the Suffixes value.
std::vector<Write> ExpectedWrites() {
    std::vector<Write> writes;
    for (const char* type : ViewerTypeList) {
        writes.push_back({kViewersKey, type});
    }
    for (int i = 0; i < 4; ++i) {
        writes.push_back({kViewersKey, "TYPE" + std::to_string(i)});
    }
    writes.push_back({kViewersKey, OwnViewerType});
    writes.push_back({kSuffixesKey, OwnViewerType});
    return writes;
}

TEST(RegisterViewer, EachFailingWriteStopsThereAndARerunCompletes) {
    const std::vector<Write> writes = ExpectedWrites();
    // 17 writes means ViewerTypeList has 11 entries (17 - 4 - 2).
    ASSERT_EQ(writes.size(), 17u);

    NavigatorEnvironment clean;
    clean.InstallNavigator();
    ASSERT_EQ(RegisterViewer(clean.sys), kRegistered);
    const Snapshot complete = TakeSnapshot(clean.memory, HKEY_CURRENT_USER);

    for (std::size_t failing = 0; failing < writes.size(); ++failing) {
        SCOPED_TRACE("failing write " + std::to_string(failing + 1) + ": " + writes[failing].name);
        NavigatorEnvironment env;
        env.InstallNavigator();
        // FailNth counts from 1, so failing + 1 makes the write at index failing in writes the one
        // that fails.
        env.faulty.FailNth(Op::Set, static_cast<int>(failing) + 1, ERROR_DISK_FULL);
        EXPECT_EQ(RegisterViewer(env.sys), kRegistrationFailed);
        EXPECT_TRUE(env.AllKeysClosed());
        EXPECT_EQ(env.faulty.Calls(Op::Set), static_cast<int>(failing) + 1);
        // Nothing rolled back, nothing after the failure.
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const bool written = GetValue(env.memory, writes[i].key, writes[i].name).has_value();
            EXPECT_EQ(written, i < failing) << writes[i].key << " " << writes[i].name;
        }
        // The Suffixes key exists only when the failing write is its value, the last one. So the
        // key is created only after every Viewers write has succeeded.
        EXPECT_EQ(KeyExists(env.memory, kSuffixesKey), failing == writes.size() - 1);

        EXPECT_EQ(RegisterViewer(env.sys), kRegistered);
        // The rerun ends with the same tree as a clean run: the TYPE entries from the stopped run
        // are found, not added twice.
        EXPECT_EQ(TakeSnapshot(env.memory, HKEY_CURRENT_USER), complete);
    }
}

// name labels the test case; op and path pick the call that fails; result and viewersWritten are
// what RegisterViewer must then return and leave.
struct KeyFault {
    const char* name;
    Op op;
    const char* path;
    int result;
    bool viewersWritten;
};

class RegisterViewerKeyFault : public testing::TestWithParam<KeyFault> {};

TEST_P(RegisterViewerKeyFault, ReportsAndClosesEverything) {
    NavigatorEnvironment env;
    env.InstallNavigator();
    env.faulty.FailName(GetParam().op, GetParam().path);
    EXPECT_EQ(RegisterViewer(env.sys), GetParam().result);
    EXPECT_TRUE(env.AllKeysClosed());
    EXPECT_EQ(env.Viewer("application/zip").has_value(), GetParam().viewersWritten);
    EXPECT_FALSE(GetValue(env.memory, kSuffixesKey, OwnViewerType).has_value());
}

// A failing Open of the Navigator key reads as Navigator missing. A failing Create of Viewers
// stops before any viewer is written. A failing Create of Suffixes comes after the Viewers values
// are in place. In none of these cases is the Suffixes value written.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterViewerKeyFault,
    testing::Values(KeyFault{"Navigator", Op::Open, kNavigatorKey, kNavigatorMissing, false},
                    KeyFault{"Viewers", Op::Create, kViewersKey, kRegistrationFailed, false},
                    KeyFault{"Suffixes", Op::Create, kSuffixesKey, kRegistrationFailed, true}),
    [](const testing::TestParamInfo<KeyFault>& info) { return info.param.name; });

}  // namespace
