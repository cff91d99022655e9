// The text front ends on their own: the console's questions, folder prompt
// and progress line, read from and written to memory; and the answers given
// when there is nobody to ask.
#include "platform/console/console_ui.h"

#include <gtest/gtest.h>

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
    explicit Console(const std::string& typed, PathConverters converters = {}) : typed_(typed) {
        in_ = typed_.empty() ? std::fopen("/dev/null", "r")
                             : fmemopen(typed_.data(), typed_.size(), "r");
        out_ = open_memstream(&buffer_, &size_);
        ui_ = std::make_unique<ConsoleUi>(in_, out_, std::move(converters), 78);
    }
    ~Console() {
        ui_.reset();
        std::fclose(in_);
        std::fclose(out_);
        std::free(buffer_);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    ConsoleUi& Ui() { return *ui_; }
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

TEST(ConsoleFolderPrompt, TakesOnlyAnExistingFolderAndGivesItsWindowsPath) {
    TempFolder temp;
    std::filesystem::create_directories(temp / "saved");
    WriteWholeFile(temp / "file.zip", "PK");
    // The drive namespace as the program sees it: D: is the temporary folder.
    const std::string root = temp.Path();
    PathConverters converters{[root](const std::string& host) {
                                  std::string windows = "D:" + host.substr(root.size());
                                  for (char& c : windows) {
                                      c = c == '/' ? '\\' : c;
                                  }
                                  return windows;
                              },
                              [root](const std::string& windows, std::string* host) {
                                  if (windows.rfind("D:\\", 0) != 0) {
                                      return false;
                                  }
                                  *host = root + "/" + windows.substr(3);
                                  for (char& c : *host) {
                                      c = c == '\\' ? '/' : c;
                                  }
                                  return true;
                              }};

    struct Case {
        const char* what;
        std::string typed;
        bool chosen;
        std::string folder;   // the answer, or what stays when nothing is chosen
        const char* refusal;  // shown once before the answer, if given
    };
    const Case cases[] = {
        {"a host folder", root + "/saved\n", true, "D:\\saved", nullptr},
        {"a Windows folder", "D:\\saved\n", true, "D:\\saved", nullptr},
        {"a missing folder, then one that is there", root + "/missing\n" + root + "/saved\n", true,
         "D:\\saved", "Not an existing folder"},
        {"a file is no folder", root + "/file.zip\n\n", false, "unchanged",
         "Not an existing folder"},
        {"a drive that is not there", "Q:\\saved\n\n", false, "unchanged",
         "Not an existing folder"},
        {"an empty line cancels", "\n", false, "unchanged", nullptr},
        {"the end of input cancels", "", false, "unchanged", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Console console(c.typed, converters);
        std::string folder = "unchanged";
        EXPECT_EQ(
            console.Ui().BrowseForFolder(nullptr, "Move file to folder:", "C:\\Download", folder),
            c.chosen);
        EXPECT_EQ(folder, c.folder);
        const std::string screen = console.Screen();
        EXPECT_NE(screen.find("Now: C:\\Download"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Not an existing folder") != std::string::npos, c.refusal != nullptr)
            << screen;
    }
}

TEST(ConsoleProgress, OneLineThatUpdatesInPlaceAndEndsWithTheCopy) {
    Console console("");
    {
        std::unique_ptr<ProgressDisplay> progress =
            console.Ui().BeginProgress("Moving", "Z:\\tmp\\a.zip", "C:\\Download\\a.zip");
        for (std::uint64_t done = 0; done <= 4; ++done) {
            EXPECT_TRUE(progress->Update(done * 1024 * 1024, 4 * 1024 * 1024));
        }
        EXPECT_TRUE(progress->Update(4 * 1024 * 1024, 4 * 1024 * 1024));  // no change, no line
    }
    const std::string screen = console.Screen();
    EXPECT_NE(screen.find("from Z:\\tmp\\a.zip"), std::string::npos) << screen;
    EXPECT_NE(screen.find("to   C:\\Download\\a.zip"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\rMoving:  50% (2.0 MB of 4.0 MB)"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\n", screen.find("\rMoving: 100%")), screen.size() - 1) << screen;
    std::size_t lines = 0;
    for (std::size_t at = screen.find("\rMoving: 100%"); at != std::string::npos;
         at = screen.find("\rMoving: 100%", at + 1)) {
        ++lines;
    }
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
    std::FILE* log = open_memstream(&buffer, &size);
    {
        FallbackUi ui(log);
        for (const auto& [type, answer] : answers) {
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
