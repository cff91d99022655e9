// The road of a downloaded archive, with every program real: Navigator's
// stand-in saves the download as a temporary file and starts Quilmera on it,
// Quilmera moves it into the saved-archives folder and starts the archiver's
// stand-in, which lists it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/e2e_machine.h"

namespace {

// Navigator's temporary folder, relative to drive C; a download sits here until a viewer moves it,
// so an empty listing proves the move.
const char* const kTempFolder = "Program Files/Netscape/Navigator/Temp";

// Navigator, the archiver and Quilmera's registration, as a user has them.
void SetUpMachine(const Machine& machine, const std::string& browseTo = "") {
    machine.InstallNavigator();
    machine.InstallArchiver();
    // With the default empty browseTo, the first test expects downloads to land in C:\Download;
    // the blanks test passes a drive path instead and reads it back as LaunchDir.
    machine.SetUpAnsweringYes(browseTo);
}

// Each format runs on its own fresh Machine, so archiver runs and temporary files from one case
// cannot satisfy the checks of the next.
TEST(RoadEndToEnd, DownloadIsSavedUnderItsUrlNameAndOpenedInTheArchiver) {
    struct Case {
        const char* format;
        const char* url;
        const char* savedName;
    };
    const Case cases[] = {
        {"zip", "http://archives.example.com/pub/tools.zip", "tools.zip"},
        {"tar.gz", "ftp://ftp.example.org/pub/src/kestro-demo.tar.gz", "kestro-demo.tar.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Machine machine;
        SetUpMachine(machine);
        // The scratch name "download.<format>" differs from the URL's name, so finding the file
        // under savedName shows the name comes from the URL.
        const std::string file = machine.Scratch(std::string("download.") + c.format);
        MakeArchive(file, c.format, {{"readme.txt", "Read me first.\n"}, {"bin/tool", "x"}});

        const RunResult download = machine.Download(file, c.url);
        ASSERT_EQ(download.exitCode, 0) << download.out << download.err;

        // The saved name is the URL's last path segment, e.g. "kestro-demo.tar.gz" from
        // ".../src/kestro-demo.tar.gz", keeping both parts of a double extension.
        const std::string saved = machine.DriveC(std::string("Download/") + c.savedName);
        EXPECT_EQ(ReadFile(saved), ReadFile(file));
        EXPECT_EQ(FolderNames(machine.DriveC(kTempFolder)), std::vector<std::string>{})
            << "the temporary file is moved, not copied";
        // Exactly one archiver start is expected per download; a second would mean the archive was
        // opened twice.
        const std::vector<ArchiverRun> runs = machine.ArchiverRuns(1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].arguments, std::vector<std::string>{saved});
        // The archiver starts in the folder holding the archive, not in Navigator's temporary
        // folder.
        EXPECT_EQ(runs[0].workingFolder, machine.DriveC("Download"));
        // "Read me first.\n" is 15 bytes: 14 visible characters plus the newline; "x" gives the 1
        // byte checked next.
        EXPECT_NE(runs[0].text.find("readme.txt (15 bytes)"), std::string::npos) << runs[0].text;
        EXPECT_NE(runs[0].text.find("bin/tool (1 bytes)"), std::string::npos) << runs[0].text;

        // Navigator closing deletes its temporary files; the saved archive
        // is no longer one of them.
        const RunResult close = machine.Run({Program("navigator-sim"), "close"});
        EXPECT_EQ(close.exitCode, 0) << close.out << close.err;
        // Close still tries to delete its recorded temporary file; "already gone" shows it noticed
        // the move instead of failing.
        EXPECT_NE(close.out.find("already gone"), std::string::npos) << close.out;
        // Closing Navigator must not touch the archive once it has left the temporary folder.
        EXPECT_EQ(ReadFile(saved), ReadFile(file));
    }
}

TEST(RoadEndToEnd, NavigatorClosingDeletesAFileNoViewerTookAway) {
    Machine machine;
    machine.InstallNavigator();  // no Quilmera: Navigator has no viewer for zip
    const std::string file = machine.Scratch("a.zip");
    MakeArchive(file, "zip", {{"a.txt", "a"}});
    const RunResult download = machine.Download(file, "http://example.com/a.zip");
    // Exit code 3 with this message is the path taken when no viewer is registered for the zip
    // type.
    EXPECT_EQ(download.exitCode, 3);
    EXPECT_NE(download.err.find("no viewer is registered for application/x-zip-compressed"),
              std::string::npos)
        << download.err;

    // With a viewer that leaves the file where it is, close deletes it.
    machine.SetText(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\Viewers",
                    "application/x-zip-compressed", "Z:\\bin\\true");
    // Z:\bin\true exits at once and leaves the download where it is, so exactly one temporary file
    // should remain.
    ASSERT_EQ(machine.Download(file, "http://example.com/a.zip").exitCode, 0);
    ASSERT_EQ(FolderNames(machine.DriveC(kTempFolder)).size(), 1u);
    const RunResult close = machine.Run({Program("navigator-sim"), "close"});
    EXPECT_EQ(close.exitCode, 0) << close.err;
    EXPECT_EQ(FolderNames(machine.DriveC(kTempFolder)), std::vector<std::string>{});
    // Close must also clear the URL resolution values it recorded, not just the files.
    EXPECT_EQ(machine
                  .Values(HKEY_CURRENT_USER,
                          "Software\\Netscape\\Netscape Navigator\\Temporary File URL "
                          "Resolution")
                  .size(),
              0u);
}

TEST(RoadEndToEnd, TwoDownloadsStartedTogetherBothArrive) {
    Machine machine;
    SetUpMachine(machine);
    const std::string first = machine.Scratch("first.zip");
    const std::string second = machine.Scratch("second.tar.gz");
    MakeArchive(first, "zip", {{"one.txt", "1"}});
    MakeArchive(second, "tar.gz", {{"two.txt", "22"}});

    // Both downloads run at the same time, so their moves into Download and their archiver starts
    // can interleave.
    const std::vector<RunResult> results = machine.RunTogether(
        {{Program("navigator-sim"), "download", first, "--url", "http://example.com/one.zip"},
         {Program("navigator-sim"), "download", second, "--url", "http://example.com/two.tar.gz"}});
    for (const RunResult& result : results) {
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    }
    EXPECT_EQ(ReadFile(machine.DriveC("Download/one.zip")), ReadFile(first));
    EXPECT_EQ(ReadFile(machine.DriveC("Download/two.tar.gz")), ReadFile(second));
    const std::vector<ArchiverRun> runs = machine.ArchiverRuns(2);
    ASSERT_EQ(runs.size(), 2u);
    // The two archiver runs can finish in either order, so the opened paths are sorted first;
    // "one.zip" sorts before "two.tar.gz".
    std::vector<std::string> opened = {runs[0].arguments.at(0), runs[1].arguments.at(0)};
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{machine.DriveC("Download/one.zip"),
                                                machine.DriveC("Download/two.tar.gz")}));
}

