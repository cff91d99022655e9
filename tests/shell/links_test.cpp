// Entries that are not plain files or folders, as the Windows side sees them:
// a symbolic link is a reparse point (a folder one when it leads to a
// folder), a FIFO, socket or device node a device; and a host path that ends
// in a link names the link, never what it leads to.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/shell/shell_fixture.h"

namespace {

using LinksTest = HostedShellTest;

TEST_F(LinksTest, FindFirstFileShowsLinksAsReparsePointsAndNodesAsDevices) {
    MakeFolder("Kinds/Folder");
    MakeFile("Kinds/file.zip", "12345");
    ASSERT_EQ(symlink("file.zip", C("Kinds/to-file.zip").c_str()), 0);
    ASSERT_EQ(symlink("Folder", C("Kinds/to-folder").c_str()), 0);
    ASSERT_EQ(symlink("missing.zip", C("Kinds/to-nothing.zip").c_str()), 0);
    ASSERT_EQ(symlink("file.zip", C("Kinds/.hidden-link").c_str()), 0);
    ASSERT_EQ(mkfifo(C("Kinds/fifo").c_str(), 0600), 0);
    ASSERT_TRUE(MakeSocket(C("Kinds/socket")));
    const bool devices = mknod(C("Kinds/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 &&
                         mknod(C("Kinds/loop").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;
    struct Case {
        const char* path;
        DWORD attributes;  // FindFirstFileA
        BYTE status;       // CFile::GetStatus: the low byte, as the framework keeps it
        bool needsDevices;
    };
    const Case cases[] = {
        {"C:\\Kinds\\file.zip", 0x20, 0x20, false},
        {"C:\\Kinds\\Folder", 0x10, 0x10, false},
        {"C:\\Kinds\\to-file.zip", 0x420, 0x20, false},
        {"C:\\Kinds\\to-folder", 0x410, 0x10, false},
        {"C:\\Kinds\\to-nothing.zip", 0x420, 0x20, false},
        {"C:\\Kinds\\.hidden-link", 0x422, 0x22, false},
        {"C:\\Kinds\\fifo", 0x40, 0x40, false},
        {"C:\\Kinds\\socket", 0x40, 0x40, false},
        {"C:\\Kinds\\null", 0x40, 0x40, true},
        {"C:\\Kinds\\loop", 0x40, 0x40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needsDevices && !devices) {
            std::printf("skipped: device nodes cannot be made here\n");
            continue;
        }
        WIN32_FIND_DATAA data;
        HANDLE search = Shell().FindFirstFileA(c.path, &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        Shell().FindClose(search);
        EXPECT_EQ(data.dwFileAttributes, c.attributes);
        CFileStatus status;
        ASSERT_TRUE(Shell().GetStatus(c.path, status));
        EXPECT_EQ(status.m_attribute, c.status);
    }
    // The run time's _stat follows a link, as it does on Windows.
    struct _stat record {};
    ASSERT_EQ(Shell()._stat("C:\\Kinds\\to-folder", &record), 0);
    EXPECT_EQ(record.st_mode & _S_IFMT, _S_IFDIR);
    ASSERT_EQ(Shell()._stat("C:\\Kinds\\to-file.zip", &record), 0);
    EXPECT_EQ(record.st_mode & _S_IFMT, _S_IFREG);
    EXPECT_EQ(record.st_size, 5);
}

// A host path given on the command line is shown through the drives with the
// links of its folders followed, but a link that ends it stays itself: the
// path must name the file the user named, not what it leads to.
TEST_F(LinksTest, AHostPathThatEndsInALinkNamesTheLink) {
    ScratchFolder home;
    ASSERT_TRUE(home.ok());
    MakeFolder("Real/Sub");
    MakeFile("Real/Sub/target.zip", "t");
    WriteAll(home / "plain.zip", "p");
    ASSERT_EQ(symlink(C("Real/Sub/target.zip").c_str(), (home / "link.zip").c_str()), 0);
    ASSERT_EQ(symlink(C("Real/Sub").c_str(), (home / "folder-link").c_str()), 0);
    ASSERT_EQ(symlink((home / "plain.zip").c_str(), C("Real/into-home.zip").c_str()), 0);
    ASSERT_EQ(symlink((home / "missing.zip").c_str(), (home / "dangling.zip").c_str()), 0);
    const std::string z = "Z:" + [&] {
        std::string text = std::filesystem::canonical(home.Path()).string();
        for (char& ch : text) {
            ch = ch == '/' ? '\\' : ch;
        }
        return text;
    }();
    struct Case {
        std::string host;
        std::string windows;
    };
    const Case cases[] = {
        {home / "plain.zip", z + "\\plain.zip"},
        {home / "link.zip", z + "\\link.zip"},
        {home / "dangling.zip", z + "\\dangling.zip"},
        {home / "folder-link", z + "\\folder-link"},
        // A link among the folders is followed: the file is in drive C.
        {home / "folder-link/target.zip", "C:\\Real\\Sub\\target.zip"},
        // ".." goes up from where the link led, as the kernel takes it.
        {home / "folder-link/../plain.zip", "C:\\Real\\plain.zip"},
        // A link in drive C stays in drive C, whatever it leads to.
        {C("Real/into-home.zip"), "C:\\Real\\into-home.zip"},
        {C("Real/Sub/./target.zip"), "C:\\Real\\Sub\\target.zip"},
        {C(""), "C:\\"},
        {"/", "Z:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(Shell().HostToWindowsPath(c.host), c.windows);
    }
    // Relative to the working folder, and the name found again through the
    // drives is the link itself.
    ASSERT_EQ(chdir(home.Path().c_str()), 0);
    EXPECT_EQ(Shell().HostToWindowsPath("link.zip"), z + "\\link.zip");
    std::string host;
    ASSERT_TRUE(Shell().WindowsToHostPath(z + "\\link.zip", &host));
    EXPECT_EQ(host, home / "link.zip");
    WIN32_FIND_DATAA data;
    HANDLE search = Shell().FindFirstFileA((z + "\\link.zip").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    Shell().FindClose(search);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace
