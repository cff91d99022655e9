// Which locale gives the code page, and which names settle it as UTF-8
// without the locale being loaded.
#include "platform/hosted/locale_codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/saved_environment.h"

namespace {

TEST(LocaleCodePage, TheCharacterTypeComesFromTheFirstVariableSet) {
    struct Row {
        const char* lcAll;  // null: unset
        const char* lcCtype;
        const char* lang;
        const char* locale;
    };
    const Row rows[] = {
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "ja_JP.SJIS", "ja_JP.SJIS"},
        {nullptr, "de_DE.UTF-8", "ja_JP.SJIS", "de_DE.UTF-8"},
        {"C", "de_DE.UTF-8", "ja_JP.SJIS", "C"},
        // An empty variable counts as unset.
        {"", "", "ko_KR.EUC-KR", "ko_KR.EUC-KR"},
        {"", "zh_TW.BIG5", "", "zh_TW.BIG5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        const SavedEnvironment environment{"LC_ALL", "LC_CTYPE", "LANG"};
        SavedEnvironment::Set("LC_ALL", row.lcAll);
        SavedEnvironment::Set("LC_CTYPE", row.lcCtype);
        SavedEnvironment::Set("LANG", row.lang);
        EXPECT_EQ(CharacterTypeLocale(), row.locale);
    }
}

TEST(LocaleCodePage, OnlyTheCLocaleAndUtf8NamesSettleWithoutLoading) {
    struct Row {
        const char* locale;
        bool settles;
    };
    const Row rows[] = {
        {"", true},
        {"C", true},
        {"POSIX", true},
        {"C.UTF-8", true},
        {"en_US.UTF-8", true},
        {"de_DE.utf8", true},
        {"sr_RS.UTF-8@latin", true},
        {"ja_JP.SJIS", false},
        {"ja_JP", false},  // its code set is the locale's own
        {"en_US.ISO-8859-1", false},
        {"zh_CN.GBK", false},
        {"xx.UTF-16", false},
        {"en_US.UTF-8x", false},
        {"C.", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        EXPECT_EQ(LocaleNameSettlesOnUtf8(row.locale), row.settles);
    }
    // Settled or loaded, a UTF-8 locale's code page has no lead bytes.
    const SavedEnvironment environment{"LC_ALL", "LC_CTYPE", "LANG"};
    SavedEnvironment::Set("LC_ALL", "C.UTF-8");
    EXPECT_EQ(CodePageFromLocale().Number(), 65001u);
}

}  // namespace
