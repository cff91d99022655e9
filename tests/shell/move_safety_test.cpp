// The move across file systems where a byte could be lost: the order of
// flush, name and removal; a copy taken back; a source still being written;
// a target file system without no-replace renames or hard links; partial
// copies left by a killed run; files the kernel serves; extended
// attributes; the replace question's text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
        const int error = MoveFileOps::Link(from, to);
        if (error == 0) {
            calls.push_back("name " + to);
        }
        return error;
    }
    int Unlink(const std::string& path) override {
        if (path == unlinkRefused) {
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
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a file the user agreed to replace" : "a free name");
        const std::string bytes = Pattern(1 << 20);
        WriteAll(Other("order.tmp"), bytes);
        if (replacing) {
            MakeFile("Download/order.zip", "the old one");
            ui.AnswerBoxes({IDYES});
        }
        RecordingOps ops;
        MoveTuning tuning;
        tuning.ops = &ops;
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
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "it replaced the user's file" : "it took a free name");
        const std::string bytes = Pattern(300 << 10);
        WriteAll(Other("stuck.tmp"), bytes);
        if (replacing) {
            MakeFile("Download/stuck.zip", "the user's own file");
            ui.AnswerBoxes({IDYES});
        }
        RecordingOps ops;
        ops.unlinkRefused = Other("stuck.tmp");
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

// Partial copies a killed run left in the target folder are removed by the
// next move into it; one that a live run holds (locked), and entries that are
// not such copies, stay.
TEST_F(MoveTest, APartialCopyNoRunOwnsIsRemovedByTheNextMove) {
    REQUIRE_OTHER_FILE_SYSTEM();
    MakeFile("Download/.tools.zip.quilmera-0123456789ab", "abandoned");
    MakeFile("Download/.kit.tar.gz.quilmera-fedcba987654", "abandoned too");
    MakeFile("Download/.tools.zip.quilmera-aaaaaaaaaaaa", "still being written");
    MakeFile("Download/.notes.quilmera-1", "the user's");
    MakeFile("Download/.tools.zip.quilmera-0123456789AB", "the user's too");
    MakeFolder("Download/.dir.quilmera-bbbbbbbbbbbb");
    const int live = open(C("Download/.tools.zip.quilmera-aaaaaaaaaaaa").c_str(), O_RDONLY);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    WriteAll(Other("next.tmp"), "the next download");

    ASSERT_EQ(Move(Shell(), OtherWindows("next.tmp"), "C:\\Download\\next.zip").result, 0);
    close(live);
    EXPECT_EQ(Entries(C("Download")),
              (std::vector<std::string>{".dir.quilmera-bbbbbbbbbbbb", ".notes.quilmera-1",
                                        ".tools.zip.quilmera-0123456789AB",
                                        ".tools.zip.quilmera-aaaaaaaaaaaa", "next.zip"}));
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

// Where no lease can be had (the file is another user's), the source's size
// and times are what tell: a source appended to while it is copied is kept.
TEST_F(MoveTest, ASourceChangedDuringTheCopyIsKeptWhenNoLeaseCanBeHad) {
    REQUIRE_OTHER_FILE_SYSTEM();
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make the file another user's";
    }
    const std::string folder = Other("Shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    chmod(folder.c_str(), 0777);
    const std::string source = folder + "/appended.tmp";
    const std::string bytes = Pattern(1 << 20);
    WriteAll(source, bytes);
    chmod(source.c_str(), 0666);  // root's, written by anyone
    chmod(root_.Path().c_str(), 0755);
    chmod(prefix.root.c_str(), 0755);
    const int result = AsOrdinaryUser({C("Download"), other_->Path()}, [&] {
        MidCopyUi mid;
        mid.midCopy = [&] {
            const int fd = open(source.c_str(), O_WRONLY | O_APPEND);
            [[maybe_unused]] const ssize_t n = write(fd, "more", 4);
            close(fd);
        };
        RecordingOps ops;
        MoveTuning tuning = SmallSteps();
        tuning.ops = &ops;
        HostedShell shell(prefix, mid, CodePage(1252), programPath);
        shell.SetMoveTuning(tuning);
        const int moved =
            Move(shell, OtherWindows("Shared/appended.tmp"), "C:\\Download\\a.zip").result;
        // The copy never had the name, not even for a moment.
        return ops.Index("name " + C("Download/a.zip")) >= 0 ? 99 : moved;
    });
    EXPECT_EQ(result, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Digest(ReadAll(source)), Digest(bytes + "more"));
    EXPECT_TRUE(Entries(C("Download")).empty());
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
    int underWay[2];
    int never[2];
    ASSERT_EQ(pipe(underWay), 0);
    ASSERT_EQ(pipe(never), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MidCopyUi mid;
        mid.midCopy = [&] {
            char c = 0;
            if (write(underWay[1], "!", 1) == 1) {
                [[maybe_unused]] const ssize_t n = read(never[0], &c, 1);
            }
        };
        HostedShell shell(prefix, mid, CodePage(1252), programPath);
        shell.SetMoveTuning(SmallSteps());
        _exit(Move(shell, "C:\\Temp\\big.tmp", SavedWindows("big.zip")).result);
    }
    char c = 0;
    ASSERT_EQ(read(underWay[0], &c, 1), 1);
    std::vector<std::string> left = Entries(mounted_ + "/Saved");
    ASSERT_EQ(left.size(), 2u);
    const std::string partial = left[0];
    EXPECT_EQ(partial.rfind(".big.zip.quilmera-", 0), 0u) << partial;

    MakeFile("Temp/c.tmp", "while the other run lives");
    ASSERT_EQ(Move(Shell(), "C:\\Temp\\c.tmp", SavedWindows("c.zip")).result, 0);
    EXPECT_EQ(Entries(mounted_ + "/Saved"), (std::vector<std::string>{partial, "a.zip", "c.zip"}));

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    MakeFile("Temp/d.tmp", "after it was killed");
    ASSERT_EQ(Move(Shell(), "C:\\Temp\\d.tmp", SavedWindows("d.zip")).result, 0);
    EXPECT_EQ(Entries(mounted_ + "/Saved"), (std::vector<std::string>{"a.zip", "c.zip", "d.zip"}));
    EXPECT_EQ(Digest(ReadAll(C("Temp/big.tmp"))), Digest(Pattern(8 << 20)));
}

}  // namespace
