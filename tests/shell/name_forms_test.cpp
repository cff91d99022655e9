// The names Windows takes as one, made from their form alone. A large folder
// is searched for a missing name by looking each of them up, so one left out
// is a case twin the search never sees: every character and every
// double-byte unit is set against the names made from its form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/utf8_text.h"

namespace {

std::string Hex(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
        out += text;
    }
    return out;
}

// Every one-character name of a code page: each byte alone, and each
// double-byte unit or character of the basic plane.
std::vector<std::string> OneCharacterNames(const CodePage& codePage) {
    std::vector<std::string> names;
    for (unsigned b = 1; b <= 0xFF; ++b) {
        names.emplace_back(1, static_cast<char>(b));
    }
    if (codePage.Number() == CP_UTF8) {
        for (unsigned code = 0x80; code <= 0xFFFF; ++code) {
            if (code < 0xD800 || code > 0xDFFF) {
                names.push_back(Utf8(code));
            }
        }
        return names;
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        if (!codePage.IsDBCSLeadByte(static_cast<BYTE>(lead))) {
            continue;
        }
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            names.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    return names;
}

// The names of a form, gathered as they are made.
bool NamesWithForm(const CodePage& codePage, std::string_view folded, std::size_t limit,
                   std::vector<std::string>* names) {
    names->clear();
    return codePage.ForEachNameWithForm(folded, limit, [names](const std::string& name) {
        names->push_back(name);
        return true;
    });
}

TEST(NameForms, EveryNameOfAFormIsMadeFromItAndNoOther) {
    for (const UINT acp : {65001u, 1252u, 932u, 936u, 949u, 950u}) {
        SCOPED_TRACE(acp);
        const CodePage codePage(acp);
        std::map<std::string, std::set<std::string>> byForm;
        for (const std::string& name : OneCharacterNames(codePage)) {
            byForm[codePage.FoldName(name)].insert(name);
        }
        int wrong = 0;
        for (const auto& [form, names] : byForm) {
            std::vector<std::string> made;
            ASSERT_TRUE(NamesWithForm(codePage, form, 16, &made)) << Hex(form);
            // Only names of this form; and of these characters, all of them.
            std::set<std::string> sameLength;
            for (const std::string& name : made) {
                if (codePage.FoldName(name) != form && ++wrong <= 10) {
                    ADD_FAILURE() << Hex(name) << " is made from the form " << Hex(form);
                }
                if (names.count(name) != 0) {
                    sameLength.insert(name);
                }
            }
            if (sameLength != names && ++wrong <= 10) {
                ADD_FAILURE() << "form " << Hex(form) << ": " << names.size() << " names, "
                              << sameLength.size() << " made";
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(NameForms, ANameIsTheChoicesAtEachOfItsCharactersTakenTogether) {
    struct Case {
        UINT acp;
        std::string name;
        std::vector<std::string> names;  // sorted
    };
    const Case cases[] = {
        // Both cases of A-Z and of an accented letter; the dotless i has no
        // other case in Windows' table (unlike in Turkish).
        {65001,
         "\xC3\xA9"
         "A\xC4\xB1",
         {"\xC3\x89"
          "A\xC4\xB1",
          "\xC3\x89"
          "a\xC4\xB1",
          "\xC3\xA9"
          "A\xC4\xB1",
          "\xC3\xA9"
          "a\xC4\xB1"}},
        // A stray byte is a name's own, in any name of its form.
        {65001, "\xC3(a", {"\xC3(A", "\xC3(a"}},
        // 1252: the accented capitals, but not the sharp s.
        {1252, "\xE4\xDF", {"\xC4\xDF", "\xE4\xDF"}},
        // 932: the full-width letters, a half-width kana that has no case,
        // and a lead byte at the end, standing alone.
        {932, "\x82\x60\xB1\x81", {"\x82\x60\xB1\x81", "\x82\x81\xB1\x81"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.name));
        const CodePage codePage(c.acp);
        std::vector<std::string> made;
        ASSERT_TRUE(NamesWithForm(codePage, codePage.FoldName(c.name), 100, &made));
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.names);
    }
}

TEST(NameForms, MoreNamesThanAskedForAreNotMade) {
    // t o o l s . z i p: two choices at each letter.
    const CodePage utf8(CP_UTF8);
    const CodePage western(1252);
    std::vector<std::string> made;
    EXPECT_FALSE(NamesWithForm(utf8, "tools.zip", 255, &made));
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(NamesWithForm(utf8, "tools.zip", 256, &made));
    EXPECT_EQ(made.size(), 256u);
    EXPECT_FALSE(NamesWithForm(western,
                               "\xC4"
                               "b",
                               3, &made));
    EXPECT_TRUE(NamesWithForm(western,
                              "\xC4"
                              "b",
                              4, &made));
    EXPECT_EQ(made.size(), 4u);
    // A form no name has (FoldName never gives A-Z) has no names, at any limit.
    EXPECT_TRUE(NamesWithForm(western, "A", 0, &made));
    EXPECT_TRUE(made.empty());
}

// A look that cannot tell stops the making of names: the rest are not looked
// for, and the answer is that not all of them were.
TEST(NameForms, AVisitThatSaysStopEndsTheNames) {
    const CodePage utf8(CP_UTF8);
    int visits = 0;
    EXPECT_FALSE(utf8.ForEachNameWithForm("tools.zip", 256,
                                          [&visits](const std::string&) { return ++visits < 3; }));
    EXPECT_EQ(visits, 3);
}

}  // namespace
