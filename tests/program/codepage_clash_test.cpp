// quilmera-reg across two locales: names made apart under UTF-8 ("\xC4" and
// "\xE4", two names there) are one name in code page 1252. Under a 1252
// locale each is still listed, read, exported, imported back and deleted
// with its own data, and the user is told of the clash once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program/run_program.h"
#include "tests/registry/hive_probes.h"
#include "tests/registry/temp_folder.h"

namespace {

const char* const kClash = "HKCU\\Software\\Clash";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class TwoLocales : public ::testing::Test {
protected:
    // A 1252 locale made for these tests in a folder of their own (LOCPATH):
    // a machine has only C.UTF-8 unless one is generated.
    static void SetUpTestSuite() {
        locales_ = new TempFolder;
        const std::string command = "localedef -i de_DE -f ISO-8859-1 '" + *locales_ /
                                    "de_DE.ISO-8859-1" + "' >/dev/null 2>&1";
        made_ = std::system(command.c_str()) == 0 &&
                std::filesystem::exists(*locales_ / "de_DE.ISO-8859-1");
    }
    static void TearDownTestSuite() {
        delete locales_;
        locales_ = nullptr;
    }
    void SetUp() override {
        if (!made_) {
            GTEST_SKIP() << "localedef could not make de_DE.ISO-8859-1 (Debian package locales)";
        }
    }

    ProgramRun Utf8(const std::vector<std::string>& arguments) {
        return RunProgram("quilmera-reg", arguments, data_.Path());
    }
    ProgramRun Latin1(const std::vector<std::string>& arguments) {
        return RunProgram("quilmera-reg", arguments, data_.Path(),
                          {"LOCPATH=" + locales_->Path(), "LC_ALL=de_DE.ISO-8859-1"});
    }
    void AddUtf8(const std::vector<std::string>& arguments) {
        const ProgramRun run = Utf8(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }

    static TempFolder* locales_;
    static bool made_;
    TempFolder data_;
};

TempFolder* TwoLocales::locales_ = nullptr;
bool TwoLocales::made_ = false;

TEST_F(TwoLocales, NamesOneCodePageJoinsStayApart) {
    AddUtf8({"add", kClash, "/v", "\xC4", "/d", "first", "/f"});
    AddUtf8({"add", kClash, "/v", "\xE4", "/d", "second", "/f"});
    AddUtf8({"add", std::string(kClash) + "\\\xC4", "/v", "k", "/d", "first key", "/f"});
    AddUtf8({"add", std::string(kClash) + "\\\xE4", "/v", "k", "/d", "second key", "/f"});

    const ProgramRun query = Latin1({"query", kClash, "/s"});
    ASSERT_EQ(query.exitStatus, 0) << query.err;
    EXPECT_EQ(query.out,
              "\nHKEY_CURRENT_USER\\Software\\Clash\n"
              "    \xC4    REG_SZ    first\n"
              "    \xE4    REG_SZ    second\n"
              "\nHKEY_CURRENT_USER\\Software\\Clash\\\xC4\n"
              "    k    REG_SZ    first key\n"
              "\nHKEY_CURRENT_USER\\Software\\Clash\\\xE4\n"
              "    k    REG_SZ    second key\n"
              "\nEnd of search: 4 match(es) found.\n");
    EXPECT_EQ(Count(query.err, "are one name in code page 1252"), 1u) << query.err;
    EXPECT_NE(query.err.find("'\xC4' and '\xE4'"), std::string::npos) << query.err;

    const ProgramRun second = Latin1({"query", kClash, "/v", "\xE4"});
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_NE(second.out.find("    \xE4    REG_SZ    second\n"), std::string::npos);
    EXPECT_EQ(second.out.find("first"), std::string::npos) << second.out;

    // Exported under 1252, gone, and imported back under 1252: all of it.
    const std::string file = data_ / "clash.reg";
    ASSERT_EQ(Latin1({"export", kClash, file}).exitStatus, 0);
    ASSERT_EQ(Latin1({"delete", kClash, "/f"}).exitStatus, 0);
    const ProgramRun import = Latin1({"import", file});
    ASSERT_EQ(import.exitStatus, 0) << import.err;
    EXPECT_EQ(Latin1({"query", kClash, "/s"}).out, query.out);

    // Deleting one deletes that one.
    ASSERT_EQ(Latin1({"delete", kClash, "/v", "\xE4", "/f"}).exitStatus, 0);
    ASSERT_EQ(Latin1({"delete", std::string(kClash) + "\\\xC4", "/f"}).exitStatus, 0);
    EXPECT_EQ(Latin1({"query", kClash, "/s"}).out,
              "\nHKEY_CURRENT_USER\\Software\\Clash\n"
              "    \xC4    REG_SZ    first\n"
              "\nHKEY_CURRENT_USER\\Software\\Clash\\\xE4\n"
              "    k    REG_SZ    second key\n"
              "\nEnd of search: 2 match(es) found.\n");
}

// Each code page's forms are made at its first use and kept: going back and
// forth between the locales makes none of them again.
TEST_F(TwoLocales, TheFoldingOfACodePageIsMadeOnceAndKept) {
    AddUtf8({"add", kClash, "/v", "\xC4pfel", "/d", "apple", "/f"});
    ASSERT_EQ(Latin1({"query", kClash}).exitStatus, 0);
    const std::string registry = data_ / "quilmera/registry.db";
    EXPECT_EQ(AskSqlite(registry, "SELECT group_concat(codepage || ':' || done, ' ') FROM "
                                  "(SELECT * FROM foldings ORDER BY codepage)"),
              "1252:1 65001:1");
    // A form changed behind the program's back stays changed: it is not
    // made again when the locale comes back.
    ASSERT_EQ(AskSqlite(registry, "UPDATE folds SET folded = 'marked' WHERE codepage = 1252 AND "
                                  "kind = 1 RETURNING folded"),
              "marked");
    ASSERT_EQ(Utf8({"query", kClash}).exitStatus, 0);
    ASSERT_EQ(Latin1({"query", kClash}).exitStatus, 0);
    EXPECT_EQ(AskSqlite(registry, "SELECT folded FROM folds WHERE codepage = 1252 AND kind = 1"),
              "marked");
    // A value made under one locale has its form in the other already.
    AddUtf8({"add", kClash, "/v", "\xE4pfel", "/d", "other apple", "/f"});
    const ProgramRun read = Latin1({"query", kClash, "/v", "\xC4PFEL"});
    EXPECT_EQ(read.exitStatus, 1) << read.out;  // two names are that name now: neither
}

}  // namespace
