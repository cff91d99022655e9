// The window module's message boxes, folder chooser and progress window, each
// shown on its own by gui_driver on a private X server and answered from the
// keyboard and the mouse as a user would. The driver writes what each window
// held and what the call returned.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/win32_types.h"
#include "tests/gui/x_session.h"
#include "tests/registry/temp_folder.h"

namespace {

using namespace std::chrono_literals;

struct Widget {
    std::string kind;  // button or text
    int x = 0, y = 0, w = 0, h = 0;
    std::string label;
};

class ModuleWindowTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::filesystem::create_directories(temp_ / "home");
    }

    // Starts the driver with these arguments and waits for a window named
    // caption; its id, or empty.
    std::string Start(const std::vector<std::string>& args, const std::string& caption,
                      std::map<std::string, std::string> env = {}) {
        out_ = temp_ / ("driver" + std::to_string(++runs_) + ".out");
        std::vector<std::string> argv = {std::string(QUILMERA_BIN_DIR) + "/gui_driver", out_};
        argv.insert(argv.end(), args.begin(), args.end());
        env["DISPLAY"] = session_->Display();
        env["HOME"] = temp_ / "home";
        env["NO_AT_BRIDGE"] = "1";
        env["LSAN_OPTIONS"] = "suppressions=" + std::string(QUILMERA_SOURCE_DIR) +
                              "/tests/gui/lsan.supp:print_suppressions=0";
        driver_ = std::make_unique<ChildProcess>(argv, env, temp_.Path());
        EXPECT_TRUE(driver_->Started());
        return session_->WaitForWindow(caption, driver_.get());
    }

    std::string Output() const {
        std::ifstream in(out_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The widgets the driver wrote out for the count-th showing (from 1) of
    // a window labelled caption, waiting for it; empty when the driver ended
    // without showing it.
    std::vector<Widget> WidgetsOf(const std::string& caption, int count = 1) const {
        for (;;) {
            const bool ended = driver_->Ended();
            std::istringstream lines(Output());
            std::string line;
            int seen = 0;
            std::vector<Widget> widgets;
            bool inside = false;
            while (std::getline(lines, line)) {
                if (line.rfind("window ", 0) == 0) {
                    inside = line == "window " + caption && ++seen == count;
                } else if (inside && line == "end") {
                    return widgets;
                } else if (inside) {
                    Widget widget;
                    std::istringstream fields(line);
                    fields >> widget.kind >> widget.x >> widget.y >> widget.w >> widget.h;
                    fields.get();
                    std::getline(fields, widget.label);
                    widgets.push_back(widget);
                }
            }
            if (ended) {
                return {};
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    static std::vector<std::string> Buttons(const std::vector<Widget>& widgets) {
        std::vector<std::string> labels;
        for (const Widget& widget : widgets) {
            if (widget.kind == "button") {
                labels.push_back(widget.label);
            }
        }
        return labels;
    }

    bool Click(const std::string& window, const std::vector<Widget>& widgets,
               const std::string& label) const {
        for (const Widget& widget : widgets) {
            if (widget.kind == "button" && widget.label == label) {
                return session_->Tool({"xdotool", "mousemove", "--window", window,
                                       std::to_string(widget.x + widget.w / 2),
                                       std::to_string(widget.y + widget.h / 2), "click", "1"});
            }
        }
        ADD_FAILURE() << "no button " << label;
        return false;
    }

    // The driver's "result ..." line once it has ended by itself, or empty.
    std::string Result() {
        int status = 0;
        if (!driver_->Wait(&status)) {
            ADD_FAILURE() << "the driver was not started";
            return std::string();
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        const std::string text = Output();
        const std::size_t at = text.rfind("result ");
        return at == std::string::npos ? std::string()
                                       : text.substr(at + 7, text.find('\n', at) - at - 7);
    }

    TempFolder temp_;
    std::string out_;
    int runs_ = 0;
    std::unique_ptr<ChildProcess> driver_;
};

struct BoxCase {
    UINT type;
    std::vector<std::string> buttons;
    bool closeBox;                  // ask the window to close first
    std::vector<std::string> keys;  // then press these
    const char* click;              // then click this button, if any
    int expected;
};

// Escape and the close box answer Cancel, or OK in an OK-only box; in Yes/No
// and Abort/Retry/Ignore boxes they do nothing, which the key pressed after
// them shows: the box is still there to take it.
TEST_F(ModuleWindowTest, MessageBoxButtonsAndAnswers) {
    const std::vector<std::string> ok = {"OK"};
    const std::vector<std::string> okCancel = {"OK", "Cancel"};
    const std::vector<std::string> yesNo = {"&Yes", "&No"};
    const std::vector<std::string> yesNoCancel = {"&Yes", "&No", "Cancel"};
    const std::vector<std::string> retryCancel = {"&Retry", "Cancel"};
    const std::vector<std::string> abortRetryIgnore = {"&Abort", "&Retry", "&Ignore"};
    const BoxCase cases[] = {
        {MB_OK | MB_ICONINFORMATION, ok, false, {"Return"}, nullptr, IDOK},
        {MB_OK, ok, false, {"Escape"}, nullptr, IDOK},
        {MB_OK | MB_ICONSTOP, ok, true, {}, nullptr, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, okCancel, false, {"Return"}, nullptr, IDOK},
        {MB_OKCANCEL, okCancel, false, {"Escape"}, nullptr, IDCANCEL},
        {MB_OKCANCEL, okCancel, true, {}, nullptr, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, okCancel, false, {"Return"}, nullptr, IDCANCEL},
        {MB_OKCANCEL, okCancel, false, {}, "Cancel", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, yesNo, false, {"Return"}, nullptr, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, yesNo, false, {"Return"}, nullptr, IDNO},
        {MB_YESNO, yesNo, false, {"Escape", "n"}, nullptr, IDNO},
        {MB_YESNO, yesNo, true, {"y"}, nullptr, IDYES},
        {MB_YESNO, yesNo, false, {"alt+n"}, nullptr, IDNO},
        {MB_YESNO, yesNo, false, {"Tab", "Return"}, nullptr, IDNO},
        {MB_YESNO, yesNo, false, {}, "&No", IDNO},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, yesNoCancel, false, {"Return"}, nullptr, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, yesNoCancel, false, {"Return"}, nullptr, IDNO},
        {MB_YESNOCANCEL, yesNoCancel, false, {"Escape"}, nullptr, IDCANCEL},
        {MB_YESNOCANCEL, yesNoCancel, true, {}, nullptr, IDCANCEL},
        {MB_YESNOCANCEL, yesNoCancel, false, {"n"}, nullptr, IDNO},
        {MB_RETRYCANCEL | MB_ICONSTOP, retryCancel, false, {"Return"}, nullptr, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, retryCancel, false, {"Return"}, nullptr, IDCANCEL},
        {MB_RETRYCANCEL, retryCancel, false, {"Escape"}, nullptr, IDCANCEL},
        {MB_RETRYCANCEL, retryCancel, false, {"r"}, nullptr, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP, abortRetryIgnore, false, {"Return"}, nullptr, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2,
         abortRetryIgnore,
         false,
         {"Return"},
         nullptr,
         IDRETRY},
        {MB_ABORTRETRYIGNORE, abortRetryIgnore, false, {"Escape", "i"}, nullptr, IDIGNORE},
        {MB_ABORTRETRYIGNORE, abortRetryIgnore, true, {"a"}, nullptr, IDABORT},
        {MB_ABORTRETRYIGNORE, abortRetryIgnore, false, {"alt+r"}, nullptr, IDRETRY},
        {MB_ABORTRETRYIGNORE, abortRetryIgnore, false, {}, "&Ignore", IDIGNORE},
    };
    int number = 0;
    for (const BoxCase& c : cases) {
        const std::string caption = "Box " + std::to_string(++number);
        SCOPED_TRACE(caption);
        std::ostringstream type;
        type << "0x" << std::hex << c.type;
        const std::string box =
            Start({"message", type.str(), caption, "Fish & chips\nsecond line"}, caption);
        ASSERT_FALSE(box.empty()) << "no window captioned " << caption;
        const std::vector<Widget> widgets = WidgetsOf(caption);
        EXPECT_EQ(Buttons(widgets), c.buttons);
        bool textShown = false;
        for (const Widget& widget : widgets) {
            textShown |= widget.kind == "text" && widget.label == "Fish & chips second line";
        }
        EXPECT_TRUE(textShown);
        if (c.closeBox) {
            ASSERT_TRUE(session_->RequestClose(box));
        }
        if (!c.keys.empty()) {
            ASSERT_TRUE(session_->Keys(box, c.keys));
        }
        if (c.click != nullptr) {
            ASSERT_TRUE(Click(box, widgets, c.click));
        }
        EXPECT_EQ(Result(), std::to_string(c.expected));
    }
}

class FolderChooserTest : public ModuleWindowTest {
protected:
    static constexpr const char* kTitle = "Move file to folder:";
    static constexpr const char* kChosenBefore = "Z:\\before";

    void SetUp() override {
        ModuleWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        tree_ = temp_ / "tree";
        std::filesystem::create_directories(tree_ + "/leaf");
        std::filesystem::create_directories(tree_ + "/other");
    }

    static std::string Windows(const std::string& host) {
        std::string path = "Z:" + host;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // The toolkit's own chooser, which opens at the initial folder with its
    // path selected in the name field: typed text replaces it.
    std::string StartOwn() {
        return Start({"browse", kTitle, Windows(tree_), kChosenBefore}, kTitle,
                     {{"QUILMERA_OWN_FOLDER_CHOOSER", "1"}});
    }

    std::string tree_;

    // Clicks the second entry of the chooser's list (the first is ../):
    // the folder it names becomes the chooser's choice, and OK ends it.
    void PickSecondEntry(const std::string& chooser) {
        const std::vector<Widget> widgets = WidgetsOf(kTitle);
        for (const Widget& widget : widgets) {
            if (widget.kind == "list") {
                // Rows of 15 to 20 pixels all hold the second row's middle
                // 29 pixels below the list's top.
                ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--window", chooser,
                                            std::to_string(widget.x + 40),
                                            std::to_string(widget.y + 29), "click", "1"}));
                ASSERT_TRUE(Click(chooser, widgets, "OK"));
                return;
            }
        }
        FAIL() << "the chooser has no list";
    }
};

TEST_F(FolderChooserTest, OwnChooserGivesAnExistingFolderAsAWindowsPath) {
    const std::string chooser = StartOwn();
    ASSERT_FALSE(chooser.empty());
    PickSecondEntry(chooser);
    EXPECT_EQ(Result(), "1 " + Windows(tree_ + "/leaf"));
}

// A name typed that is not there is refused with a message, captioned as the
// chooser, and the chooser stays to be answered.
TEST_F(FolderChooserTest, OwnChooserRefusesAMissingFolderAndStaysOpen) {
    const std::string chooser = StartOwn();
    ASSERT_FALSE(chooser.empty());
    ASSERT_TRUE(session_->Keys(chooser, {"m", "i", "s", "s", "Return"}));
    const std::vector<Widget> refusal = WidgetsOf(kTitle, 2);
    bool says = false;
    for (const Widget& widget : refusal) {
        says |= widget.label.find("exists") != std::string::npos;
    }
    EXPECT_TRUE(says) << Output();
    const std::string box = WindowWatch(*session_).WaitForWindow(kTitle, chooser, driver_.get());
    ASSERT_FALSE(box.empty()) << "no refusal box";
    ASSERT_TRUE(session_->Keys(box, {"Return"}));
    ASSERT_TRUE(session_->WaitUntilGone(box));
    // The chooser is still there to be answered.
    ASSERT_TRUE(session_->Keys(chooser, {"Escape"}));
    EXPECT_EQ(Result(), std::string("0 ") + kChosenBefore);
    EXPECT_FALSE(std::filesystem::exists(tree_ + "/miss"));
}

TEST_F(FolderChooserTest, CancelKeepsTheChosenFolder) {
    {
        const std::string chooser = StartOwn();
        ASSERT_FALSE(chooser.empty());
        ASSERT_TRUE(session_->Keys(chooser, {"Escape"}));
        EXPECT_EQ(Result(), std::string("0 ") + kChosenBefore);
    }
    {
        const std::string chooser = StartOwn();
        ASSERT_FALSE(chooser.empty());
        ASSERT_TRUE(Click(chooser, WidgetsOf(kTitle), "Cancel"));
        EXPECT_EQ(Result(), std::string("0 ") + kChosenBefore);
    }
    {
        // The desktop's chooser where there is one (it needs the keyboard
        // given to it: there is no window manager).
        const std::string chooser =
            Start({"browse", kTitle, Windows(tree_), kChosenBefore}, kTitle);
        ASSERT_FALSE(chooser.empty());
        ASSERT_TRUE(session_->Keys(chooser, {"Escape"}));
        EXPECT_EQ(Result(), std::string("0 ") + kChosenBefore);
    }
}

// Cancel, its key, Enter, Escape and the close box each make the next Update say
// stop; the window shows what goes where.
TEST_F(ModuleWindowTest, ProgressWindowShowsWhatGoesWhereAndCancels) {
    const std::string from = "C:\\Temp\\ns12.zip";
    const std::string to = "C:\\Download\\kestro-2.1.zip";
    const char* ways[] = {"click", "space", "Return", "Escape", "close"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        const std::string title = "Moving by " + way;
        const std::string window = Start({"progress", title, from, to}, title);
        ASSERT_FALSE(window.empty());
        const std::vector<Widget> widgets = WidgetsOf(title);
        std::vector<std::string> texts;
        for (const Widget& widget : widgets) {
            // Not the bar's percentage, which moves on.
            if (widget.label.empty() || widget.label.back() != '%') {
                texts.push_back(widget.label);
            }
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"From: " + from, "To: " + to, "Cancel"}));
        if (way == "click") {
            ASSERT_TRUE(Click(window, widgets, "Cancel"));
        } else if (way == "close") {
            ASSERT_TRUE(session_->RequestClose(window));
        } else {
            ASSERT_TRUE(session_->Keys(window, {way}));
        }
        EXPECT_EQ(Result(), "cancelled");
        EXPECT_TRUE(session_->WaitUntilGone(window));
    }
}

}  // namespace
