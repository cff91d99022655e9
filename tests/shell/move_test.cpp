// The shell's move (SHFileOperationA, FO_MOVE, no flags) on real folders:
// one rename on one file system, a flushed copy across two, the replace
// question, one file under two names, failures and a process killed midway.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/registry/file_size_limit.h"
#include "tests/shell/move_fixture.h"

namespace {

// Within one file system the move is a rename. The inode is read before the move, while the source
// path still exists. It is then compared with the target's inode afterwards. With no target
// already there, there is no question to ask, so no box and no progress record are expected.
TEST_F(MoveTest, OnOneFileSystemTheFileIsRenamed) {
    MakeFile("Temp/ns12AB.tmp", "archive bytes");
    const ino_t inode = InodeOf(C("Temp/ns12AB.tmp"));
    const MoveOutcome out = Move(Shell(), "C:\\TEMP\\NS12AB.TMP", "C:\\Download\\tools.zip");
    EXPECT_EQ(out.result, 0);
    EXPECT_FALSE(out.aborted);
    EXPECT_FALSE(Exists(C("Temp/ns12AB.tmp")));
    EXPECT_EQ(ReadAll(C("Download/tools.zip")), "archive bytes");
    EXPECT_EQ(InodeOf(C("Download/tools.zip")), inode);  // the same file, not a copy
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.progress.empty());
}

// Across file systems the bytes must be copied. The source is a 3 MiB pattern (3 << 20 = 3,145,728
// bytes) with mode 0640 and a fixed modification time. The target must carry all three, and the
// source must be gone.
TEST_F(MoveTest, AcrossFileSystemsTheFileIsCopiedThenTheSourceRemoved) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const std::string bytes = Pattern(3 << 20);
    WriteAll(Other("nsA1.tmp"), bytes);
    chmod(Other("nsA1.tmp").c_str(), 0640);
    // utimensat takes the access time first and the modification time second. Only the second,
    // 1200000000, is checked on the target after the move.
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    utimensat(AT_FDCWD, Other("nsA1.tmp").c_str(), times, 0);

    const MoveOutcome out = Move(Shell(), OtherWindows("nsA1.tmp"), "C:\\Download\\a.zip");
    EXPECT_EQ(out.result, 0);
    EXPECT_FALSE(out.aborted);
    EXPECT_FALSE(Exists(Other("nsA1.tmp")));
    // EXPECT_TRUE on a comparison is used instead of EXPECT_EQ so that a failure does not print
    // megabytes of pattern bytes.
    EXPECT_TRUE(ReadAll(C("Download/a.zip")) == bytes);
    EXPECT_EQ(Entries(C("Download")), std::vector<std::string>{"a.zip"});  // nothing else left
    struct stat info {};
    ASSERT_EQ(stat(C("Download/a.zip").c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode. That lets the 0640 given to the source be compared alone.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
    EXPECT_TRUE(ui.boxes.empty());
    // And back again.
    EXPECT_EQ(Move(Shell(), "C:\\Download\\a.zip", OtherWindows("back.zip")).result, 0);
    EXPECT_TRUE(ReadAll(Other("back.zip")) == bytes);
    EXPECT_FALSE(Exists(C("Download/a.zip")));
}

// Four cases script the answer to the replace question with ui.AnswerBoxes. On either file system
// exactly one Yes/No box naming tools.zip must appear. Yes replaces the user's file and removes
// the source. No leaves both files as they were and marks the outcome aborted.
TEST_F(MoveTest, AnExistingTargetIsReplacedOnlyWhenTheUserAgrees) {
    struct Case {
        const char* name;
        bool acrossFileSystems;
        int answer;
    };
    const Case cases[] = {
        {"one file system, No", false, IDNO},
        {"one file system, Yes", false, IDYES},
        {"across file systems, No", true, IDNO},
        {"across file systems, Yes", true, IDYES},
    };
    // When no second file system is present, only the cross-file-system cases are skipped, so the
    // two same-file-system cases still run.
    const bool haveOther = OtherFileSystem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.acrossFileSystems && !haveOther) {
            continue;
        }
        // The host path and its Windows form must name the same file, one for writing and reading
        // it here, the other for the shell.
        const std::string source = c.acrossFileSystems ? Other("new.tmp") : C("Temp/new.tmp");
        const std::string sourceWindows =
            c.acrossFileSystems ? OtherWindows("new.tmp") : "C:\\Temp\\new.tmp";
        WriteAll(source, "new archive");
        // The target is remade in every case because a Yes case replaced its contents with the new
        // archive.
        MakeFile("Download/tools.zip", "the user's own file");
        // Boxes left from the previous case are cleared so that the size check below counts only
        // this move's question.
        ui.boxes.clear();
        ui.AnswerBoxes({c.answer});

        const MoveOutcome out = Move(Shell(), sourceWindows, "C:\\Download\\tools.zip");
        ASSERT_EQ(ui.boxes.size(), 1u);
        // MB_TYPEMASK keeps only the button-set bits of the box type, so icon or default-button
        // flags do not affect the comparison with MB_YESNO.
        EXPECT_EQ(ui.boxes[0].type & MB_TYPEMASK, MB_YESNO);
        EXPECT_NE(ui.boxes[0].text.find("tools.zip"), std::string::npos);
        if (c.answer == IDYES) {
            EXPECT_EQ(out.result, 0);
            EXPECT_FALSE(out.aborted);
            EXPECT_FALSE(Exists(source));
            EXPECT_EQ(ReadAll(C("Download/tools.zip")), "new archive");
        } else {
            // For No, only aborted is checked, not the result code.
            EXPECT_TRUE(out.aborted);
            EXPECT_EQ(ReadAll(source), "new archive");
            EXPECT_EQ(ReadAll(C("Download/tools.zip")), "the user's own file");
            // After a No the untouched source is deleted here so the next case starts without it.
            // After a Yes the move has already removed it.
            unlink(source.c_str());
        }
        EXPECT_EQ(Entries(C("Download")), std::vector<std::string>{"tools.zip"});
    }
}

