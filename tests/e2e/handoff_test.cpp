// The hand-off's questions and failures with the real program: answered on a
// pseudo-terminal, or taking their safe answer with no terminal (the message
// then on standard error).
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/e2e_machine.h"

namespace {

const char* const kTempFolder = "Program Files/Netscape/Navigator/Temp";
const char* const kSettings = "Software\\Ostrella\\Quilmera\\Settings";

TEST(HandoffEndToEnd, AnArchiveAlreadyInTheFolderIsOpenedAtOnce) {
    // The file handed over is a saved archive itself (as a file manager's
    // double-click hands it over): by its host path, its Windows path or its
    // short name, in a folder whose name has a blank. It stays as it is, and
    // it is opened where it lies, with no question asked.
    struct Case {
        const char* label;
        std::string argument;  // "%": the host path of the saved archive
        bool onTerminal;
        std::vector<Exchange> script;
    };
    const std::vector<Case> cases = {
        {"host path, on a terminal", "%", true, {}},
        {"Windows path, on a terminal", "C:\\Download\\Saved archive.zip", true, {}},
        {"Windows path, no terminal", "C:\\Download\\Saved archive.zip", false, {}},
        {"short name, no terminal", "C:\\Download\\SA~8C8IV.ZIP", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Machine machine;
        machine.InstallNavigator();
        machine.InstallArchiver();
        machine.SetUpAnsweringYes();
        const std::string saved = machine.DriveC("Download/Saved archive.zip");
        MakeArchive(saved, "zip", {{"keep.txt", "precious"}});
        const std::string bytes = ReadFile(saved);
        const std::string argument = c.argument == "%" ? saved : c.argument;

        const RunResult run = c.onTerminal
                                  ? machine.RunOnTerminal({Program("Quilmera"), argument}, c.script)
                                  : machine.Run({Program("Quilmera"), argument});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.missing, "") << run.out;
        EXPECT_EQ((run.out + run.err).find("Source and target paths are the same"),
                  std::string::npos)
            << run.out << run.err;
        EXPECT_EQ(ReadFile(saved), bytes);
        EXPECT_EQ(FolderNames(machine.DriveC("Download")),
                  std::vector<std::string>{"Saved archive.zip"});
        const std::vector<ArchiverRun> runs = machine.ArchiverRuns(1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].arguments, std::vector<std::string>{saved});
    }
}

TEST(HandoffEndToEnd, WithNoArchiverTheArchiveStaysInTheFolderAndTheUserIsTold) {
    Machine machine;
    machine.InstallNavigator();
    machine.SetUpAnsweringYes();  // no archiver installed
    const std::string file = machine.Scratch("download.zip");
    MakeArchive(file, "zip", {{"a.txt", "a"}});

    const RunResult download = machine.Download(file, "http://example.com/pub/tools.zip");
    EXPECT_NE(download.err.find("the viewer ended with exit status 2"), std::string::npos)
        << download.err;
    // The setup made the desktop's archive manager the archiver, and this
    // desktop has none: the message says where the archive was saved.
    EXPECT_NE(
        FoldBlanks(download.err)
            .find("Quilmera: The archive was saved as: " + machine.DriveC("Download/tools.zip") +
                  " but no archive manager could be started to open it."),
        std::string::npos)
        << download.err;
    EXPECT_EQ(ReadFile(machine.DriveC("Download/tools.zip")), ReadFile(file));
    EXPECT_EQ(FolderNames(machine.DriveC(kTempFolder)), std::vector<std::string>{});
}

