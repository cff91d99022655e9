// The move across file systems where a byte could be lost: the order of
// flush, name and removal; a copy taken back; a source still being written;
// a target file system without no-replace renames or hard links; partial
// copies left by a killed run; files the kernel serves; extended
// attributes; the replace question's text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/shell/move_fixture.h"

namespace {

// The move's file operations, recorded in order, with a file system's
// refusals played on request.
class RecordingOps : public MoveFileOps {
public:
    std::vector<std::string> calls;
    bool noReplaceRefused = false;  // renameat2 with RENAME_NOREPLACE: EINVAL
    bool linksRefused = false;      // link: EPERM
    std::string unlinkRefused;      // this path cannot be removed: EBUSY
    bool noUnnamedFiles = false;    // O_TMPFILE: EOPNOTSUPP
    int leaseRefused = 0;           // a read lease: this error
    bool noSendfile = false;        // sendfile: EINVAL
    int linkError = 0;              // link: this error
    std::function<void()> onSync;   // run once, at the first flush

    int Sync(int fd, const std::string& what) override {
        calls.push_back("sync " + what);
        if (onSync) {
            const std::function<void()> action = std::move(onSync);
            onSync = nullptr;
            action();
        }
        return MoveFileOps::Sync(fd, what);
    }
    int Rename(const std::string& from, const std::string& to, unsigned flags) override {
        if (flags != 0 && noReplaceRefused) {
            return EINVAL;
        }
        const int error = MoveFileOps::Rename(from, to, flags);
        if (error == 0) {
            calls.push_back("name " + to);
        }
        return error;
    }
    int Link(const std::string& from, const std::string& to) override {
        if (linksRefused) {
            return EPERM;
        }
        if (linkError != 0) {
            return linkError;
        }
        const int error = MoveFileOps::Link(from, to);
        if (error == 0) {
            calls.push_back("name " + to);
        }
        return error;
    }
    std::function<void()> onUnlinkRefused;  // run once, when that unlink is refused
    int Unlink(const std::string& path) override {
        if (path == unlinkRefused) {
            if (onUnlinkRefused) {
                const std::function<void()> action = std::move(onUnlinkRefused);
                onUnlinkRefused = nullptr;
                action();
            }
            return EBUSY;
        }
        calls.push_back("unlink " + path);
        return MoveFileOps::Unlink(path);
    }

    int OpenUnnamed(const std::string& folder) override {
        if (noUnnamedFiles) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return MoveFileOps::OpenUnnamed(folder);
    }
    long Send(int out, int in, std::size_t count) override {
        if (noSendfile) {
            errno = EINVAL;
            return -1;
        }
        return MoveFileOps::Send(out, in, count);
    }
    int SetLease(int fd, int type) override {
        return type == F_RDLCK && leaseRefused != 0 ? leaseRefused
                                                    : MoveFileOps::SetLease(fd, type);
    }

    // Where call stands in the record, or -1.
    int Index(const std::string& call) const {
        const auto it = std::find(calls.begin(), calls.end(), call);
        return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
    }
};

// A process of its own that keeps a file open for appending, as a download
// tool does while it fetches, and appends a numbered chunk each time it is
// told to.
class Writer {
public:
    Writer(const std::string& path, std::size_t chunk) : chunk_(chunk) {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
            char command = 0;
            for (int n = 0; fd >= 0 && read(toChild[0], &command, 1) == 1 && command == 'a'; ++n) {
                const std::string bytes = Chunk(n, chunk);
                const bool ok =
                    write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
                if (write(fromChild[1], ok ? "+" : "-", 1) != 1) {
                    break;
                }
            }
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        commands_ = toChild[1];
        acks_ = fromChild[0];
    }
    ~Writer() { Finish(); }