TEST(RoadEndToEnd, BlanksAndOtherLettersInEveryPath) {
    // The prefix, the saved-archives folder and the URL's name all hold
    // blanks and letters outside ASCII; Navigator's temporary folder has its
    // blank anyway.
    Machine machine("Daten für Tests");
    // Navigator and the archiver are installed separately here because SetUpAnsweringYes needs the
    // custom folder path.
    machine.InstallNavigator();
    machine.InstallArchiver();
    const std::string folder = "Gespeicherte Archive äöü";
    std::filesystem::create_directories(machine.DriveC(folder));
    // The chosen folder is given as a drive-letter path with backslashes; the next check shows it
    // is stored verbatim as LaunchDir.
    machine.SetUpAnsweringYes("C:\\" + folder);
    EXPECT_EQ(
        machine.Text(HKEY_CURRENT_USER, "Software\\Ostrella\\Quilmera\\Settings", "LaunchDir"),
        "C:\\" + folder);

    const std::string file = machine.Scratch("Größe 1.zip");
    MakeArchive(file, "zip", {{"Ünïcödé name.txt", "ü"}});
    const RunResult download =
        machine.Download(file, "http://example.com/Archiv/Grüße und Küsse.zip");
    ASSERT_EQ(download.exitCode, 0) << download.out << download.err;

    // The saved name keeps the URL's blanks and umlauts as they are, and the archive lands in the
    // chosen folder instead of Download.
    const std::string saved = machine.DriveC(folder + "/Grüße und Küsse.zip");
    EXPECT_EQ(ReadFile(saved), ReadFile(file));
    const std::vector<ArchiverRun> runs = machine.ArchiverRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, std::vector<std::string>{saved});
    EXPECT_EQ(runs[0].workingFolder, machine.DriveC(folder));
    // The archiver's listing must show the entry name with its non-ASCII letters intact.
    EXPECT_NE(runs[0].text.find("Ünïcödé name.txt"), std::string::npos) << runs[0].text;
}

}  // namespace
