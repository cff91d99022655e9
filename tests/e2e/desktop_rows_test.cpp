// The hand-off on a Linux desktop, with the real program: what it does when
// the desktop has no archive manager, when the download is no archive, and
// when the URL names a script. Status and message are what the user and the
// browser see; the message names the file by its host path.
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/e2e_machine.h"

namespace {

const char* const kTempFolder = "Program Files/Netscape/Navigator/Temp";

TEST(DesktopRowsEndToEnd, StatusAndMessageOfEachRoad) {
    struct Row {
        const char* label;
        const char* sourceName;  // the file handed over keeps its suffix
        std::string content;     // "zip": an archive made on the spot
        const char* url;
        const char* type;      // what the server said it was (to Navigator)
        bool desktopArchiver;  // the desktop's bridge instead of kestro-sim
        bool byHostPath;       // handed by its host path, the URL kept with it
                               // (a desktop's road), not by Navigator
        const char* savedName;
        int status;           // Quilmera's exit status
        const char* message;  // before the saved file's host path; "" none
    };
    const std::string page = "<!DOCTYPE html>\n<html><body>not a kit</body></html>\n";
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Kit\nExec=sh -c id\n";
    const std::string script = "#!/bin/sh\necho installing\n";
    const std::vector<Row> rows = {
        {"no archive manager on the desktop", "kit.zip", "zip", "http://example.com/pub/tools.zip",
         "application/zip", true, false, "tools.zip", 2, "Quilmera: The archive was saved as: "},
        {"a web page", "page.html", page, "http://example.com/page.html", "application/zip", false,
         false, "page.html", 2, "Quilmera: The download was saved as: "},
        {"a desktop entry", "run.desktop", entry, "http://example.com/run.desktop",
         "application/zip", false, false, "run.desktop", 2,
         "Quilmera: The download was saved as: "},
        {"a shell script", "run.sh", script, "http://example.com/run.sh", "application/zip", false,
         false, "run.sh", 2, "Quilmera: The download was saved as: "},
        {"a web page named as a zip file", "page.zip", page, "http://example.com/get.php?f=page",
         "", false, true, "get.php", 2, "Quilmera: The download was saved as: "},
        {"a URL naming a script", "kit.zip", "zip",
         "https://example.org/dl/download.php?file=kit.zip", "", false, true, "download.zip", 0,
         ""},
        {"a URL naming no type", "kit.tar.gz", "tar.gz", "https://example.org/get?id=7", "", false,
         true, "get.tar.gz", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Machine machine;
        machine.InstallNavigator();
        // With no archiver of its own, the setup makes the desktop's archive
        // manager the archiver.
        if (!row.desktopArchiver) {
            machine.InstallArchiver();
        }
        machine.SetUpAnsweringYes();
        const std::string file = machine.Scratch(row.sourceName);
        if (row.content == "zip" || row.content == "tar.gz") {
            MakeArchive(file, row.content, {{"readme.txt", "Read me.\n"}});
        } else {
            WriteFile(file, row.content);
        }

        const std::string bytes = ReadFile(file);
        if (row.byHostPath) {
            ASSERT_EQ(
                setxattr(file.c_str(), "user.xdg.origin.url", row.url, std::strlen(row.url), 0), 0)
                << std::strerror(errno);
        }
        const RunResult download = row.byHostPath
                                       ? machine.Run({Program("Quilmera"), file})
                                       : machine.Run({Program("navigator-sim"), "download", file,
                                                      "--url", row.url, "--type", row.type});
        const std::string saved = machine.DriveC(std::string("Download/") + row.savedName);
        EXPECT_EQ(ReadFile(saved), bytes);
        EXPECT_EQ(FolderNames(machine.DriveC(kTempFolder)), std::vector<std::string>{});
        EXPECT_TRUE(!row.byHostPath || !Exists(file)) << "moved, not copied";
        if (row.status == 0) {
            EXPECT_EQ(download.exitCode, 0) << download.err;
            EXPECT_EQ(download.err.find("Quilmera:"), std::string::npos) << download.err;
            const std::vector<ArchiverRun> runs = machine.ArchiverRuns(1);
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].arguments, std::vector<std::string>{saved});
            continue;
        }
        if (row.byHostPath) {
            EXPECT_EQ(download.exitCode, row.status) << download.err;
        } else {
            EXPECT_NE(download.err.find("the viewer ended with exit status " +
                                        std::to_string(row.status)),
                      std::string::npos)
                << download.err;
        }
        // The host path, as the user knows the file; never a Windows one.
        EXPECT_NE(FoldBlanks(download.err).find(std::string(row.message) + saved),
                  std::string::npos)
            << download.err;
        EXPECT_EQ(download.err.find("C:\\"), std::string::npos) << download.err;
        EXPECT_FALSE(Exists(machine.Prefix() + "/kestro-sim.log"))
            << "something was opened: " << ReadFile(machine.Prefix() + "/kestro-sim.log");
    }
}

// A file that is not there, named by a host path through folders that are
// not there either, is named in the message by that host path.
TEST(DesktopRowsEndToEnd, AMissingFileIsNamedByItsHostPath) {
    Machine machine;
    machine.InstallNavigator();
    machine.SetUpAnsweringYes();
    for (const std::string& missing :
         {machine.Scratch("gone.zip"), machine.Scratch("no folder/deeper/Gone Kit.zip")}) {
        SCOPED_TRACE(missing);
        const RunResult run = machine.Run({Program("Quilmera"), missing});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(FoldBlanks(run.err).find("There is no file to save at: " + missing),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find(":\\"), std::string::npos) << run.err;
    }
}

}  // namespace