    // Appends one chunk and waits until it is written; false if it failed.
    bool Append() {
        char ack = 0;
        if (write(commands_, "a", 1) != 1 || read(acks_, &ack, 1) != 1 || ack != '+') {
            return false;
        }
        written_ += Chunk(chunks_++, chunk_);
        return true;
    }
    // Closes the file and waits for the process to end.
    void Finish() {
        if (pid_ > 0) {
            close(commands_);
            close(acks_);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    const std::string& Written() const { return written_; }

    static std::string Chunk(int n, std::size_t size) {
        std::string bytes = Pattern(size);
        bytes.replace(0, std::min<std::size_t>(size, 12), std::to_string(1000000 + n));
        return bytes;
    }

private:
    std::size_t chunk_;
    pid_t pid_ = -1;
    int commands_ = -1;
    int acks_ = -1;
    int chunks_ = 0;
    std::string written_;
};

MoveRequest Request(const std::string& from, const std::string& to) {
    MoveRequest request;
    request.from = from;
    request.to = to;
    request.fromWindows = "C:\\from\\" + from.substr(from.rfind('/') + 1);
    request.toWindows = "C:\\to\\" + to.substr(to.rfind('/') + 1);
    request.codePage = CodePage(1252);
    return request;
}

TEST_F(MoveTest, TheCopyIsFlushedBeforeItIsNamedAndNamedBeforeTheSourceGoes) {
    REQUIRE_OTHER_FILE_SYSTEM();
    struct Case {
        const char* what;
        bool replacing;
        bool noSendfile;  // the kernel cannot send between the two: through a buffer
    };
    const Case cases[] = {
        {"a free name", false, false},
        {"replacing a file the user agreed to replace", true, false},
        {"a free name, copied through a buffer", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool replacing = c.replacing;
        const std::string bytes = Pattern(1 << 20);
        WriteAll(Other("order.tmp"), bytes);
        if (replacing) {
            MakeFile("Download/order.zip", "the old one");
            ui.AnswerBoxes({IDYES});
        }
        RecordingOps ops;
        ops.noSendfile = c.noSendfile;
        MoveTuning tuning;
        tuning.ops = &ops;
        tuning.chunkBytes = 64 << 10;
        Shell().SetMoveTuning(tuning);

        ASSERT_EQ(Move(Shell(), OtherWindows("order.tmp"), "C:\\Download\\order.zip").result, 0);
        EXPECT_EQ(Digest(ReadAll(C("Download/order.zip"))), Digest(bytes));
        const int flushed = ops.Index("sync " + C("Download/order.zip"));
        const int named = ops.Index("name " + C("Download/order.zip"));
        const int folderFlushed = ops.Index("sync " + C("Download"));
        const int removed = ops.Index("unlink " + Other("order.tmp"));
        ASSERT_GE(flushed, 0) << "the copy was never flushed";
        EXPECT_LT(flushed, named);
        EXPECT_LT(named, folderFlushed);
        EXPECT_LT(folderFlushed, removed);
        unlink(C("Download/order.zip").c_str());
    }
}

// The source cannot be removed once the copy is named: a copy that took a
// free name is taken back; one that replaced the user's file (with the
// user's consent) stays, since the file it replaced is gone.
TEST_F(MoveTest, ACopyIsTakenBackOnlyWhenItReplacedNothing) {
    REQUIRE_OTHER_FILE_SYSTEM();
    struct Case {
        const char* what;
        bool replacing;
        bool nameTakenOver;  // another file put under the copy's name before it is taken back
    };
    const Case cases[] = {
        {"it took a free name", false, false},
        {"it replaced the user's file", true, false},
        {"its name now holds another file", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool replacing = c.replacing;
        const std::string bytes = Pattern(300 << 10);
        WriteAll(Other("stuck.tmp"), bytes);
        if (replacing) {
            MakeFile("Download/stuck.zip", "the user's own file");
            ui.AnswerBoxes({IDYES});
        }
        RecordingOps ops;
        ops.unlinkRefused = Other("stuck.tmp");
        if (c.nameTakenOver) {
            ops.onUnlinkRefused = [&] {
                MakeFile("Download/other.zip", "put there meanwhile");
                rename(C("Download/other.zip").c_str(), C("Download/stuck.zip").c_str());
            };
        }
        MoveTuning tuning;
        tuning.ops = &ops;
        Shell().SetMoveTuning(tuning);
        ui.boxes.clear();

        const MoveOutcome out = Move(Shell(), OtherWindows("stuck.tmp"), "C:\\Download\\stuck.zip");
        EXPECT_EQ(out.result, ERROR_SHARING_VIOLATION);
        EXPECT_EQ(Digest(ReadAll(Other("stuck.tmp"))), Digest(bytes));
        if (replacing) {
            EXPECT_EQ(Digest(ReadAll(C("Download/stuck.zip"))), Digest(bytes));
            EXPECT_EQ(Entries(C("Download")), std::vector<std::string>{"stuck.zip"});
        } else if (c.nameTakenOver) {
            EXPECT_EQ(ReadAll(C("Download/stuck.zip")), "put there meanwhile");
            EXPECT_EQ(Entries(C("Download")), std::vector<std::string>{"stuck.zip"});
        } else {
            EXPECT_TRUE(Entries(C("Download")).empty());
        }
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes.back().text,
                  "Cannot move stuck.tmp: The process cannot access the file because it is being "
                  "used by another process.");
        unlink(C("Download/stuck.zip").c_str());
        unlink(Other("stuck.tmp").c_str());
    }
}

// A whole copy that cannot be given its name is dropped, and the cause told
// as it is: the name was not taken, so there is nothing to ask about.
TEST_F(MoveTest, ACopyThatCannotBeNamedIsDroppedWithItsCause) {
    REQUIRE_OTHER_FILE_SYSTEM();
    struct Case {
        int error;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {ENOSPC, ERROR_DISK_FULL,
         "Cannot move unnamed.tmp: There is not enough space on the disk."},
        {EROFS, ERROR_ACCESS_DENIED, "Cannot move unnamed.tmp: Access is denied."},
        {EPERM, ERROR_ACCESS_DENIED, "Cannot move unnamed.tmp: Access is denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteAll(Other("unnamed.tmp"), "the download");
        RecordingOps ops;
        ops.linkError = c.error;
        MoveTuning tuning;
        tuning.ops = &ops;
        Shell().SetMoveTuning(tuning);
        ui.boxes.clear();

        EXPECT_EQ(Move(Shell(), OtherWindows("unnamed.tmp"), "C:\\Download\\unnamed.zip").result,
                  c.result);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, c.text);
        EXPECT_EQ(ReadAll(Other("unnamed.tmp")), "the download");
        EXPECT_TRUE(Entries(C("Download")).empty());
    }
}

// A link to a folder under the target's name is no file to replace: never
// asked about, never replaced, on one file system and across two.
TEST_F(MoveTest, ALinkToAFolderIsNotReplacedAsIfItWereAFile) {
    const bool haveOther = OtherFileSystem();
    MakeFolder("Folder");
    MakeFile("Folder/inside.zip", "inside");
    ASSERT_EQ(symlink(C("Folder").c_str(), C("Download/tools.zip").c_str()), 0);
    for (const bool across : {false, true}) {
        if (across && !haveOther) {
            continue;
        }
        SCOPED_TRACE(across ? "across file systems" : "one file system");
        const std::string source = across ? Other("new.tmp") : C("Temp/new.tmp");
        WriteAll(source, "new archive");
        ui.boxes.clear();
        ui.AnswerBoxes({IDYES});  // were it to ask, it would be told Yes
        const MoveResult result =
            MoveOneFile(Request(source, C("Download/tools.zip")), ui, MoveTuning{});
        EXPECT_EQ(result.result, ERROR_ALREADY_EXISTS);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, "Error Moving File");
        struct stat info {};
        ASSERT_EQ(lstat(C("Download/tools.zip").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(Entries(C("Folder")), std::vector<std::string>{"inside.zip"});
        EXPECT_EQ(ReadAll(source), "new archive");
        unlink(source.c_str());
    }
}

TEST_F(MoveTest, TheReplaceQuestionGivesBothSizesWithThousandsSeparated) {
    struct Case {
        std::size_t size;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1000, "1,000 bytes"},
        {123456, "123,456 bytes"},
        {1234567, "1,234,567 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        MakeFile("Download/sized.zip", std::string(c.size, 'x'));
        MakeFile("Temp/sized.tmp", "1234567");
        ui.boxes.clear();
        ui.AnswerBoxes({IDNO});
        EXPECT_TRUE(Move(Shell(), "C:\\Temp\\sized.tmp", "C:\\Download\\sized.zip").aborted);
        ASSERT_EQ(ui.boxes.size(), 1u);
        const std::string& text = ui.boxes[0].text;
        EXPECT_NE(text.find("the existing file\n\n    " + std::string(c.text) + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("with this one?\n\n    7 bytes\n"), std::string::npos) << text;
    }
}

// Another move (a second hand-off of the same name) takes the name while the
// copy is made: the question comes as it does for a rename, and the other
// file is replaced only when the user agrees.
TEST_F(MoveTest, ANameTakenWhileTheCopyIsMadeBringsTheQuestion) {
    REQUIRE_OTHER_FILE_SYSTEM();
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        const std::string bytes = Pattern(200 << 10);
        WriteAll(Other("race.tmp"), bytes);
        RecordingOps ops;
        ops.onSync = [&] { MakeFile("Download/tools.zip", "the other hand-off's file"); };
        MoveTuning tuning;
        tuning.ops = &ops;
        Shell().SetMoveTuning(tuning);
        ui.boxes.clear();
        ui.AnswerBoxes({answer});

        const MoveOutcome out = Move(Shell(), OtherWindows("race.tmp"), "C:\\Download\\tools.zip");
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, "Confirm File Replace");
        EXPECT_EQ(Entries(C("Download")), std::vector<std::string>{"tools.zip"});
        if (answer == IDNO) {
            EXPECT_TRUE(out.aborted);
            EXPECT_EQ(out.result, 0);
            EXPECT_EQ(ReadAll(C("Download/tools.zip")), "the other hand-off's file");
            EXPECT_EQ(Digest(ReadAll(Other("race.tmp"))), Digest(bytes));
        } else {
            EXPECT_EQ(out.result, 0);
            EXPECT_EQ(Digest(ReadAll(C("Download/tools.zip"))), Digest(bytes));
            EXPECT_FALSE(Exists(Other("race.tmp")));
        }
        unlink(C("Download/tools.zip").c_str());
        unlink(Other("race.tmp").c_str());
    }
}

// A file system that refuses the no-replace rename (EINVAL) and hard links
// (EPERM), as FAT over FUSE and some network file systems do: the file is
// still moved, and a file under the name is still never replaced unasked.
TEST_F(MoveTest, WithoutNoReplaceRenameOrLinksTheMoveStillReplacesNothing) {
    const bool haveOther = OtherFileSystem();
    for (const bool across : {false, true}) {
        if (across && !haveOther) {
            continue;
        }
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::string(across ? "across" : "one file system") +
                         (taken ? ", name taken" : ", name free"));
            const std::string source = across ? Other("fat.tmp") : C("Temp/fat.tmp");
            const std::string sourceWindows =
                across ? OtherWindows("fat.tmp") : "C:\\Temp\\fat.tmp";
            const std::string bytes = Pattern(200 << 10);
            WriteAll(source, bytes);
            if (taken) {
                MakeFile("Download/fat.zip", "the user's own file");
            }
            RecordingOps ops;
            ops.noReplaceRefused = true;
            ops.linksRefused = true;
            ops.noUnnamedFiles = true;
            MoveTuning tuning;
            tuning.ops = &ops;
            Shell().SetMoveTuning(tuning);
            ui.boxes.clear();
            ui.AnswerBoxes({IDNO});

            const MoveOutcome out = Move(Shell(), sourceWindows, "C:\\Download\\fat.zip");
            EXPECT_EQ(Entries(C("Download")), std::vector<std::string>{"fat.zip"});
            if (taken) {
                EXPECT_TRUE(out.aborted);
                EXPECT_EQ(ReadAll(C("Download/fat.zip")), "the user's own file");
                EXPECT_EQ(Digest(ReadAll(source)), Digest(bytes));
            } else {
                EXPECT_EQ(out.result, 0);
                EXPECT_EQ(Digest(ReadAll(C("Download/fat.zip"))), Digest(bytes));
                EXPECT_FALSE(Exists(source));
            }
            unlink(C("Download/fat.zip").c_str());
            unlink(source.c_str());
        }
    }
}

// A move in a process of its own, on a file system that makes no unnamed
// files, stopped while its copy is under way: it tells when the copy has
// begun, then waits until it is killed.
class StoppedMove {
public:
    // Starts it; returns the partial copy it made in folder, or "".
    std::string Start(const Prefix& prefix, const std::string& programPath,
                      const std::string& source, const std::string& target,
                      const std::string& folder) {
        const std::vector<std::string> before = Entries(folder);
        if (pipe(underWay_) != 0 || pipe(never_) != 0) {
            return "";
        }
        child_ = fork();
        if (child_ == 0) {
            MidCopyUi mid;
            mid.midCopy = [&] {
                char c = 0;
                if (write(underWay_[1], "!", 1) == 1) {
                    [[maybe_unused]] const ssize_t n = read(never_[0], &c, 1);
                }
            };
            RecordingOps ops;
            ops.noUnnamedFiles = true;
            MoveTuning tuning = SmallSteps();
            tuning.ops = &ops;
            HostedShell shell(prefix, mid, CodePage(1252), programPath);
            shell.SetMoveTuning(tuning);
            _exit(Move(shell, source, target).result);
        }
        char c = 0;
        if (child_ < 0 || read(underWay_[0], &c, 1) != 1) {
            return "";
        }
        const std::vector<std::string> now = Entries(folder);
        std::vector<std::string> made;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                            std::back_inserter(made));
        return made.size() == 1 ? made[0] : "";
    }

