// A few of the cases against the real hosted registry file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "navigator/registration.h"
#include "navigator/unregistration.h"
#include "platform/hosted/sqlite_hive.h"
#include "tests/navigator/navigator_fixture.h"

namespace {

// Each test gets a new registry file in its own folder under the temp directory, and TearDown
// deletes that folder.
class HostedStore : public testing::Test {
protected:
    // A random number in the folder name keeps runs that happen at the same time from sharing a
    // file.
    static std::filesystem::path MakeFolder() {
        std::random_device random;
        auto folder = std::filesystem::temp_directory_path() /
                      ("quilmera-navigator-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        return folder;
    }
    // Only checks that the open worked; error_ carries the message OpenSqliteRegistry wrote.
    void SetUp() override { ASSERT_EQ(registry_->OpenStatus(), ERROR_SUCCESS) << error_; }
    // Handles the operation left open fail the test first. The registry is reset before
    // remove_all, so its file is closed when the folder is deleted.
    void TearDown() override {
        EXPECT_EQ(registry_->OpenHandleCount(), 0u);
        registry_.reset();
        std::filesystem::remove_all(folder_);
    }

    // Opened here, not in SetUp: sys_ below binds to it on construction.
    std::filesystem::path folder_ = MakeFolder();
    // Declared before registry_ because members are initialized in declaration order and the open
    // writes into it.
    std::string error_;
    std::unique_ptr<SqliteRegistry> registry_ =
        OpenSqliteRegistry((folder_ / "registry.db").string(), &error_);
    ScriptedUi ui_;
    FakeShell shell_{ui_};
    Services sys_{*registry_, shell_, ui_, CodePage()};
};

// Without the Navigator key, unregistration still creates the Viewers key and its two parents, all
// empty. operator[] on the copy adds each path with no values.
TEST_F(HostedStore, UninstallWithoutNavigatorCreatesOnlyTheViewersKey) {
    const Snapshot before = TakeSnapshot(*registry_, HKEY_CURRENT_USER);
    EXPECT_EQ(UnregisterViewer(sys_), 0);
    Snapshot expected = before;
    expected["Software\\Netscape"];
    expected["Software\\Netscape\\Netscape Navigator"];
    expected["Software\\Netscape\\Netscape Navigator\\Viewers"];
    EXPECT_EQ(TakeSnapshot(*registry_, HKEY_CURRENT_USER), expected);
}

// Removing TYPE1 moves TYPE2 down to TYPE1, so the list has no gap.
TEST_F(HostedStore, UninstallClosesTheList) {
    WriteTypeList(*registry_,
                  {{0, Sz("text/plain")}, {1, Sz("application/zip")}, {2, Sz("image/gif")}});
    EXPECT_EQ(UnregisterViewer(sys_), 0);
    EXPECT_EQ(ReadTypeListFrom(*registry_, 300),
              (TypeList{{0, Sz("text/plain")}, {1, Sz("image/gif")}}));
}

TEST_F(HostedStore, ValuesOfEveryKindComeThroughARoundTrip) {
    CreateKey(*registry_, kNavigatorKey);
    TypeList list = {
        {0, Sz("text/plain")},
        {1, Dword(0xdeadbeef)},
        {2, LongSz("application/zip", 5000)},
        {4, Typed(REG_BINARY, std::string("\0\1\2\xff", 4))},
        {5, Sz("Application/X-Kestro")},
    };
    for (int i = 6; i < 130; ++i) {
        list[i] = Sz("text/x-" + std::to_string(i));
    }
    WriteTypeList(*registry_, list);
    // Only three entries are added. application/zip fills the gap at TYPE3, and
    // application/x-kestro is already found at TYPE5 in another case.
    ASSERT_EQ(RegisterViewer(sys_), kRegistered);
    EXPECT_EQ(ReadTypeListFrom(*registry_, 300).size(), list.size() + 3);
    ASSERT_EQ(UnregisterViewer(sys_), 0);

    // The expected list is the original one minus TYPE5, numbered again from TYPE0 in its old
    // order. The entries registration added are gone too.
    TypeList expected;
    int next = 0;
    for (const auto& [index, value] : list) {
        if (index != 5) {
            expected[next++] = value;
        }
    }
    EXPECT_EQ(ReadTypeListFrom(*registry_, 300), expected);
    EXPECT_FALSE(GetValue(*registry_, kViewersKey, "application/zip").has_value());
    // The Suffixes value for the program's own type is still there after unregistration.
    EXPECT_EQ(GetValue(*registry_, kSuffixesKey, OwnViewerType),
              Sz("zip,gz,tar,taz,tgz,Z,arj,arc,b64,bhx,hqx,lzh,uu,uue,xxe,tar.Z"));
}

}  // namespace
