// The desktop's download folder, where saved archives go by default: the
// user's XDG_DOWNLOAD_DIR when user-dirs.dirs names one, else ~/Downloads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/hosted/hosted_desktop.h"
#include "platform/hosted/hosted_shell.h"
#include "platform/hosted/prefix.h"
#include "tests/support/saved_environment.h"
#include "tests/support/scripted_ui.h"

namespace {

class DownloadFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quilmera-downloads-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        config_ = home_ + "/config";
        ASSERT_EQ(mkdir(config_.c_str(), 0700), 0);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }

    void WriteDirs(const std::string& text) {
        std::ofstream(config_ + "/user-dirs.dirs", std::ios::binary) << text;
    }

    std::string home_;
    std::string config_;

private:
    SavedEnvironment environment_{"HOME", "XDG_CONFIG_HOME"};
};

TEST_F(DownloadFolderTest, TheConfiguredFolderOrDownloadsInTheHome) {
    struct Case {
        const char* label;
        const char* dirs;  // nullptr: no user-dirs.dirs
        std::string expected;
    };
    const Case cases[] = {
        {"no user-dirs.dirs", nullptr, "/Downloads"},
        {"in the home", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n",
         "/Fetched"},
        {"the home itself", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", ""},
        {"the last line, with no line end", "# xdg\nXDG_DOWNLOAD_DIR=\"$HOME/Last\"", "/Last"},
        {"the first of two", "XDG_DOWNLOAD_DIR=\"$HOME/One\"\nXDG_DOWNLOAD_DIR=\"$HOME/Two\"\n",
         "/One"},
        {"no closing quote", "XDG_DOWNLOAD_DIR=\"$HOME/Open\n", "/Downloads"},
        {"a quote alone", "XDG_DOWNLOAD_DIR=\"\n", "/Downloads"},
        {"relative", "XDG_DOWNLOAD_DIR=\"Fetched\"\n", "/Downloads"},
        {"$HOMEWARD is not $HOME", "XDG_DOWNLOAD_DIR=\"$HOMEWARD\"\n", "/Downloads"},
        {"commented out", "#XDG_DOWNLOAD_DIR=\"$HOME/Off\"\n", "/Downloads"},
    };
    for (const Case& c : cases) {
        unlink((config_ + "/user-dirs.dirs").c_str());
        if (c.dirs != nullptr) {
            WriteDirs(c.dirs);
        }
        EXPECT_EQ(DownloadFolder(), home_ + c.expected) << c.label;
    }
    WriteDirs("XDG_DOWNLOAD_DIR=\"/srv/shared downloads\"\n");
    EXPECT_EQ(DownloadFolder(), "/srv/shared downloads");
}

// Only the first megabyte is read, and only whole lines of it: a line cut
// short there could name another folder.
TEST_F(DownloadFolderTest, ALineCutShortByTheSizeLimitIsNotTaken) {
    // Cut at the limit, or a byte after it, the line still ends in a quote.
    const std::string line = "XDG_DOWNLOAD_DIR=\"$HOME/a\"\"b\"\n";
    const std::string cutAt = "XDG_DOWNLOAD_DIR=\"$HOME/a\"";
    std::string text;
    const std::size_t limit = 1 << 20;
    while (text.size() + 100 < limit - cutAt.size()) {
        text += "# " + std::string(97, 'x') + "\n";
    }
    text += "#" + std::string(limit - cutAt.size() - text.size() - 2, 'x') + "\n";
    ASSERT_EQ(text.size() + cutAt.size(), limit);
    WriteDirs(text + line);
    EXPECT_EQ(DownloadFolder(), home_ + "/Downloads");
    // The same line within the limit is taken whole.
    WriteDirs(line);
    EXPECT_EQ(DownloadFolder(), home_ + "/a\"\"b");
}

// A user-dirs.dirs that is no file is not read: a pipe would wait for a
// writer for ever.
TEST_F(DownloadFolderTest, APipeInPlaceOfTheFileIsNotWaitedFor) {
    ASSERT_EQ(mkfifo((config_ + "/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(DownloadFolder(), home_ + "/Downloads");
}

// The default saved-archives folder is Archives in the download folder, as
// drive Z: names it, whether the folder is there yet or not; a download
// folder that is the home itself gives way to ~/Downloads.
TEST_F(DownloadFolderTest, TheDefaultIsArchivesInTheDownloadFolder) {
    Prefix prefix;
    std::string error;
    ASSERT_TRUE(OpenPrefixAt(home_ + "/data/quilmera", &prefix, &error)) << error;
    ScriptedUi ui;
    HostedShell shell(prefix, ui, CodePage(1252), "/usr/bin/Quilmera");
    HostedDesktop desktop(shell);
    std::string home = "Z:" + home_;
    std::replace(home.begin(), home.end(), '/', '\\');
    struct Case {
        const char* label;
        const char* dirs;    // nullptr: no user-dirs.dirs
        const char* folder;  // made in the home first, or nullptr
        std::string expected;
    };
    const Case cases[] = {
        {"configured, there", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", "Fetched",
         home + "\\Fetched\\Archives"},
        {"configured, missing", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", nullptr,
         home + "\\Fetched\\Archives"},
        {"configured with a slash at its end", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched/\"\n", nullptr,
         home + "\\Fetched\\Archives"},
        {"the home as xdg-user-dirs writes it", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", nullptr,
         home + "\\Downloads\\Archives"},
        {"the home, no slash", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", "Downloads",
         home + "\\Downloads\\Archives"},
        {"the home by another name", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched/..\"\n", "Fetched",
         home + "\\Downloads\\Archives"},
        {"not configured, there", nullptr, "Downloads", home + "\\Downloads\\Archives"},
        {"not configured, missing", nullptr, nullptr, home + "\\Downloads\\Archives"},
    };
    for (const Case& c : cases) {
        std::system(("rm -rf '" + home_ + "/Downloads' '" + home_ + "/Fetched'").c_str());
        unlink((config_ + "/user-dirs.dirs").c_str());
        if (c.dirs != nullptr) {
            WriteDirs(c.dirs);
        }
        if (c.folder != nullptr) {
            ASSERT_EQ(mkdir((home_ + "/" + c.folder).c_str(), 0700), 0) << c.label;
        }
        EXPECT_EQ(desktop.DefaultLaunchDir(), c.expected) << c.label;
    }
    // A home that is not there yet is told by its name alone.
    WriteDirs("XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
    setenv("HOME", (home_ + "/new").c_str(), 1);
    EXPECT_EQ(desktop.DefaultLaunchDir(), home + "\\new\\Downloads\\Archives");
    setenv("HOME", "relative/home", 1);
    EXPECT_EQ(desktop.DefaultLaunchDir(), "C:\\Download");
}

TEST_F(DownloadFolderTest, NoHomeNoFolder) {
    setenv("HOME", "relative/home", 1);
    EXPECT_EQ(DownloadFolder(), "");
}

}  // namespace