TEST(HandoffEndToEnd, FolderThatCannotBeMadeAsksForAnother) {
    // The saved-archives folder's parent is missing: message 110, then the
    // folder picker.
    struct Case {
        const char* label;
        bool onTerminal;
        std::vector<Exchange> script;
        const char* savedIn;         // Windows folder on C:, null: nowhere
        const char* launchDirAfter;  // LaunchDir afterwards
    };
    const Case cases[] = {
        {"no terminal: No", false, {}, nullptr, "C:\\No parent\\Archives"},
        {"No", true, {{"Cannot create the folder", "n"}}, nullptr, "C:\\No parent\\Archives"},
        {"picker cancelled",
         true,
         {{"Cannot create the folder", "y"}, {"Folder: ", ""}},
         nullptr,
         "C:\\No parent\\Archives"},
        {"another folder picked",
         true,
         {{"Cannot create the folder", "y"}, {"Folder: ", "C:\\Elsewhere"}},
         "Elsewhere",
         "C:\\Elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Machine machine;
        machine.InstallNavigator();
        machine.InstallArchiver();
        machine.SetUpAnsweringYes();
        machine.SetText(HKEY_CURRENT_USER, kSettings, "LaunchDir", "C:\\No parent\\Archives");
        std::filesystem::create_directories(machine.DriveC("Elsewhere"));
        const std::string file = machine.Scratch("download.tar.gz");
        MakeArchive(file, "tar.gz", {{"a.txt", "a"}});

        const std::vector<std::string> argv = {Program("navigator-sim"), "download", file, "--url",
                                               "http://example.com/a.tar.gz"};
        const RunResult run =
            c.onTerminal ? machine.RunOnTerminal(argv, c.script) : machine.Run(argv);
        EXPECT_EQ(run.missing, "") << run.out;
        if (!c.onTerminal) {
            EXPECT_NE(run.err.find("Cannot create the folder you requested."), std::string::npos)
                << run.err;
        }
        EXPECT_EQ(machine.Text(HKEY_CURRENT_USER, kSettings, "LaunchDir"), c.launchDirAfter);
        const std::vector<std::string> left = FolderNames(machine.DriveC(kTempFolder));
        if (c.savedIn == nullptr) {
            // Given up: the download stays in Navigator's folder, whole, and
            // the user is told where it is.
            EXPECT_NE(run.exitCode, 0);
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(ReadFile(machine.DriveC(std::string(kTempFolder) + "/" + left[0])),
                      ReadFile(file));
            // The terminal wraps long lines: compare with blanks folded. The
            // file is named by its host path, as the user knows it.
            EXPECT_NE(
                FoldBlanks(run.out + run.err)
                    .find("It was left where it is: " +
                          FoldBlanks(machine.DriveC(std::string(kTempFolder) + "/" + left[0])) +
                          " If Navigator"),
                std::string::npos)
                << run.out << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_EQ(left, std::vector<std::string>{});
        }
        if (c.savedIn != nullptr) {
            EXPECT_EQ(ReadFile(machine.DriveC(std::string(c.savedIn) + "/a.tar.gz")),
                      ReadFile(file));
            const std::vector<ArchiverRun> runs = machine.ArchiverRuns(1);
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].workingFolder, machine.DriveC(c.savedIn));
        } else {
            EXPECT_FALSE(Exists(machine.DriveC("No parent")));
            EXPECT_EQ(FolderNames(machine.DriveC("Elsewhere")), std::vector<std::string>{});
        }
    }
}

TEST(HandoffEndToEnd, UninstallLeavesNavigatorsOwnViewersAndTypes) {
    Machine machine;
    machine.InstallNavigator();
    machine.InstallArchiver();
    const std::string viewersKey = "Software\\Netscape\\Netscape Navigator\\Viewers";
    const std::string suffixesKey = "Software\\Netscape\\Netscape Navigator\\Suffixes";
    const auto viewersBefore = machine.Values(HKEY_CURRENT_USER, viewersKey);
    const auto suffixesBefore = machine.Values(HKEY_CURRENT_USER, suffixesKey);
    ASSERT_GE(viewersBefore.size(), 5u);

    machine.SetUpAnsweringYes();
    ASSERT_NE(machine.Text(HKEY_CURRENT_USER, viewersKey, "application/x-kestro"), "(none)");

    const RunResult uninstall = machine.Run({Program("Quilmera"), "-Uninstall"});
    EXPECT_EQ(uninstall.exitCode, 0);
    EXPECT_EQ(uninstall.out + uninstall.err, "") << "it works without a word";
    EXPECT_EQ(machine.Values(HKEY_CURRENT_USER, viewersKey), viewersBefore);
    auto suffixesExpected = suffixesBefore;  // our suffix list is left in place
    suffixesExpected["application/x-kestro"] = {
        REG_SZ,
        std::string("zip,gz,tar,taz,tgz,Z,arj,arc,b64,bhx,hqx,lzh,uu,uue,xxe,tar.Z") + '\0'};
    EXPECT_EQ(machine.Values(HKEY_CURRENT_USER, suffixesKey), suffixesExpected);

    // Navigator no longer hands archives to any viewer.
    const std::string file = machine.Scratch("a.zip");
    MakeArchive(file, "zip", {{"a.txt", "a"}});
    const RunResult download = machine.Download(file, "http://example.com/a.zip");
    EXPECT_EQ(download.exitCode, 3) << download.out << download.err;
    EXPECT_NE(download.err.find("it would only offer to save the file"), std::string::npos)
        << download.err;
}

}  // namespace