    void Kill() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

    ~StoppedMove() {
        Kill();
        for (const int fd : {underWay_[0], underWay_[1], never_[0], never_[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

private:
    pid_t child_ = -1;
    int underWay_[2] = {-1, -1};
    int never_[2] = {-1, -1};
};

// A partial copy is removed only as its run's record proves it: a killed
// run's copy goes with the next move; a file the user put under such a
// copy's name since, and the user's files that only look like partial
// copies, stay as they are.
TEST_F(MoveTest, OnlyAPartialCopyItsRunRecordedIsRemoved) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const std::vector<std::pair<std::string, std::string>> users = {
        {".my-thesis.odt.quilmera-0123456789ab", "the user's thesis"},
        {".release.quilmera-0123456789ab", "a download saved by hand"},
    };
    for (const auto& [name, bytes] : users) {
        MakeFile("Download/" + name, bytes);
    }
    const std::string big = Pattern(4 << 20);
    std::vector<std::string> partials;
    for (const char* name : {"first.tmp", "second.tmp"}) {
        WriteAll(Other(name), big);
        StoppedMove run;
        partials.push_back(run.Start(prefix, programPath, OtherWindows(name),
                                     "C:\\Download\\big.zip", C("Download")));
        ASSERT_EQ(partials.back().rfind(".big.zip.quilmera-", 0), 0u) << partials.back();
    }
    // The second one's name now holds a file of the user's.
    MakeFile("Download/mine.txt", "mine");
    ASSERT_EQ(rename(C("Download/mine.txt").c_str(), C("Download/" + partials[1]).c_str()), 0);
    WriteAll(Other("next.tmp"), "the next download");

    ASSERT_EQ(Move(Shell(), OtherWindows("next.tmp"), "C:\\Download\\next.zip").result, 0);
    std::vector<std::string> expected = {users[0].first, users[1].first, partials[1], "next.zip"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(C("Download")), expected);
    for (const auto& [name, bytes] : users) {
        EXPECT_EQ(ReadAll(C("Download/" + name)), bytes);
    }
    EXPECT_EQ(ReadAll(C("Download/" + partials[1])), "mine");
    EXPECT_EQ(ReadAll(C("Download/next.zip")), "the next download");
    EXPECT_EQ(Digest(ReadAll(Other("first.tmp"))), Digest(big));
    EXPECT_EQ(Digest(ReadAll(Other("second.tmp"))), Digest(big));
    EXPECT_TRUE(Entries(prefix.root + "/partial-copies").empty());
}

// A record names one file: when the entry at its path is not the file it
// noted (here: noted on another device), the entry is left, whatever its
// name and inode, and the record goes.
TEST_F(MoveTest, APartialCopyIsRemovedOnlyWhenItIsTheFileItsRecordNoted) {
    REQUIRE_OTHER_FILE_SYSTEM();
    WriteAll(Other("first.tmp"), Pattern(4 << 20));
    StoppedMove run;
    const std::string partial = run.Start(prefix, programPath, OtherWindows("first.tmp"),
                                          "C:\\Download\\big.zip", C("Download"));
    ASSERT_EQ(partial.rfind(".big.zip.quilmera-", 0), 0u) << partial;
    run.Kill();
    const std::vector<std::string> records = Entries(prefix.root + "/partial-copies");
    ASSERT_EQ(records.size(), 1u);
    // The record's second line begins with the device number.
    const std::string record = prefix.root + "/partial-copies/" + records[0];
    std::string text = ReadAll(record);
    const std::size_t line = text.find('\n') + 1;
    const std::size_t end = text.find(' ', line);
    text.replace(line, end - line, std::to_string(std::stoull(text.substr(line, end - line)) + 1));
    WriteAll(record, text);
    const std::string left = ReadAll(C("Download/" + partial));
    WriteAll(Other("next.tmp"), "the next download");

    ASSERT_EQ(Move(Shell(), OtherWindows("next.tmp"), "C:\\Download\\next.zip").result, 0);
    std::vector<std::string> expected = {partial, "next.zip"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(C("Download")), expected);
    EXPECT_EQ(Digest(ReadAll(C("Download/" + partial))), Digest(left));
    EXPECT_TRUE(Entries(prefix.root + "/partial-copies").empty());
}

// A source someone is still writing (a download under way) stays where it
// is, whole, with the file in use given as the reason, and no copy of part
// of it is left; on one file system the rename takes the file as it grows.
TEST_F(MoveTest, ASourceStillBeingWrittenIsKeptAcrossFileSystems) {
    const bool haveOther = OtherFileSystem();
    for (const bool across : {false, true}) {
        if (across && !haveOther) {
            continue;
        }
        SCOPED_TRACE(across ? "across file systems" : "one file system");
        const std::string source = across ? Other("growing.tmp") : C("Temp/growing.tmp");
        const std::string sourceWindows =
            across ? OtherWindows("growing.tmp") : "C:\\Temp\\growing.tmp";
        Writer writer(source, 256 << 10);
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(writer.Append());
        }
        MidCopyUi mid;
        mid.midCopy = [&] { EXPECT_TRUE(writer.Append()); };
        HostedShell shell(prefix, mid, CodePage(1252), programPath);
        shell.SetMoveTuning(SmallSteps());

        const MoveOutcome out = Move(shell, sourceWindows, "C:\\Download\\growing.zip");
        ASSERT_TRUE(writer.Append());  // and the download goes on
        writer.Finish();
        if (across) {
            EXPECT_EQ(out.result, ERROR_SHARING_VIOLATION);
            EXPECT_EQ(Digest(ReadAll(source)), Digest(writer.Written()));
            EXPECT_TRUE(Entries(C("Download")).empty());
            ASSERT_EQ(mid.boxes.size(), 1u);
            EXPECT_EQ(mid.boxes[0].text,
                      "Cannot move growing.tmp: The process cannot access the file because it is "
                      "being used by another process.");
        } else {
            EXPECT_EQ(out.result, 0);
            EXPECT_EQ(Digest(ReadAll(C("Download/growing.zip"))), Digest(writer.Written()));
        }
        unlink(source.c_str());
        unlink(C("Download/growing.zip").c_str());
    }
}

// A writer that opens the source while it is copied (a download tool
// resuming) breaks the lease: the copy is dropped before it is named, and
// the writer gets the file once the move has let go of it.
TEST_F(MoveTest, AWriterOpeningTheSourceDuringTheCopyKeepsItWhereItIs) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const std::string bytes = Pattern(1 << 20);
    WriteAll(Other("resumed.tmp"), bytes);
    MidCopyUi mid;
    mid.midCopy = [&] {
        // Without waiting: the open fails while the lease is held, and says
        // it wants to write.
        const int fd = open(Other("resumed.tmp").c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
        EXPECT_LT(fd, 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
    };
    RecordingOps ops;
    MoveTuning tuning = SmallSteps();
    tuning.ops = &ops;
    HostedShell shell(prefix, mid, CodePage(1252), programPath);
    shell.SetMoveTuning(tuning);

    const MoveOutcome out = Move(shell, OtherWindows("resumed.tmp"), "C:\\Download\\r.zip");
    EXPECT_FALSE(static_cast<bool>(mid.midCopy)) << "the copy was never seen under way";
    EXPECT_EQ(out.result, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ops.Index("name " + C("Download/r.zip")), -1);
    EXPECT_TRUE(Entries(C("Download")).empty());
    EXPECT_EQ(Digest(ReadAll(Other("resumed.tmp"))), Digest(bytes));
    const int fd = open(Other("resumed.tmp").c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    close(fd);
}

// Waits until the clock that stamps files has moved past when: a change
// made after it shows a change time of its own, not one within the same tick.
void PastTheTick(const timespec& when) {
    timespec now{};
    do {
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < when.tv_sec ||
             (now.tv_sec == when.tv_sec && now.tv_nsec <= when.tv_nsec));
}

// Where no lease can be had, the source's size and times are what tell: a
// source changed while it is copied is kept and its copy dropped. A rewrite
// in place that puts the size and modification time back (touch -r, a
// download tool resuming) shows only in the change time.
TEST_F(MoveTest, ASourceChangedDuringTheCopyIsKeptWhenNoLeaseCanBeHad) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const std::string folder = Other("Shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    chmod(folder.c_str(), 0777);
    const std::string source = folder + "/changed.tmp";
    const std::string bytes = Pattern(1 << 20);
    const auto rewrite = [&] {
        const int fd = open(source.c_str(), O_WRONLY);
        struct stat before {};
        fstat(fd, &before);
        PastTheTick(before.st_ctim);
        [[maybe_unused]] const ssize_t n = pwrite(fd, "XXXX", 4, 0);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        futimens(fd, times);
        close(fd);
    };
    const auto append = [&] {
        const int fd = open(source.c_str(), O_WRONLY | O_APPEND);
        [[maybe_unused]] const ssize_t n = write(fd, "more", 4);
        close(fd);
    };
    struct Case {
        const char* what;
        bool anotherUsersFile;  // really: run as another user
        int leaseRefused;       // else: the file system refuses leases so
        std::function<void()> change;
        std::string after;  // the source's bytes
    };
    const Case cases[] = {
        {"rewritten in place, its size and modification time put back", false, EINVAL, rewrite,
         "XXXX" + bytes.substr(4)},
        // Last: the other user's row gives the folders to that user.
        {"appended to, another user's file", true, 0, append, bytes + "more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUsersFile && geteuid() != 0) {
            continue;  // needs root to make the file another user's
        }
        WriteAll(source, bytes);
        chmod(source.c_str(), 0666);  // root's, written by anyone
        chmod(root_.Path().c_str(), 0755);
        chmod(prefix.root.c_str(), 0755);
        auto move = [&] {
            MidCopyUi mid;
            mid.midCopy = c.change;
            RecordingOps ops;
            ops.leaseRefused = c.leaseRefused;
            MoveTuning tuning = SmallSteps();
            tuning.ops = &ops;
            HostedShell shell(prefix, mid, CodePage(1252), programPath);
            shell.SetMoveTuning(tuning);
            const int moved =
                Move(shell, OtherWindows("Shared/changed.tmp"), "C:\\Download\\a.zip").result;
            if (mid.midCopy) {
                return 98;  // the copy was never seen under way
            }
            // The copy never had the name, not even for a moment.
            return ops.Index("name " + C("Download/a.zip")) >= 0 ? 99 : moved;
        };
        const int result =
            c.anotherUsersFile ? AsOrdinaryUser({C("Download"), other_->Path()}, move) : move();
        EXPECT_EQ(result, ERROR_SHARING_VIOLATION);
        EXPECT_EQ(Digest(ReadAll(source)), Digest(c.after));
        EXPECT_TRUE(Entries(C("Download")).empty());
        unlink(source.c_str());
    }
}

// Waits until the kernel is breaking the lease on the file at path (a
// writer has asked for it), as /proc/locks shows; false when that never
// comes within a bound meant only to end a broken test.
bool LeaseBreaking(const std::string& path) {
    const std::string inode = ":" + std::to_string(InodeOf(path)) + " ";
    for (int look = 0; look < 60000; ++look) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            if (line.find("BREAKING") != std::string::npos &&
                line.find(inode) != std::string::npos) {
                return true;
            }
        }
        usleep(500);
    }
    return false;
}

// A writer that opens the source while it is copied waits for one chunk at
// most: the copy stops at the next chunk and gives the file back, the copy
// is dropped, and the source keeps what the writer adds.
TEST_F(MoveTest, AWriterWaitsForOneChunkOfTheCopyAtMost) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const std::string bytes = Pattern(4 << 20);
    WriteAll(Other("long.tmp"), bytes);
    pid_t writer = -1;
    MidCopyUi mid;
    mid.midCopy = [&] {
        writer = fork();
        if (writer == 0) {
            const int fd = open(Other("long.tmp").c_str(), O_WRONLY | O_APPEND);
            _exit(fd >= 0 && write(fd, "tail", 4) == 4 ? 0 : 1);
        }
        ASSERT_TRUE(LeaseBreaking(Other("long.tmp")));
    };
    HostedShell shell(prefix, mid, CodePage(1252), programPath);
    shell.SetMoveTuning(SmallSteps());

    const MoveOutcome out = Move(shell, OtherWindows("long.tmp"), "C:\\Download\\long.zip");
    ASSERT_GT(writer, 0);
    int status = -1;
    waitpid(writer, &status, 0);
    EXPECT_EQ(out.result, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(mid.updatesAfter, 0) << "the copy went on after the writer came";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Digest(ReadAll(Other("long.tmp"))), Digest(bytes + "tail"));
    EXPECT_TRUE(Entries(C("Download")).empty());
}

// Where no lease can be had, nothing proves that no writer holds the file
// open between two of its writes: the copy is saved, the source kept beside
// it, and the user told why. The writer's later bytes are in the source.
TEST_F(MoveTest, WithoutALeaseTheSourceIsKeptBesideItsCopy) {
    REQUIRE_OTHER_FILE_SYSTEM();
    struct Case {
        const char* what;
        bool anotherUsersFile;  // really: run as another user
        int leaseRefused;       // else: the file system refuses leases so
        const char* why;
    };
    const Case cases[] = {
        // Last: the other user's row gives the folders to that user.
        {"a file system without leases", false, EINVAL,
         "its file system cannot tell Quilmera whether another program is still writing it"},
        {"another user's file", true, 0,
         "it belongs to another user, so Quilmera cannot make sure that no other program is "
         "still writing it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUsersFile && geteuid() != 0) {
            continue;  // needs root to make the file another user's
        }
        const std::string folder = Other("Shared");
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        chmod(folder.c_str(), 0777);
        const std::string source = folder + "/held.tmp";
        Writer writer(source, 256 << 10);
        ASSERT_TRUE(writer.Append());
        chmod(source.c_str(), 0666);
        chmod(root_.Path().c_str(), 0755);
        chmod(prefix.root.c_str(), 0755);
        const std::string expected = "held.zip was saved as " + C("Download/held.zip") +
                                     ", and the original at " + source + " was kept: " + c.why +
                                     ". Once the download is complete, delete the original "
                                     "yourself.";
        auto move = [&] {
            ScriptedUi seen;
            RecordingOps ops;
            ops.leaseRefused = c.leaseRefused;
            MoveTuning tuning;
            tuning.ops = &ops;
            HostedShell shell(prefix, seen, CodePage(1252), programPath);
            shell.SetMoveTuning(tuning);
            const int moved =
                Move(shell, OtherWindows("Shared/held.tmp"), "C:\\Download\\held.zip").result;
            const bool told = seen.boxes.size() == 1 && seen.boxes[0].text == expected;
            return moved != 0 ? moved : told ? 0 : 99;
        };
        const int result =
            c.anotherUsersFile ? AsOrdinaryUser({C("Download"), other_->Path()}, move) : move();
        EXPECT_EQ(result, 0) << "99: the message was not " << expected;
        ASSERT_TRUE(writer.Append());
        writer.Finish();
        EXPECT_EQ(Digest(ReadAll(C("Download/held.zip"))), Digest(Writer::Chunk(0, 256 << 10)));
        EXPECT_EQ(Digest(ReadAll(source)), Digest(writer.Written()));
        unlink(source.c_str());
        rmdir(folder.c_str());
        unlink(C("Download/held.zip").c_str());
    }
}

// The kernel's own files look regular but are no download, and some would
// never finish reading (/proc/kmsg waits for ever): refused, never read.
TEST_F(MoveTest, TheKernelsOwnFilesAreRefusedUnread) {
    const char* const files[] = {"/proc/self/status", "/proc/kmsg", "/sys/kernel/uevent_seqnum",
                                 "/proc/sys/kernel/hostname"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        if (access(file, R_OK) != 0) {
            std::printf("skipped: %s cannot be read here\n", file);
            continue;
        }
        ui.boxes.clear();
        alarm(30);  // the failure this guards against is a read that never ends
        const MoveResult result = MoveOneFile(Request(file, C("Download/k.zip")), ui, MoveTuning{});
        alarm(0);
        EXPECT_EQ(result.result, ERROR_ACCESS_DENIED);
        EXPECT_TRUE(Exists(file));
        EXPECT_TRUE(Entries(C("Download")).empty());
    }
}

// The user.* extended attributes (the origin URL above all) travel with the
// file across file systems, as with mv.
TEST_F(MoveTest, UserAttributesTravelWithTheFile) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const std::string source = Other("attributes.tmp");
    WriteAll(source, "with attributes");
    const std::string url = "http://example.com/pub/tools.zip";
    const std::string big(3000, 'v');
    if (setxattr(source.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0) {
        GTEST_SKIP() << "no user attributes on " << other_->Path() << ": " << std::strerror(errno);
    }
    ASSERT_EQ(setxattr(source.c_str(), "user.big", big.data(), big.size(), 0), 0);

    ASSERT_EQ(Move(Shell(), OtherWindows("attributes.tmp"), "C:\\Download\\a.zip").result, 0);
    const auto attribute = [&](const char* name) {
        std::string value(8192, '\0');
        const ssize_t n = getxattr(C("Download/a.zip").c_str(), name, value.data(), value.size());
        return n < 0 ? std::string("(none)") : value.substr(0, static_cast<std::size_t>(n));
    };
    EXPECT_EQ(attribute("user.xdg.origin.url"), url);
    EXPECT_EQ(attribute("user.big"), big);
}

}  // namespace

namespace {

// Runs a program to its end; its exit status, or -1.
int RunProgram(const std::vector<std::string>& argv) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : -1;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// A folder on a file system in user space, as the target of a move across
// file systems: bindfs (no unnamed files, no no-replace rename) or FAT
// through fusefat (neither of those, nor hard links). Skipped, with the
// reason, where FUSE or the tool is missing.
class FuseMoveTest : public MoveTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        MoveTest::SetUp();
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            GTEST_SKIP() << "no usable /dev/fuse here (" << std::strerror(errno) << ")";
        }
        const bool fat = GetParam() == "fusefat";
        for (const char* tool : {fat ? "fusefat" : "bindfs", fat ? "mkfs.fat" : "fusermount3"}) {
            if (!OnPath(tool)) {
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
            }
        }
        below_ = root_ / "below";
        mounted_ = root_ / "fuse";
        ASSERT_EQ(mkdir(mounted_.c_str(), 0755), 0);
        if (fat) {
            const std::string image = root_ / "fat.img";
            const int fd = open(image.c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
            close(fd);
            ASSERT_EQ(RunProgram({"mkfs.fat", "-n", "QUILMERA", image}), 0);
            if (RunProgram({"fusefat", "-o", "rw+", image, mounted_}) != 0) {
                GTEST_SKIP() << "fusefat cannot mount here";
            }
        } else {
            ASSERT_EQ(mkdir(below_.c_str(), 0755), 0);
            if (RunProgram({"bindfs", below_, mounted_}) != 0) {
                GTEST_SKIP() << "bindfs cannot mount here";
            }
        }
        mountedOk_ = true;
        ASSERT_EQ(mkdir((mounted_ + "/Saved").c_str(), 0755), 0);
    }
    void TearDown() override {
        if (mountedOk_) {
            RunProgram({"fusermount3", "-u", "-z", mounted_});
        }
        MoveTest::TearDown();
    }
    std::string Saved(const std::string& name) const { return mounted_ + "/Saved/" + name; }
    std::string SavedWindows(const std::string& name) {
        return Shell().HostToWindowsPath(Saved(name));
    }