// Eight requests name the same file twice, through case, separators and a trailing dot, a hard
// link, a second drive letter and a symbolic link. Each one must fail with a single "Cannot move "
// box and leave every name in place.
TEST_F(MoveTest, OneFileUnderTwoNamesIsNeverTouched) {
    MakeFile("Download/Long Archive Name.zip", "keep me");
    // link makes Temp/hard.zip a second directory entry for the same inode. That shared inode is
    // compared after every case.
    ASSERT_EQ(link(C("Download/Long Archive Name.zip").c_str(), C("Temp/hard.zip").c_str()), 0);
    ASSERT_EQ(symlink("Long Archive Name.zip", C("Download/soft.zip").c_str()), 0);
    // The dosdevices entry "d:" points at ../drive_c/Download, so D:\Long Archive Name.zip reaches
    // the same file through another drive letter.
    ASSERT_EQ(symlink("../drive_c/Download", (prefix.dosdevices + "/d:").c_str()), 0);
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"C:\\Download\\LO~NBUF5.ZIP", "C:\\Download\\Long Archive Name.zip"},
        {"C:\\Download\\Long Archive Name.zip", "C:\\DOWNLOAD\\LONG ARCHIVE NAME.ZIP"},
        {"C:\\Download\\Long Archive Name.zip", "c:/download//long archive name.zip."},
        {"C:\\Temp\\hard.zip", "C:\\Download\\Long Archive Name.zip"},
        {"C:\\Download\\Long Archive Name.zip", "C:\\Temp\\hard.zip"},
        {"D:\\Long Archive Name.zip", "C:\\Download\\Long Archive Name.zip"},
        {"C:\\Download\\soft.zip", "C:\\Download\\Long Archive Name.zip"},
        {"C:\\Download\\Long Archive Name.zip", "C:\\Download\\soft.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        ui.AnswerBoxes({IDYES, IDYES});  // were it to ask, it would be told Yes
        ui.boxes.clear();
        const MoveOutcome out = Move(Shell(), c.from, c.to);
        // Whatever form the two names take, they resolve to one file, so the move must report a
        // nonzero result and not 0.
        EXPECT_NE(out.result, 0);
        EXPECT_EQ(ReadAll(C("Download/Long Archive Name.zip")), "keep me");
        // Equal inodes after each attempt show the hard link still shares the file, so neither
        // name was removed and made again.
        EXPECT_EQ(InodeOf(C("Temp/hard.zip")), InodeOf(C("Download/Long Archive Name.zip")));
        EXPECT_TRUE(Exists(C("Download/soft.zip")));
        EXPECT_EQ(Entries(C("Download")),
                  (std::vector<std::string>{"Long Archive Name.zip", "soft.zip"}));
        // No question; one error in the shell's words.
        ASSERT_EQ(ui.boxes.size(), 1u);
        // rfind from position 0 only tests whether the text starts with "Cannot move ". It returns
        // 0 on a match and npos otherwise.
        EXPECT_EQ(ui.boxes[0].text.rfind("Cannot move ", 0), 0u) << ui.boxes[0].text;
    }
}

