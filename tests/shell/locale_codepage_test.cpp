// Which locale gives the code page, and which names settle it as UTF-8
// without the locale being loaded.
#include "platform/hosted/locale_codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets the three variables for one row and puts them back after.
class LocaleEnvironment {
public:
    LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            if (value != nullptr) {
                saved_[i] = value;
            }
        }
    }
    ~LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }
    static void Set(const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};

private:
    std::optional<std::string> saved_[3];
};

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
        LocaleEnvironment environment;
        LocaleEnvironment::Set("LC_ALL", row.lcAll);
        LocaleEnvironment::Set("LC_CTYPE", row.lcCtype);
        LocaleEnvironment::Set("LANG", row.lang);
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
    LocaleEnvironment environment;
    LocaleEnvironment::Set("LC_ALL", "C.UTF-8");
    EXPECT_EQ(CodePageFromLocale().Number(), 65001u);
}

}  // namespace