namespace {

// Host names that no Windows name carries as it is, handed over by host path
// as a shell or xdg-open hands them: the file named is the file saved, under
// its own name made valid, and the file beside it that the name would fold,
// trim or map to stays as it was.
TEST(HandoffEndToEnd, HostNamesWindowsCannotCarryNameTheirOwnFile) {
    struct Case {
        const char* label;
        std::string handed;   // under the scratch folder
        std::string sibling;  // under the scratch folder; empty: none
        const char* savedAs;  // in C:\Download; nullptr: not saved
    };
    const Case cases[] = {
        {"wget's name with the query", "release-tools.zip?mirror=1", "release-tools.zip",
         "release-tools.zip"},
        {"trailing dot", "x.zip.", "x.zip", "x.zip"},
        {"trailing blank", "y.zip ", "y.zip", "y.zip"},
        {"backslash", "a\\b.zip", "a/b.zip", "a_b.zip"},
        {"case twin", "f.zip", "F.ZIP", "f.zip"},
        {"'..' after a link", "dir/lnk/../e.zip", "dir/e.zip", "e.zip"},
        {"'..' after a missing folder", "dir/missing/../e.zip", "dir/e.zip", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Machine machine;
        machine.InstallArchiver();
        std::string scratch = machine.Scratch("");
        scratch.pop_back();  // its trailing separator
        std::filesystem::create_directories(scratch + "/dir/real/sub");
        std::filesystem::create_directory_symlink(scratch + "/dir/real/sub", scratch + "/dir/lnk");
        // Where the kernel takes "dir/lnk/../e.zip": beside the link's target.
        const std::string handedFile =
            c.handed == "dir/lnk/../e.zip" ? scratch + "/dir/real/e.zip" : scratch + "/" + c.handed;
        if (c.savedAs != nullptr) {
            std::filesystem::create_directories(std::filesystem::path(handedFile).parent_path());
            MakeArchive(handedFile, "zip", {{"handed.txt", c.label}});
        }
        const std::string siblingFile = scratch + "/" + c.sibling;
        std::filesystem::create_directories(std::filesystem::path(siblingFile).parent_path());
        MakeArchive(siblingFile, "zip", {{"sibling.txt", "keep me"}});
        const std::string handedBytes = c.savedAs != nullptr ? ReadFile(handedFile) : "";
        const std::string siblingBytes = ReadFile(siblingFile);

        const RunResult run = machine.Run({Program("Quilmera"), scratch + "/" + c.handed});

        EXPECT_EQ(ReadFile(siblingFile), siblingBytes);
        if (c.savedAs == nullptr) {
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find("There is no file to save at:"), std::string::npos) << run.err;
            EXPECT_EQ(FolderNames(machine.DriveC("Download")), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(Exists(handedFile));
        EXPECT_EQ(FolderNames(machine.DriveC("Download")), std::vector<std::string>{c.savedAs});
        EXPECT_EQ(ReadFile(machine.DriveC(std::string("Download/") + c.savedAs)), handedBytes);
        const std::vector<ArchiverRun> runs = machine.ArchiverRuns(1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].arguments,
                  std::vector<std::string>{machine.DriveC(std::string("Download/") + c.savedAs)});
    }
}

// One file handed twice at once: one run saves it, and the other says what
// is true of it, never that it was left where it was.
TEST(HandoffEndToEnd, OneFileHandedTwiceAtOnceIsSavedOnce) {
    Machine machine;
    machine.InstallArchiver();
    std::filesystem::create_directories(machine.DriveC("Download"));
    const std::string file = machine.Scratch("twice.zip");
    MakeArchive(file, "zip", {{"a.txt", "once"}});
    const std::string bytes = ReadFile(file);

    const std::vector<RunResult> runs = machine.RunTogether(
        {{Program("Quilmera"), file}, {Program("Quilmera"), file}, {Program("Quilmera"), file}});

    EXPECT_EQ(FolderNames(machine.DriveC("Download")), std::vector<std::string>{"twice.zip"});
    EXPECT_EQ(ReadFile(machine.DriveC("Download/twice.zip")), bytes);
    int saved = 0;
    for (const RunResult& run : runs) {
        if (run.exitCode == 0) {
            ++saved;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err.find("left where it is"), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.find("no longer at") != std::string::npos ||
                    run.err.find("There is no file to save at") != std::string::npos)
            << run.err;
    }
    EXPECT_EQ(saved, 1);
}

}  // namespace

namespace {

TEST(HandoffEndToEnd, AFolderThatOnlyFoldsToTheSavedFolderIsAnotherFolder) {
    // C:\Download is the saved folder; drive C also holds "download", another
    // folder on this file system. A file handed over from there is no saved
    // archive: it is moved into C:\Download without a question, and nothing
    // of either folder is lost.
    Machine machine;
    machine.InstallNavigator();
    machine.InstallArchiver();
    machine.SetUpAnsweringYes();
    const std::string twin = machine.DriveC("download/kit.zip");
    std::filesystem::create_directories(machine.DriveC("download"));
    MakeArchive(twin, "zip", {{"a.txt", "a"}});
    const std::string bytes = ReadFile(twin);

    const RunResult run = machine.Run({Program("Quilmera"), twin});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("Source and target paths are the same"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(machine.DriveC("Download/kit.zip")), bytes);
    EXPECT_EQ(FolderNames(machine.DriveC("download")), std::vector<std::string>{});
}

}  // namespace