// Seven bad requests each expect their own error code, one "Cannot move " box, Temp/a.zip intact
// and Download holding only Sub. After that, two requests that are not failures are checked.
TEST_F(MoveTest, FailuresAreShownAndMoveNothing) {
    MakeFile("Temp/a.zip", "a");
    MakeFolder("Download/Sub");
    struct Case {
        const char* from;
        const char* to;
        int result;
    };
    const Case cases[] = {
        {"C:\\Temp\\missing.zip", "C:\\Download\\a.zip", ERROR_FILE_NOT_FOUND},
        {"C:\\Missing\\a.zip", "C:\\Download\\a.zip", ERROR_FILE_NOT_FOUND},
        {"C:\\Temp\\a.zip", "C:\\Missing\\a.zip", ERROR_PATH_NOT_FOUND},
        {"C:\\Temp\\*.zip", "C:\\Download\\a.zip", ERROR_INVALID_NAME},
        {"C:\\Temp\\a.zip", "C:\\Download\\a|b.zip", ERROR_INVALID_NAME},
        {"C:\\Temp\\a.zip", "C:\\Missing\\", ERROR_PATH_NOT_FOUND},
        {"C:\\Temp\\a.zip", "Q:\\a.zip", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        ui.boxes.clear();
        const MoveOutcome out = Move(Shell(), c.from, c.to);
        EXPECT_EQ(out.result, c.result);
        EXPECT_FALSE(out.aborted);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text.rfind("Cannot move ", 0), 0u) << ui.boxes[0].text;
        EXPECT_EQ(ReadAll(C("Temp/a.zip")), "a");
        // Download holding only Sub after every case shows that no failed move left a target entry
        // behind.
        EXPECT_EQ(Entries(C("Download")), std::vector<std::string>{"Sub"});
    }
    // An existing folder as the target takes the file under its own name.
    EXPECT_EQ(Move(Shell(), "C:\\Temp\\a.zip", "C:\\Download\\Sub").result, 0);
    // The file takes the source's own name inside the existing folder.
    EXPECT_EQ(ReadAll(C("Download/Sub/a.zip")), "a");
    // Only the move is offered.
    SHFILEOPSTRUCTA op{};
    // FO_COPY is refused with a nonzero result. Temp/a.zip was moved away above, so its absence
    // afterwards shows the copy made nothing.
    op.wFunc = FO_COPY;
    // pFrom and pTo are lists that end with an empty string, so each literal carries an explicit
    // "\0" on top of its implicit terminator.
    op.pFrom = "C:\\Download\\Sub\\a.zip\0";
    op.pTo = "C:\\Temp\\a.zip\0";
    EXPECT_NE(Shell().SHFileOperationA(&op), 0);
    EXPECT_FALSE(Exists(C("Temp/a.zip")));
}

