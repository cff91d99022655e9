// The built program while another program holds the registry's write lock:
// -uninstall waits once and fails without touching Navigator's list, and a
// hand-off whose settings were never written needs no write at all.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/program/run_program.h"
#include "tests/registry/temp_folder.h"

namespace {

const char* const kViewers = "HKCU\\Software\\Netscape\\Netscape Navigator\\Viewers";

// Another program in the middle of a write: it holds the write lock until
// it is destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
    }
    ~LockHolder() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool Held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class RegistryBusy : public ::testing::Test {
protected:
    ProgramRun Reg(const std::vector<std::string>& arguments) {
        return RunProgram("quilmera-reg", arguments, data_.Path());
    }
    std::string Everything() {
        return Reg({"query", "HKCU", "/s"}).out + Reg({"query", "HKCR", "/s"}).out;
    }
    std::string RegistryFile() const { return data_ / "quilmera/registry.db"; }

    TempFolder data_;
};

// One wait for the whole run, then status 1, one message saying why, and
// the list as it was: an uninstaller is never told that a job it did not do
// was done.
TEST_F(RegistryBusy, UninstallWaitsOnceThenFailsAndChangesNothing) {
    for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
             {"TYPE0", "text/plain"},
             {"TYPE1", "application/zip"},
             {"TYPE2", "application/x-kestro"},
             {"application/zip", "C:\\Kestro\\Quilmera.exe"}}) {
        ASSERT_EQ(Reg({"add", kViewers, "/v", name, "/d", data, "/f"}).exitStatus, 0);
    }
    const std::string before = Everything();

    ProgramRun uninstall;
    {
        LockHolder other(RegistryFile());
        ASSERT_TRUE(other.Held());
        uninstall = RunProgram("Quilmera", {"-uninstall"}, data_.Path());
    }
    EXPECT_EQ(uninstall.exitStatus, 1);
    EXPECT_EQ(uninstall.out, "");
    EXPECT_EQ(Count(uninstall.err, "waiting up to 10 seconds"), 1u) << uninstall.err;
    EXPECT_EQ(Count(uninstall.err, "Quilmera: "), 2u) << uninstall.err;
    EXPECT_NE(uninstall.err.find("cannot be changed (it is in use by another program, still "
                                 "after 10 seconds of waiting); Navigator's list was left as it "
                                 "was"),
              std::string::npos)
        << uninstall.err;
    EXPECT_EQ(Everything(), before);
}

// The default folder serves without making the settings key, so the busy
// registry is only read: no wait, and the archive is saved in the default
// folder (on Linux, Archives in the download folder of a home of the test's).
TEST_F(RegistryBusy, HandOffWithoutSettingsNeedsNoWrite) {
    ASSERT_EQ(Reg({"query", "HKCU"}).exitStatus, 0);  // the prefix and the registry
    const std::string download = data_ / "tools.zip";
    WriteWholeFile(download, "PK\x05\x06");
    const std::string home = data_ / "home";
    std::filesystem::create_directories(home + "/Downloads");

    ProgramRun handoff;
    {
        LockHolder other(RegistryFile());
        ASSERT_TRUE(other.Held());
        handoff = RunProgram("Quilmera", {download}, data_.Path(),
                             {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"});
    }
    EXPECT_EQ(handoff.err.find("in use by another program"), std::string::npos) << handoff.err;
    EXPECT_EQ(ReadWholeFile(home + "/Downloads/Archives/tools.zip"), "PK\x05\x06")
        << handoff.err;
    EXPECT_FALSE(std::filesystem::exists(download));
    const ProgramRun settings = Reg({"query", "HKCU\\Software\\Ostrella"});
    EXPECT_EQ(settings.exitStatus, 1) << settings.out;
}

}  // namespace