    std::string below_;
    std::string mounted_;
    bool mountedOk_ = false;
};

INSTANTIATE_TEST_SUITE_P(Tools, FuseMoveTest, ::testing::Values("bindfs", "fusefat"));

TEST_P(FuseMoveTest, TheMoveReplacesNothingAndAKilledRunsPartialCopyIsRemovedLater) {
    // A free name: moved whole, nothing else left.
    const std::string bytes = Pattern(3 << 20);
    MakeFile("Temp/a.tmp", bytes);
    ASSERT_EQ(Move(Shell(), "C:\\Temp\\a.tmp", SavedWindows("a.zip")).result, 0);
    EXPECT_EQ(Digest(ReadAll(Saved("a.zip"))), Digest(bytes));
    EXPECT_FALSE(Exists(C("Temp/a.tmp")));
    EXPECT_EQ(Entries(mounted_ + "/Saved"), std::vector<std::string>{"a.zip"});

    // A taken name, the replacement declined: both kept.
    MakeFile("Temp/b.tmp", "another");
    ui.AnswerBoxes({IDNO});
    EXPECT_TRUE(Move(Shell(), "C:\\Temp\\b.tmp", SavedWindows("a.zip")).aborted);
    EXPECT_EQ(Digest(ReadAll(Saved("a.zip"))), Digest(bytes));
    EXPECT_EQ(ReadAll(C("Temp/b.tmp")), "another");
    EXPECT_EQ(Entries(mounted_ + "/Saved"), std::vector<std::string>{"a.zip"});

    // A run stopped midway (it tells when its copy is under way, then waits)
    // has a partial copy in the folder: kept while that run lives, removed by
    // the next move after it was killed.
    MakeFile("Temp/big.tmp", Pattern(8 << 20));
    StoppedMove run;
    const std::string partial = run.Start(prefix, programPath, "C:\\Temp\\big.tmp",
                                          SavedWindows("big.zip"), mounted_ + "/Saved");
    EXPECT_EQ(partial.rfind(".big.zip.quilmera-", 0), 0u) << partial;

    MakeFile("Temp/c.tmp", "while the other run lives");
    ASSERT_EQ(Move(Shell(), "C:\\Temp\\c.tmp", SavedWindows("c.zip")).result, 0);
    EXPECT_EQ(Entries(mounted_ + "/Saved"), (std::vector<std::string>{partial, "a.zip", "c.zip"}));

    run.Kill();
    MakeFile("Temp/d.tmp", "after it was killed");
    ASSERT_EQ(Move(Shell(), "C:\\Temp\\d.tmp", SavedWindows("d.zip")).result, 0);
    EXPECT_EQ(Entries(mounted_ + "/Saved"), (std::vector<std::string>{"a.zip", "c.zip", "d.zip"}));
    EXPECT_EQ(Digest(ReadAll(C("Temp/big.tmp"))), Digest(Pattern(8 << 20)));
}

}  // namespace