// A read-only target folder must refuse the move both by rename and by copy, each run as an
// ordinary user. The move must leave the source whole and the folder empty.
TEST_F(MoveTest, ATargetFolderThatCannotBeWrittenGetsNoPartialFile) {
    const bool haveOther = OtherFileSystem();
    MakeFolder("Locked");
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "one file system");
        if (across && !haveOther) {
            continue;
        }
        const std::string source = across ? Other("locked.tmp") : C("Temp/locked.tmp");
        const std::string sourceWindows =
            across ? OtherWindows("locked.tmp") : "C:\\Temp\\locked.tmp";
        const std::string bytes = Pattern(1 << 20);
        WriteAll(source, bytes);
        // Mode 0555 lets the ordinary user list Locked but not create an entry in it.
        chmod(C("Locked").c_str(), 0555);
        // The way down to the prefix must be open to that user.
        chmod(root_.Path().c_str(), 0755);
        chmod(prefix.root.c_str(), 0755);
        std::vector<std::string> owned = {source, C("Temp"), C("Locked")};
        if (across) {
            owned.push_back(other_->Path());
        }
        const int result = AsOrdinaryUser(owned, [&] {
            // The move runs with a fresh ScriptedUi and HostedShell built inside the lambda, so
            // the fixture's shell and ui are not used there.
            ScriptedUi quiet;
            HostedShell shell(prefix, quiet, CodePage(1252), programPath);
            return Move(shell, sourceWindows, "C:\\Locked\\a.zip").result;
        });
        // ERROR_ACCESS_DENIED is expected on both paths. Locked must stay empty, so neither a
        // rename nor a copy may leave a partial file in it.
        EXPECT_EQ(result, ERROR_ACCESS_DENIED);
        EXPECT_TRUE(ReadAll(source) == bytes);
        EXPECT_TRUE(Entries(C("Locked")).empty());
        // Write access is restored and the source removed, so the next iteration and the fixture
        // can work in these folders again.
        chmod(C("Locked").c_str(), 0755);
        unlink(source.c_str());
    }
}

// A write past the file-size limit fails with its own error (the signal
// ignored, as the program ignores it), which the message names.
TEST_F(MoveTest, AFileSizeLimitLeavesTheSourceAndNoTargetAndIsNamed) {
    REQUIRE_OTHER_FILE_SYSTEM();
    // The source is 4 MiB and the limit is 1 MiB (1 << 20 = 1,048,576 bytes), so the copy's writes
    // pass the limit partway through.
    const std::string bytes = Pattern(4 << 20);
    WriteAll(Other("big.tmp"), bytes);
    FileSizeLimit limit(1 << 20);
    // ASSERT stops the test if the limit could not be set, because the move below would then
    // succeed and prove nothing.
    ASSERT_TRUE(limit.Set());
    const MoveOutcome out = Move(Shell(), OtherWindows("big.tmp"), "C:\\Download\\big.zip");
    // The limit is lifted right after the move, so it covers the move only and not the checks that
    // follow.
    limit.Lift();

    EXPECT_EQ(out.result, kFileTooLarge);
    EXPECT_TRUE(ReadAll(Other("big.tmp")) == bytes);
    // Download must be empty afterwards: the bytes written before the limit was reached must not
    // remain as a target.
    EXPECT_TRUE(Entries(C("Download")).empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Cannot move big.tmp: The file size exceeds the limit allowed and cannot be saved.");
}

TEST_F(MoveTest, ALongCopyShowsProgressAndCanBeCancelled) {
    REQUIRE_OTHER_FILE_SYSTEM();
    MoveTuning tuning;
    // The threshold is 1 MiB and each chunk is 64 KiB. The 2 MiB file below is then 32 chunks of
    // 65,536 bytes, above the threshold, while the five-byte "small" file is below it.
    tuning.progressFromBytes = 1 << 20;
    tuning.chunkBytes = 64 << 10;
    Shell().SetMoveTuning(tuning);
    const std::string bytes = Pattern(2 << 20);

    // Too small to count as long: no progress.
    WriteAll(Other("small.tmp"), "small");
    ASSERT_EQ(Move(Shell(), OtherWindows("small.tmp"), "C:\\Download\\small.zip").result, 0);
    EXPECT_TRUE(ui.progress.empty());

    WriteAll(Other("long.tmp"), bytes);
    ASSERT_EQ(Move(Shell(), OtherWindows("long.tmp"), "C:\\Download\\long.zip").result, 0);
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].from, OtherWindows("long.tmp"));
    EXPECT_EQ(ui.progress[0].to, "C:\\Download\\long.zip");
    // At least two updates are expected, so progress is reported during the copy and not only at
    // its end.
    EXPECT_GE(ui.progress[0].updates, 2);
    // The last update reports done equal to total, both 2,097,152 bytes.
    EXPECT_EQ(ui.progress[0].lastDone, bytes.size());
    EXPECT_EQ(ui.progress[0].lastTotal, bytes.size());

    // Cancelled midway: the source stays whole, nothing is left behind.
    WriteAll(Other("cancel.tmp"), bytes);
    // The scripted UI is set to cancel from the progress window partway through this copy.
    ui.CancelProgressAfter(3);
    const MoveOutcome out = Move(Shell(), OtherWindows("cancel.tmp"), "C:\\Download\\cancel.zip");
    EXPECT_NE(out.result, 0);
    EXPECT_TRUE(out.aborted);
    EXPECT_TRUE(ReadAll(Other("cancel.tmp")) == bytes);
    // Download still holds only the two earlier targets, so the cancelled copy left neither
    // cancel.zip nor any other entry.
    EXPECT_EQ(Entries(C("Download")), (std::vector<std::string>{"long.zip", "small.zip"}));
}

