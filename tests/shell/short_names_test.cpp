// A short name is made from its long name alone: the same in any folder,
// whatever else the folder holds, and the same for every spelling of the
// name that Windows takes as that name.
#include "platform/hosted/short_names.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(ShortNames, OneNameGivesOneShortNameInAnyFolder) {
    const CodePage codePage(1252);
    std::mt19937 random(83);
    const std::vector<std::string> stems = {"Document Number ", "document", "DOCU", "Doc ", "d"};
    const std::vector<std::string> exts = {".text", ".tex", "", ".TEXT", ".zip"};
    for (int round = 0; round < 100; ++round) {
        std::vector<std::string> names = {"Document Number 7.text"};
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            names.push_back(stems[random() % stems.size()] + std::to_string(random() % 30) +
                            exts[random() % exts.size()]);
        }
        if (random() % 2 == 0) {
            names.push_back("DO~1.TEX");  // a real 8.3 name of the kind the old numbering made
        }
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(MakeShortNames(names, codePage).at("Document Number 7.text"), "DO~3HU3M.TEX");
    }
}

TEST(ShortNames, EverySpellingOfANameGivesItsShortName) {
    struct Case {
        UINT codePage;
        const char* name;
        const char* shortName;
    };
    const Case cases[] = {
        {1252, "Document Number 7.text", "DO~3HU3M.TEX"},
        {1252, "DOCUMENT NUMBER 7.TEXT", "DO~3HU3M.TEX"},
        {1252, "\xE4pfel kuchen.zip", "_P~0OP95.ZIP"},
        {1252, "\xC4PFEL KUCHEN.ZIP", "_P~0OP95.ZIP"},
        {1252, "README.TXT", ""},  // a valid 8.3 name is its own short name
        {1252, "readme.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortNameOf(c.name, CodePage(c.codePage)), c.shortName);
    }
    // Names that differ beyond letter case do not share it.
    EXPECT_NE(ShortNameOf("Document Number 7.text", CodePage(1252)),
              ShortNameOf("Document Number 8.text", CodePage(1252)));
}

}  // namespace
