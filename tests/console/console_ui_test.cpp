// The text front ends on their own: the console's questions, folder prompt
// and progress line, read from and written to memory; and the answers given
// when there is nobody to ask.
#include "platform/console/console_ui.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/console/fallback_ui.h"
#include "tests/registry/temp_folder.h"

namespace {

// A console whose keyboard is the given text and whose screen is a string.
class Console {
public:
    // The text is copied into typed_ because fmemopen reads from that buffer for the whole life of
    // the stream; empty text reads /dev/null, which reaches end of input at once, since fmemopen
    // may refuse a zero-size buffer.
    explicit Console(const std::string& typed, PathConverters converters = {}) : typed_(typed) {
        in_ = typed_.empty() ? std::fopen("/dev/null", "r")
                             : fmemopen(typed_.data(), typed_.size(), "r");
        out_ = open_memstream(&buffer_, &size_);
        ui_ = std::make_unique<ConsoleUi>(in_, out_, std::move(converters), 78);
    }
    // The UI holds the two streams, so it goes first; the streams are closed next, and only then
    // is the memstream buffer freed.
    ~Console() {
        ui_.reset();
        std::fclose(in_);
        std::fclose(out_);
        std::free(buffer_);
    }
    // A copy would close both streams and free the buffer a second time.
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    ConsoleUi& Ui() { return *ui_; }
    // The flush updates buffer_ and size_, which open_memstream only brings up to date on a flush
    // or close.
    std::string Screen() {
        std::fflush(out_);
        return std::string(buffer_, size_);
    }

private:
    std::string typed_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<ConsoleUi> ui_;
};

// Each case gives a button set, the typed lines and the expected answer. End of input takes the
// question's safe answer: No for Yes/No, Cancel once Cancel is offered, as the "z\n" case shows
// after its wrong letter is asked again.
TEST(ConsoleMessageBox, AnswersByAccessKeyEnterOrEndOfInput) {
    struct Case {
        const char* what;
        UINT type;
        std::string typed;
        int answer;
    };
    const Case cases[] = {
        {"yes by its key", MB_YESNO, "y\n", IDYES},
        {"no by its key, upper case", MB_YESNO, "N\n", IDNO},
        {"Enter takes the first button", MB_YESNO, "\n", IDYES},
        {"Enter takes the second when it is the default", MB_YESNO | MB_DEFBUTTON2, "\n", IDNO},
        {"a wrong letter asks again", MB_YESNO, "q\ny\n", IDYES},
        {"blanks around the answer", MB_YESNO, "  n  \n", IDNO},
        {"end of input is the safe answer", MB_YESNO, "", IDNO},
        {"end of input after a wrong letter", MB_YESNOCANCEL, "z\n", IDCANCEL},
        {"cancel in a three-way question", MB_YESNOCANCEL, "c\n", IDCANCEL},
        {"OK or Cancel", MB_OKCANCEL, "o\n", IDOK},
        {"retry", MB_RETRYCANCEL, "r\n", IDRETRY},
        {"ignore", MB_ABORTRETRYIGNORE, "i\n", IDIGNORE},
        {"a lone OK needs no answer", MB_OK, "", IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Console console(c.typed);
        EXPECT_EQ(console.Ui().MessageBoxA(nullptr, "Move it?", "Quilmera", c.type), c.answer);
    }
}

// With MB_DEFBUTTON2 the "(Enter)" mark sits on the second button, so Enter would answer No here.
TEST(ConsoleMessageBox, ShowsCaptionIconTextAndTheButtonsKeys) {
    Console console("n\n");
    console.Ui().MessageBoxA(nullptr, "The file already exists. Replace it?", "Quilmera",
                             MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
    const std::string screen = console.Screen();
    EXPECT_NE(screen.find("Quilmera (Warning):"), std::string::npos) << screen;
    EXPECT_NE(screen.find("The file already exists. Replace it?"), std::string::npos);
    EXPECT_NE(screen.find("[Y]es"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[N]o (Enter)"), std::string::npos) << screen;
}

// The drive namespace as the program sees it: D: is the given folder.
PathConverters DriveD(const std::string& root) {
    // Host to Windows drops the first root.size() characters and adds D:, so with root "/tmp/r"
    // the path "/tmp/r/saved" becomes "D:\saved".
    return PathConverters{[root](const std::string& host) {
                              std::string windows = "D:" + host.substr(root.size());
                              for (char& c : windows) {
                                  c = c == '/' ? '\\' : c;
                              }
                              return windows;
                          },
                          [root](const std::string& windows, std::string* host) {
                              // Only paths starting with "D:\" convert; anything else, such as
                              // "Q:\saved", is refused and the prompt reports it as not a folder
                              // on this computer.
                              if (windows.rfind("D:\\", 0) != 0) {
                                  return false;
                              }
                              *host = root + "/" + windows.substr(3);
                              for (char& c : *host) {
                                  c = c == '\\' ? '/' : c;
                              }
                              return true;
                          }};
}

// HOME for the length of a scope.
class HomeGuard {
public:
    // Remembers whether HOME was set at all, so the destructor can unset it instead of leaving it
    // empty.
    explicit HomeGuard(const std::string& home) {
        const char* old = std::getenv("HOME");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        setenv("HOME", home.c_str(), 1);
    }
    ~HomeGuard() {
        if (hadOld_) {
            setenv("HOME", old_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    bool hadOld_;
    std::string old_;
};

// "~" is read from HOME, which the guard points at root/home, so "~" gives D:\home through DriveD.
TEST(ConsoleFolderPrompt, TakesAFolderAsTheUserKnowsItAndGivesItsWindowsPath) {
    TempFolder temp;
    std::filesystem::create_directories(temp / "saved");
    std::filesystem::create_directories(temp / "home");
    WriteWholeFile(temp / "file.zip", "PK");
    std::filesystem::create_symlink("gone/deeper", temp / "dangling");
    const std::string root = temp.Path();
    HomeGuard home(root + "/home");

    struct Case {
        const char* what;
        std::string typed;
        bool chosen;
        // Every refused case ends with an extra empty line: the prompt asks again after the
        // refusal, and that line cancels, leaving folder as "unchanged".
        std::string folder;   // the answer, or what stays when nothing is chosen
        std::string said;     // shown before the answer; empty: nothing but the prompts
        std::string made;     // a folder that must be there afterwards, relative to root
        std::string notMade;  // one that must not
    };
    const Case cases[] = {
        {"a host folder", root + "/saved\n", true, "D:\\saved", "", "", ""},
        {"a Windows folder", "D:\\saved\n", true, "D:\\saved", "", "", ""},
        {"the home folder", "~\n", true, "D:\\home", "", "", ""},
        {"a missing folder under the home folder, made", "~/My Archives\ny\n", true,
         "D:\\home\\My Archives",
         "The folder " + root +
             "/home/My Archives does not exist.\nMake it (and any missing folder above it)?",
         "home/My Archives", ""},
        {"a missing folder, not made, then one that is there",
         "~/My Archives\nn\n" + root + "/saved\n", true, "D:\\saved",
         "The folder " + root +
             "/home/My Archives does not exist.\nMake it (and any missing folder above it)?",
         "", "home/My Archives"},
        {"a missing folder and the ones above it, made", root + "/new/deeper/Archives\ny\n", true,
         "D:\\new\\deeper\\Archives", "does not exist.\nMake it (and any missing folder above it)?",
         "new/deeper/Archives", ""},
        {"a folder under a file", root + "/file.zip/Archives\n\n", false, "unchanged",
         "Not an existing folder: " + root + "/file.zip/Archives: Not a directory", "", ""},
        {"a folder that cannot be made under a link to nowhere", root + "/dangling/Archives\ny\n\n",
         false, "unchanged",
         "The folder " + root + "/dangling/Archives could not be made: " + root +
             "/dangling: File exists.",
         "", "gone"},
        {"a file is no folder", root + "/file.zip\n\n", false, "unchanged",
         "Not an existing folder: " + root + "/file.zip", "", ""},
        {"a relative path is no place", "saved\n\n", false, "unchanged",
         "Not a folder on this computer: saved", "", ""},
        {"a drive that is not there", "Q:\\saved\n\n", false, "unchanged",
         "Not a folder on this computer: Q:\\saved", "", ""},
        {"an empty line cancels", "\n", false, "unchanged", "", "", ""},
        {"the end of input cancels", "", false, "unchanged", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Folders made by earlier cases are removed, so every case finds them missing.
        std::filesystem::remove_all(root + "/home/My Archives");
        std::filesystem::remove_all(root + "/new");
        Console console(c.typed, DriveD(root));
        std::string folder = "unchanged";
        EXPECT_EQ(console.Ui().BrowseForFolder(nullptr, "Folder for saved archives:", "D:\\saved",
                                               folder),
                  c.chosen);
        EXPECT_EQ(folder, c.folder);
        const std::string screen = console.Screen();
        // The folder it starts from, as the user knows it.
        EXPECT_NE(screen.find("Now: " + root + "/saved\n"), std::string::npos) << screen;
        if (!c.said.empty()) {
            EXPECT_NE(screen.find(c.said), std::string::npos) << screen;
        }
        if (!c.made.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(root + "/" + c.made));
        }
        if (!c.notMade.empty()) {
            EXPECT_FALSE(std::filesystem::exists(root + "/" + c.notMade));
        }
    }
}

// A folder that cannot be made for want of permission: refused, naming the
// folder and the cause. Root may write anywhere, so the chooser then runs in
// a child that has given up root.
TEST(ConsoleFolderPrompt, RefusesAFolderUnderAReadOnlyOneWithTheCause) {
    TempFolder temp;
    const std::string root = temp.Path();
    std::filesystem::create_directories(temp / "locked");
    // The temporary root is opened to others so the child, after giving up root, can still reach
    // locked; 0555 lets it enter locked but not write in it.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod((root + "/locked").c_str(), 0555), 0);
    const std::string wanted = root + "/locked/Archives";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child's expectations would not reach the parent's test results, so it sends its outcome
    // through the pipe and reports setup trouble by exit status: 3 if it cannot give up root, 4 if
    // the report was not written in full.
    if (child == 0) {
        close(pipeEnds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        Console console(wanted + "\ny\n\n", DriveD(root));
        std::string folder = "unchanged";
        const bool chosen =
            console.Ui().BrowseForFolder(nullptr, "Folder for saved archives:", "", folder);
        const std::string report =
            std::string(chosen ? "chosen " : "refused ") + folder + "\n" + console.Screen();
        const bool written =
            write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        // _exit leaves the exit handlers inherited from the parent process unrun in the child.
        _exit(written ? 0 : 4);
    }
    // The parent closes its write end so read sees end of file once the child has exited.
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The report starts with the outcome line, so "refused unchanged" at position 0 means nothing
    // was chosen and folder was left alone.
    EXPECT_EQ(report.rfind("refused unchanged\n", 0), 0u) << report;
    EXPECT_NE(report.find("The folder " + wanted + " could not be made: Permission denied."),
              std::string::npos)
        << report;
    EXPECT_FALSE(std::filesystem::exists(wanted));
}

TEST(ConsoleProgress, OneLineThatUpdatesInPlaceAndEndsWithTheCopy) {
    Console console("");
    {
        std::unique_ptr<ProgressDisplay> progress =
            console.Ui().BeginProgress("Moving", "Z:\\tmp\\a.zip", "C:\\Download\\a.zip");
        // Updates run from 0 to 4 MiB in 1 MiB steps; the 2 MiB step shows 50% as "2.0 MB of 4.0
        // MB".
        for (std::uint64_t done = 0; done <= 4; ++done) {
            EXPECT_TRUE(progress->Update(done * 1024 * 1024, 4 * 1024 * 1024));
        }
        EXPECT_TRUE(progress->Update(4 * 1024 * 1024, 4 * 1024 * 1024));  // no change, no line
    }
    const std::string screen = console.Screen();
    EXPECT_NE(screen.find("from Z:\\tmp\\a.zip"), std::string::npos) << screen;
    EXPECT_NE(screen.find("to   C:\\Download\\a.zip"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\rMoving:  50% (2.0 MB of 4.0 MB)"), std::string::npos) << screen;
    // After the 100% line the first newline is the screen's last character, so the line was
    // rewritten in place with carriage returns and ended only once.
    EXPECT_EQ(screen.find("\n", screen.find("\rMoving: 100%")), screen.size() - 1) << screen;
    std::size_t lines = 0;
    for (std::size_t at = screen.find("\rMoving: 100%"); at != std::string::npos;
         at = screen.find("\rMoving: 100%", at + 1)) {
        ++lines;
    }
    // The repeated 4 MiB update printed nothing, so exactly one 100% line is on screen.
    EXPECT_EQ(lines, 1u);
}

// With nobody to ask, every question takes the answer that changes nothing,
// and its text still reaches the user's log.
TEST(NobodyToAsk, EachQuestionTakesItsSafeAnswerAndItsTextIsKept) {
    const std::pair<UINT, int> answers[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
    };
    char* buffer = nullptr;
    std::size_t size = 0;
    // The log's memstream buffer is read only after fclose at the end, once it holds everything
    // written.
    std::FILE* log = open_memstream(&buffer, &size);
    {
        FallbackUi ui(log);
        for (const auto& [type, answer] : answers) {
            // The question icon is added to every type to show the answer depends on the buttons
            // alone.
            EXPECT_EQ(ui.MessageBoxA(nullptr, "Replace it?", "Quilmera", type | MB_ICONQUESTION),
                      answer)
                << "type " << type;
        }
        std::string folder = "unchanged";
        EXPECT_FALSE(ui.BrowseForFolder(nullptr, "Move file to folder:", "C:\\", folder));
        EXPECT_EQ(folder, "unchanged");
    }
    std::fclose(log);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("Quilmera: Replace it?"), std::string::npos) << text;
    EXPECT_NE(text.find("Move file to folder:"), std::string::npos) << text;
}

}  // namespace
