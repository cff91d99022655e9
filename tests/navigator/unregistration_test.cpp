/*
 * Tests UnregisterViewer, which takes the program's MIME types out of Navigator's TYPEn list and
 * moves the remaining entries down to TYPE0 onward without gaps. It also deletes its viewer values
 * and returns 0 on success or 1 on failure. List cases compare whole before and after lists. The
 * failure tests first count the operations a clean run makes, then fail each one in turn and check
 * that no entry is lost, every key is closed and the result is 1.
 */
#include "navigator/unregistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "navigator/registration.h"
#include "tests/navigator/navigator_fixture.h"

namespace {

using Op = FaultyRegistry::Op;

// Entries from TYPEfrom to TYPEfrom+count-1, each holding text/x- followed by its own index.
TypeList Numbered(int count, int from = 0) {
    TypeList list;
    for (int i = from; i < from + count; ++i) {
        list[i] = Sz("text/x-" + std::to_string(i));
    }
    return list;
}

// The list's values in index order, dropping the indexes.
std::vector<RegValue> Values(const TypeList& list) {
    std::vector<RegValue> values;
    for (const auto& [index, value] : list) {
        values.push_back(value);
    }
    return values;
}

// Renumbers the values from TYPE0 in order, the shape a successful run leaves.
TypeList Contiguous(const std::vector<RegValue>& values) {
    TypeList list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        list[static_cast<int>(i)] = values[i];
    }
    return list;
}

std::vector<RegValue> Without(std::vector<RegValue> values, std::initializer_list<int> drop) {
    std::vector<int> sorted(drop);
    // Erasing from the highest index down keeps the lower indexes valid. Dropping {1, 3} from five
    // values erases position 3, then position 1, leaving the old positions 0, 2 and 4. In
    // ascending order, the second erase would hit what was position 4.
    std::sort(sorted.rbegin(), sorted.rend());
    for (int i : sorted) {
        values.erase(values.begin() + i);
    }
    return values;
}

struct ListCase {
    const char* name;
    TypeList before;
    TypeList after;
};

class UnregisterViewerList : public testing::TestWithParam<ListCase> {};

TEST_P(UnregisterViewerList, RemovesOurTypesAndClosesTheList) {
    NavigatorEnvironment env;
    env.SetTypes(GetParam().before);
    EXPECT_EQ(UnregisterViewer(env.sys), 0);
    EXPECT_EQ(env.Types(), GetParam().after);
    EXPECT_TRUE(env.AllKeysClosed());
}

// Only one entry is removed per type: in OnlyTheFirstOfTwoRemoved the zip at TYPE1 goes and the
// one at TYPE4 moves to TYPE3. Matching folds letter case but not blanks, and values of other
// registry types move with the rest. Up to 99 missing names in a row are skipped, as TYPE41 to
// TYPE139 are in GapOfNinetyNinePastTYPE99Closed. In the last case TYPE2 to TYPE101 are missing,
// so TYPE102 stays where it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnregisterViewerList,
    testing::Values(
        ListCase{"OursAmongForeign",
                 {{0, Sz("text/plain")},
                  {1, Sz("application/zip")},
                  {2, Sz("application/x-compressed")},
                  {3, Sz("image/gif")},
                  {4, Sz("multipart/x-tar")},
                  {5, Sz("application/x-kestro")}},
                 {{0, Sz("text/plain")}, {1, Sz("image/gif")}}},
        ListCase{"OnlyTheFirstOfTwoRemoved",
                 {{0, Sz("a/0")},
                  {1, Sz("application/zip")},
                  {2, Sz("a/2")},
                  {3, Sz("a/3")},
                  {4, Sz("application/zip")},
                  {5, Sz("a/5")}},
                 {{0, Sz("a/0")},
                  {1, Sz("a/2")},
                  {2, Sz("a/3")},
                  {3, Sz("application/zip")},
                  {4, Sz("a/5")}}},
        ListCase{"OtherCaseRemoved",
                 {{0, Sz("Application/Zip")}, {1, Sz("a/1")}},
                 {{0, Sz("a/1")}}},
        ListCase{"TrailingBlankIsNotOurs",
                 {{0, Sz("application/zip ")}},
                 {{0, Sz("application/zip ")}}},
        ListCase{"GapClosedWithNothingRemoved",
                 {{0, Sz("a/0")}, {2, Sz("a/2")}},
                 {{0, Sz("a/0")}, {1, Sz("a/2")}}},
        ListCase{"EmptyList", {}, {}},
        // Values that are not plain strings keep their place, type and bytes.
        ListCase{"NumberCarriedThrough",
                 {{0, Sz("a/0")}, {1, Dword(7)}, {2, Sz("application/zip")}, {3, Sz("a/3")}},
                 {{0, Sz("a/0")}, {1, Dword(7)}, {2, Sz("a/3")}}},
        ListCase{"ExpandStringIsNotOurs",
                 {{0, Sz("application/zip")},
                  {1, Typed(REG_EXPAND_SZ, std::string("application/zip\0", 16))}},
                 {{0, Typed(REG_EXPAND_SZ, std::string("application/zip\0", 16))}}},
        ListCase{"TooLongCarriedThroughAndNeverMatched",
                 {{1, LongSz("application/zip", 300)},
                  {2, Sz("application/zip")},
                  {3, Typed(REG_BINARY, std::string(1000, '\x5a'))}},
                 {{0, LongSz("application/zip", 300)},
                  {1, Typed(REG_BINARY, std::string(1000, '\x5a'))}}},
        ListCase{"StringWithoutNulKeptAsItWas",
                 {{0, Sz("application/x-kestro")}, {1, RawSz("text/html")}, {2, Sz("")}},
                 {{0, RawSz("text/html")}, {1, Sz("")}}},
        // Navigator stops at the first gap: nothing may be left behind one.
        ListCase{"LongListMovedDownWhole",
                 [] {
                     // TYPE3 now holds one of our types, so text/x-4 to text/x-149 each move down
                     // one name, ending at TYPE148.
                     TypeList list = Numbered(150);
                     list[3] = Sz("application/zip");
                     return list;
                 }(),
                 Contiguous(Without(Values(Numbered(150)), {3}))},
        ListCase{"GapPastTYPE99Closed",
                 [] {
                     TypeList list = Numbered(150);
                     // A one-name gap past two-digit numbers; the expected list is the 149
                     // remaining values renumbered TYPE0 to TYPE148.
                     list.erase(120);
                     return list;
                 }(),
                 Contiguous(Without(Values(Numbered(150)), {120}))},
        ListCase{"GapOfNinetyNinePastTYPE99Closed",
                 {{40, Sz("a/40")}, {140, Sz("a/140")}, {141, Sz("a/141")}},
                 {{0, Sz("a/40")}, {1, Sz("a/140")}, {2, Sz("a/141")}}},
        // A hundred missing names end the list: what lies beyond is not read.
        ListCase{"HundredMissingNamesEndTheList",
                 {{0, Sz("application/zip")}, {1, Sz("a/1")}, {102, Sz("a/102")}},
                 {{0, Sz("a/1")}, {102, Sz("a/102")}}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// Registers first so our viewer values exist, then adds two values by hand. x-uue points at
// another program yet is still deleted, so viewer values go by name, not by what they hold.
// text/plain is not one of ours and stays.
TEST(UnregisterViewer, DeletesOurViewerValuesOnly) {
    NavigatorEnvironment env;
    env.InstallNavigator();
    env.SetTypes({{0, Sz("text/plain")}, {1, Sz("application/zip")}, {2, Sz("image/gif")}});
    ASSERT_EQ(RegisterViewer(env.sys), kRegistered);
    SetValue(env.memory, kViewersKey, "x-uue", Sz("C:\\Other\\uudecode.exe"));
    SetValue(env.memory, kViewersKey, "text/plain", Sz("C:\\Windows\\notepad.exe"));

    EXPECT_EQ(UnregisterViewer(env.sys), 0);
    EXPECT_TRUE(env.AllKeysClosed());

    const Snapshot after = TakeSnapshot(env.memory, HKEY_CURRENT_USER);
    const std::map<std::string, RegValue> viewers = {
        {"text/plain", Sz("C:\\Windows\\notepad.exe")},
        {"TYPE0", Sz("text/plain")},
        {"TYPE1", Sz("image/gif")},
    };
    EXPECT_EQ(after.at(kViewersKey), viewers);
    // The suffix list stays, like the keys.
    EXPECT_EQ(after.at(kSuffixesKey).size(), 1u);
    EXPECT_TRUE(after.contains(kNavigatorKey));
}

// The Viewers key is reached through a create call, so on an empty hive the run builds each key
// down to it, writes no values and returns 0.
TEST(UnregisterViewer, WithoutNavigatorCreatesOnlyTheViewersKey) {
    NavigatorEnvironment env;
    EXPECT_EQ(UnregisterViewer(env.sys), 0);
    EXPECT_TRUE(env.AllKeysClosed());
    const Snapshot expected = {
        {"", {}},
        {"Software", {}},
        {"Software\\Netscape", {}},
        {"Software\\Netscape\\Netscape Navigator", {}},
        {"Software\\Netscape\\Netscape Navigator\\Viewers", {}},
    };
    EXPECT_EQ(TakeSnapshot(env.memory, HKEY_CURRENT_USER), expected);
    // Navigator now counts as installed.
    EXPECT_EQ(RegisterViewer(env.sys), kRegistered);
}

TEST(UnregisterViewer, ViewersKeyThatCannotBeOpenedChangesNothing) {
    NavigatorEnvironment env;
    env.InstallNavigator();
    env.SetTypes({{0, Sz("application/zip")}, {2, Sz("a/2")}});
    const Snapshot before = TakeSnapshot(env.memory, HKEY_CURRENT_USER);
    // Failing the create of the Viewers key is the earliest failure. 1 is returned, the hive is
    // untouched (the gap at TYPE1 included) and no message box is shown.
    env.faulty.FailName(Op::Create, kViewersKey);
    EXPECT_EQ(UnregisterViewer(env.sys), 1);
    EXPECT_EQ(TakeSnapshot(env.memory, HKEY_CURRENT_USER), before);
    EXPECT_TRUE(env.AllKeysClosed());
    EXPECT_TRUE(env.ui.boxes.empty());
}

TEST(UnregisterViewer, RegisterThenUnregisterRestoresTheList) {
    NavigatorEnvironment env;
    env.InstallNavigator();
    const TypeList original = Numbered(5);
    env.SetTypes(original);
    ASSERT_EQ(RegisterViewer(env.sys), kRegistered);
    // Registration adds four types to the five, giving nine. Unregistering removes exactly those
    // four, and a second run finds none and changes nothing.
    ASSERT_EQ(env.Types().size(), 9u);
    EXPECT_EQ(UnregisterViewer(env.sys), 0);
    EXPECT_EQ(env.Types(), original);
    // Again: nothing more to take away.
    EXPECT_EQ(UnregisterViewer(env.sys), 0);
    EXPECT_EQ(env.Types(), original);
}

// Every value of before is still somewhere in after, as often as before.
void ExpectNothingLost(const TypeList& before, const TypeList& after,
                       const std::vector<RegValue>& removable) {
    // Counts are kept by raw bytes only, so a value of another registry type with the same bytes
    // counts the same; the second loop compares whole values.
    std::map<std::vector<BYTE>, int> counts;
    for (const auto& [index, value] : after) {
        ++counts[std::vector<BYTE>(value.data)];
    }
    for (const auto& [index, value] : before) {
        // Our own types may or may not remain after a failed run, so they are neither counted nor
        // required.
        if (std::find(removable.begin(), removable.end(), value) != removable.end()) {
            continue;
        }
        // Post-decrement: the count must be positive before this entry uses one up, so a value
        // held twice before must be held at least twice after.
        EXPECT_GT(counts[value.data]--, 0) << "lost TYPE" << index << " " << value;
    }
    for (const auto& [index, value] : after) {
        // The reverse check: every value now in the list, copies included, was in the list before,
        // so a failure can duplicate an entry but never invent or alter one.
        const bool known = std::any_of(before.begin(), before.end(),
                                       [&](const auto& entry) { return entry.second == value; });
        EXPECT_TRUE(known) << "TYPE" << index << " now holds " << value;
    }
}

// Gaps at TYPE3 and TYPE7, a DWORD, an over-long string and three of our types among foreign ones.
// A clean run leaves text/plain, the DWORD, the long string, image/png and text/html at TYPE0 to
// TYPE4.
const TypeList kMixedList = {
    {0, Sz("text/plain")},
    {1, Sz("application/zip")},
    {2, Dword(9)},
    {4, LongSz("image/gif", 400)},
    {5, Sz("application/x-kestro")},
    {6, Sz("image/png")},
    {8, Sz("multipart/x-tar")},
    {9, Sz("text/html")},
};
const std::vector<RegValue> kOurs = {Sz("application/zip"), Sz("application/x-kestro"),
                                     Sz("multipart/x-tar")};

// A failing write while entries move down: the operation stops before any
// old name is deleted, so every entry is still there (perhaps twice), and
// says it failed.
TEST(UnregisterViewer, FailingWriteWhileRenumberingLosesNothing) {
    NavigatorEnvironment clean;
    clean.SetTypes(kMixedList);
    ASSERT_EQ(UnregisterViewer(clean.sys), 0);
    const int writes = clean.faulty.Calls(Op::Set);
    // Five writes in a clean run, as many as there are entries kept; each pass below fails a
    // different one of them.
    ASSERT_EQ(writes, 5);

    for (int failing = 1; failing <= writes; ++failing) {
        SCOPED_TRACE("failing write " + std::to_string(failing));
        NavigatorEnvironment env;
        env.SetTypes(kMixedList);
        env.faulty.FailNth(Op::Set, failing, ERROR_DISK_FULL);
        EXPECT_EQ(UnregisterViewer(env.sys), 1);
        EXPECT_TRUE(env.AllKeysClosed());
        // Writing stops at the failing write: no value is set after it.
        EXPECT_EQ(env.faulty.Calls(Op::Set), failing);
        // Only the viewer values were deleted, no TYPEn name.
        EXPECT_EQ(env.faulty.Calls(Op::DeleteValue), 12);
        ExpectNothingLost(kMixedList, env.Types(), kOurs);
    }
}

// A read that fails for another reason than a missing name: the list is
// left alone rather than rebuilt without that entry, and that is a failure.
TEST(UnregisterViewer, FailingReadLeavesTheListAlone) {
    for (int failing = 1; failing <= 12; ++failing) {
        SCOPED_TRACE("failing read " + std::to_string(failing));
        NavigatorEnvironment env;
        env.SetTypes(kMixedList);
        // An I/O error is not a missing name, so the scan cannot take it as the end of the list.
        env.faulty.FailNth(Op::Query, failing, ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(UnregisterViewer(env.sys), 1);
        EXPECT_TRUE(env.AllKeysClosed());
        EXPECT_EQ(env.faulty.Calls(Op::Set), 0);
        EXPECT_EQ(env.Types(), kMixedList);
    }
}

// A deletion refused (a key its user may only read) leaves a value naming
// Quilmera behind: each one, a viewer value or an old TYPEn name, fails the
// run. A name already gone is no failure (the clean run above deletes such).
TEST(UnregisterViewer, FailingDeletionIsAFailure) {
    NavigatorEnvironment clean;
    clean.SetTypes(kMixedList);
    ASSERT_EQ(UnregisterViewer(clean.sys), 0);
    const int deletions = clean.faulty.Calls(Op::DeleteValue);
    // Twelve viewer values, plus five old TYPEn names, TYPE5 to TYPE9, as the eight-entry list
    // shrinks to five; TYPE7 is already missing yet still deleted.
    ASSERT_EQ(deletions, 12 + 5);

    for (int failing = 1; failing <= deletions; ++failing) {
        SCOPED_TRACE("failing deletion " + std::to_string(failing));
        NavigatorEnvironment env;
        env.SetTypes(kMixedList);
        env.faulty.FailNth(Op::DeleteValue, failing, ERROR_ACCESS_DENIED);
        EXPECT_EQ(UnregisterViewer(env.sys), 1);
        EXPECT_TRUE(env.AllKeysClosed());
        ExpectNothingLost(kMixedList, env.Types(), kOurs);
    }
}

}  // namespace
