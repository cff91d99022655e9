/*
 * Checks SameMimeType and FindTypeSlot through parameterised cases. Each FindTypeSlot case fills
 * the Viewers key with a TypeList through NavigatorEnvironment and opens that key through the
 * faulty registry wrapper. It then runs the search and checks the returned code, the name written
 * into the slot buffer, and that the search wrote nothing.
 */
#include "navigator/type_slots.h"

#include <gtest/gtest.h>

#include "tests/navigator/navigator_fixture.h"

namespace {

struct MimeCase {
    const char* name;
    std::string left;
    std::string right;
    bool equal;
};

class MimeComparison : public testing::TestWithParam<MimeCase> {};

// Each pair is compared in both orders, so a case passes only if the comparison gives the same
// answer either way round.
TEST_P(MimeComparison, FoldsOnlyTheLettersAToZ) {
    EXPECT_EQ(SameMimeType(GetParam().left, GetParam().right), GetParam().equal);
    EXPECT_EQ(SameMimeType(GetParam().right, GetParam().left), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MimeComparison,
    testing::Values(MimeCase{"Same", "application/zip", "application/zip", true},
                    MimeCase{"MixedCase", "Application/ZIP", "application/zip", true},
                    MimeCase{"TrailingBlank", "application/zip ", "application/zip", false},
                    MimeCase{"LeadingBlank", " application/zip", "application/zip", false},
                    MimeCase{"Prefix", "application/zi", "application/zip", false},
                    MimeCase{"Empty", "", "", true},
                    // Neighbours of the letters differ by 0x20 as well.
                    MimeCase{"BracketIsNotBrace", "x-[", "x-{", false},
                    MimeCase{"AtIsNotBacktick", "@", "`", false},
                    MimeCase{"AccentedLettersNotFolded", "x-\xC4", "x-\xE4", false},
                    MimeCase{"EmbeddedNulCounts", std::string("zip\0a", 5), "zip", false}),
    [](const testing::TestParamInfo<MimeCase>& info) { return info.param.name; });

struct SlotCase {
    const char* name;
    TypeList list;
    const char* sought;
    // 0 when an entry holds the sought type and slot names that entry; 1 when none does and slot
    // names the first free TYPEn name.
    int result;
    const char* slot;
};

class FindTypeSlotTest : public testing::TestWithParam<SlotCase> {};

TEST_P(FindTypeSlotTest, FindsTheEntryOrTheFirstFreeName) {
    NavigatorEnvironment env;
    env.SetTypes(GetParam().list);
    const TypeList before = env.Types();

    HKEY viewers = nullptr;
    ASSERT_EQ(env.faulty.RegOpenKeyA(HKEY_CURRENT_USER, kViewersKey, &viewers), ERROR_SUCCESS);
    // Pre-filled with a word no case expects, so a call that leaves the buffer untouched fails the
    // string check.
    char slot[kTypeNameSize] = "junk";
    EXPECT_EQ(FindTypeSlot(env.faulty, viewers, GetParam().sought, slot), GetParam().result);
    EXPECT_STREQ(slot, GetParam().slot);
    env.faulty.RegCloseKey(viewers);

    // A search must only read: no value is set and the list reads back as it was.
    EXPECT_EQ(env.faulty.Calls(FaultyRegistry::Op::Set), 0);
    EXPECT_EQ(env.Types(), before);
}

// TYPE0 to TYPEcount-1, holding text/x-0, text/x-1 and so on, none of which any case seeks.
TypeList Numbered(int count) {
    TypeList list;
    for (int i = 0; i < count; ++i) {
        list[i] = Sz("text/x-" + std::to_string(i));
    }
    return list;
}

// Takes the list by value, so the list passed in is not changed; With(Numbered(150), 140, ...)
// puts the sought type at TYPE140 among 150 entries.
TypeList With(TypeList list, int index, RegValue value) {
    list[index] = std::move(value);
    return list;
}

// The scan walks up from TYPE0 and stops at the first missing name. In NotSeenBehindAGap TYPE2 is
// missing, so the zip entry at TYPE3 is never seen and TYPE2 is returned as free. A value that is
// present takes its number whatever it holds, but a DWORD or a REG_EXPAND_SZ holding the sought
// text is never a match.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTypeSlotTest,
    testing::Values(
        SlotCase{"EmptyList", {}, "application/zip", 1, "TYPE0"},
        SlotCase{"NoneEqual", Numbered(5), "application/zip", 1, "TYPE5"},
        SlotCase{"Found",
                 {{0, Sz("application/zip")}, {1, Sz("multipart/x-tar")}},
                 "multipart/x-tar",
                 0,
                 "TYPE1"},
        SlotCase{"FirstOfTwo",
                 {{0, Sz("a/b")}, {1, Sz("application/zip")}, {2, Sz("application/zip")}},
                 "application/zip",
                 0,
                 "TYPE1"},
        SlotCase{"NotSeenBehindAGap",
                 {{0, Sz("a/b")}, {1, Sz("c/d")}, {3, Sz("application/zip")}},
                 "application/zip",
                 1,
                 "TYPE2"},
        SlotCase{"NumberIsOccupied", {{0, Dword(7)}}, "application/zip", 1, "TYPE1"},
        SlotCase{"OtherStringTypeNeverMatches",
                 {{0, Typed(REG_EXPAND_SZ, std::string("application/zip\0", 16))}},
                 "application/zip",
                 1,
                 "TYPE1"},
        SlotCase{"CaseFolded", {{0, Sz("Application/ZIP")}}, "application/zip", 0, "TYPE0"},
        SlotCase{"TrailingBlankIsAnotherType",
                 {{0, Sz("application/zip ")}},
                 "application/zip",
                 1,
                 "TYPE1"},
        SlotCase{"TextWithoutNul", {{0, RawSz("application/zip")}}, "application/zip", 0, "TYPE0"},
        SlotCase{"FullBufferIsStillRead", {{0, Sz(std::string(255, 'x'))}}, "x", 1, "TYPE1"},
        // Longer than the read: an entry all the same, never the end.
        SlotCase{"TooLongIsOccupied",
                 {{0, Sz("a/b")}, {1, LongSz("application/zip", 300)}},
                 "application/zip",
                 1,
                 "TYPE2"},
        SlotCase{"SearchedPastTYPE99", With(Numbered(150), 140, Sz("application/zip")),
                 "application/zip", 0, "TYPE140"},
        SlotCase{"EndPastTYPE99", Numbered(150), "application/zip", 1, "TYPE150"}),
    [](const testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

}  // namespace