// A child process runs the move across file systems and is killed with SIGKILL after delays from 0
// to 250,000 microseconds. Whenever the kill lands, one whole file must exist, whether source or
// target, and no partial entry may remain.
TEST_F(MoveTest, AMoveKilledMidwayLosesNothing) {
    REQUIRE_OTHER_FILE_SYSTEM();
    // 48 MiB in 1 MiB chunks makes a copy of 48 chunks, long enough for the listed delays to land
    // at different points of it.
    const std::string bytes = Pattern(48 << 20);
    const std::string target = C("Download/killed.zip");
    // Moments from the start of the copy to after its end.
    for (const int delayUs :
         {0, 200, 1000, 3000, 8000, 15000, 30000, 50000, 70000, 90000, 110000, 150000, 250000}) {
        SCOPED_TRACE(delayUs);
        WriteAll(Other("killed.tmp"), bytes);
        // Removing the target first means a target found afterwards can only come from this
        // round's move.
        unlink(target.c_str());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ScriptedUi quiet;
            HostedShell shell(prefix, quiet, CodePage(1252), programPath);
            MoveTuning tuning;
            tuning.chunkBytes = 1 << 20;
            shell.SetMoveTuning(tuning);
            // _exit ends the child without running the parent's test teardown or atexit handlers.
            // The move's result becomes the exit status, which the parent does not read.
            _exit(Move(shell, OtherWindows("killed.tmp"), "C:\\Download\\killed.zip").result);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        // SIGKILL cannot be caught, so the move gets no chance to remove what it has written.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const bool sourceThere = Exists(Other("killed.tmp"));
        const bool targetThere = Exists(target);
        // If both files exist, each must be whole: a complete target may be present while the
        // source is not yet removed.
        EXPECT_TRUE(sourceThere || targetThere) << "neither file is left";
        if (sourceThere) {
            EXPECT_TRUE(ReadAll(Other("killed.tmp")) == bytes) << "the source was cut";
        }
        if (targetThere) {
            EXPECT_TRUE(ReadAll(target) == bytes) << "a partial target";
        }
        // Any entry other than killed.zip would be a leftover from the interrupted copy.
        const std::vector<std::string> left = Entries(C("Download"));
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"killed.zip"})
            << left.size() << " entries, first " << left.front();
        // Everything in Download is removed so the next delay starts from an empty folder.
        for (const std::string& name : left) {
            unlink(C("Download/" + name).c_str());
        }
    }
}

}  // namespace
