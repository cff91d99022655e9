// The 8.3 names a folder's long names get: the lowest free number for each,
// in byte order of the long names, whatever the size of the folder.
#include "platform/hosted/short_names.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(ShortNames, NumbersRunOnAcrossDigitsAndSkipTakenNames) {
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'l'; ++c) {
        names.push_back(std::string("longname-") + c + ".zip");
    }
    names.push_back("LONGNA~3.ZIP");   // a real 8.3 name holds number 3
    names.push_back("longnamx.arch");  // another extension numbers from 1
    const std::map<std::string, std::string> expected = {
        {"LONGNA~3.ZIP", ""},
        {"longname-a.zip", "LONGNA~1.ZIP"},
        {"longname-b.zip", "LONGNA~2.ZIP"},
        {"longname-c.zip", "LONGNA~4.ZIP"},
        {"longname-d.zip", "LONGNA~5.ZIP"},
        {"longname-e.zip", "LONGNA~6.ZIP"},
        {"longname-f.zip", "LONGNA~7.ZIP"},
        {"longname-g.zip", "LONGNA~8.ZIP"},
        {"longname-h.zip", "LONGNA~9.ZIP"},
        {"longname-i.zip", "LONGN~10.ZIP"},
        {"longname-j.zip", "LONGN~11.ZIP"},
        {"longname-k.zip", "LONGN~12.ZIP"},
        {"longname-l.zip", "LONGN~13.ZIP"},
        {"longnamx.arch", "LONGNA~1.ARC"},
    };
    EXPECT_EQ(MakeShortNames(names, CodePage(1252)), expected);
}

// The rule as first written, one number after another from 1 for every
// name: slow for big folders, plainly right, and so the yardstick.
std::map<std::string, std::string> ReferenceShortNames(std::vector<std::string> names) {
    const CodePage codePage(1252);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::map<std::string, std::string> result;
    std::set<std::string> taken;
    const auto upper = [](std::string text) {
        for (char& c : text) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        return text;
    };
    for (const std::string& name : names) {
        if (IsShortName(name, codePage)) {
            result[name] = "";
            taken.insert(upper(name));
        }
    }
    for (const std::string& name : names) {
        if (result.count(name) != 0) {
            continue;
        }
        // The plain-ASCII names below convert by dropping "-" and "." from
        // the base and upper-casing the rest.
        const std::size_t dot = name.rfind('.');
        std::string base;
        for (char c : name.substr(0, dot)) {
            if (c != '.') {
                base += c;
            }
        }
        base = upper(base);
        const std::string ext = dot == std::string::npos ? "" : upper(name.substr(dot + 1, 3));
        for (unsigned number = 1;; ++number) {
            const std::string tail = "~" + std::to_string(number);
            std::string candidate = base.substr(0, 8 - tail.size()) + tail;
            if (!ext.empty()) {
                candidate += "." + ext;
            }
            if (taken.insert(candidate).second) {
                result[name] = candidate;
                break;
            }
        }
    }
    return result;
}

TEST(ShortNames, RandomFoldersGetTheLowestFreeNumbers) {
    std::mt19937 random(83);
    const std::vector<std::string> stems = {"archive", "archivex", "arch", "ar", "archived-old"};
    const std::vector<std::string> exts = {".zip", ".tar.gz", "", ".zi", ".zipx"};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> names;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            std::string name = stems[random() % stems.size()];
            name += std::to_string(random() % 30) + "x" + exts[random() % exts.size()];
            if (random() % 5 == 0) {
                name = "ARCHIV~" + std::to_string(1 + random() % 9) + ".ZIP";  // a real 8.3 name
            }
            names.push_back(name);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(MakeShortNames(names, CodePage(1252)), ReferenceShortNames(names));
    }
}

}  // namespace
