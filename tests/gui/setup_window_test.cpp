// The setup dialog in a window, started as a user starts it: Quilmera with
// no arguments on a display. Found by its caption, measured, driven from the
// keyboard, and ended without a trace in the registry.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

#include "platform/hosted/prefix.h"
#include "tests/gui/dialog_scale.h"
#include "tests/gui/x_session.h"
#include "tests/registry/temp_folder.h"
#include "tests/support/registry_snapshot.h"

namespace {

constexpr const char* kCaption = "Kestro Netscape Helper";
constexpr const char* kChooserTitle = "Move file to folder:";
constexpr const char* kAppKey = "HKCU\\Software\\Ostrella";

class SetupWindowTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::string error;
        ASSERT_TRUE(OpenPrefixAt(temp_ / "data/quilmera", &prefix_, &error)) << error;
        // A new account's home, with no download folder yet.
        std::filesystem::create_directories(temp_ / "home");
        // Navigator is installed, so a Yes would register and leave a trace.
        ASSERT_TRUE(
            CreateRegistryKey(prefix_.registryFile, "Software\\Netscape\\Netscape Navigator"));
        before_ = RegistrySnapshot(prefix_.registryFile, kAppKey);
        ASSERT_FALSE(before_.empty());
    }

    // Starts the program and waits for its setup dialog.
    std::string Start() {
        program_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{std::string(QUILMERA_BIN_DIR) + "/Quilmera"},
            std::map<std::string, std::string>{
                {"DISPLAY", session_->Display()},
                {"XDG_DATA_HOME", temp_ / "data"},
                {"HOME", temp_ / "home"},
                {"NO_AT_BRIDGE", "1"},
                // The toolkit's own chooser: the desktop's runs an event loop
                // of its own, and until that loop has ended the toolkit drops
                // the keys meant for the dialog, a moment no window shows.
                {"QUILMERA_OWN_FOLDER_CHOOSER", "1"},
                {"LSAN_OPTIONS", "suppressions=" + std::string(QUILMERA_SOURCE_DIR) +
                                     "/tests/gui/lsan.supp:print_suppressions=0"}},
            temp_.Path());
        EXPECT_TRUE(program_->Started());
        return session_->WaitForWindow(kCaption, program_.get());
    }

    // The program ended by itself and wrote nothing.
    void ExpectEndedWithNothingWritten() {
        int status = 0;
        ASSERT_TRUE(program_->Wait(&status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(RegistrySnapshot(prefix_.registryFile, kAppKey), before_);
    }

    TempFolder temp_;
    Prefix prefix_;
    std::map<std::string, std::string> before_;
    std::unique_ptr<ChildProcess> program_;
};

TEST_F(SetupWindowTest, OpensAtTemplateSizeAndEscapeEndsItWithNothingWritten) {
    const std::string dialog = Start();
    ASSERT_FALSE(dialog.empty()) << "no window captioned " << kCaption;

    DialogScale scale;
    ASSERT_TRUE(DialogPixels(session_->Display(), 199, 196, &scale));
    // An 8-point sans font at 96 pixels to the inch.
    EXPECT_GE(scale.baseX, 5);
    EXPECT_LE(scale.baseX, 8);
    EXPECT_GE(scale.baseY, 12);
    EXPECT_LE(scale.baseY, 16);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(session_->WindowSize(dialog, &width, &height));
    EXPECT_EQ(width, scale.width) << "base units " << scale.baseX << " x " << scale.baseY;
    EXPECT_EQ(height, scale.height) << "base units " << scale.baseX << " x " << scale.baseY;

    // The picture for the documentation, refreshed on every run.
    EXPECT_TRUE(
        session_->Screenshot(dialog, std::string(QUILMERA_BINARY_DIR) + "/setup-dialog.png"));

    ASSERT_TRUE(session_->Keys(dialog, {"Escape"}));
    ExpectEndedWithNothingWritten();
}

// Focus starts on Yes, and Tab runs Browse, Yes, No: two Tabs from the start
// reach Browse (Space opens the chooser), two more reach No (Space ends the
// dialog). With any other order or first focus, Space would press another
// button: Yes would register, which the registry would show.
TEST_F(SetupWindowTest, TabRunsBrowseYesNoFromYes) {
    const std::string dialog = Start();
    ASSERT_FALSE(dialog.empty());

    WindowWatch next(*session_);
    ASSERT_TRUE(session_->Keys(dialog, {"Tab", "Tab", "space"}));
    std::string shown;
    const std::string chooser = next.NextWindow(&shown, program_.get());
    ASSERT_EQ(shown, kChooserTitle) << "Browse did not open the folder chooser";
    ASSERT_TRUE(session_->Keys(chooser, {"Escape"}));
    ASSERT_TRUE(session_->WaitUntilGone(chooser));

    ASSERT_TRUE(session_->Keys(dialog, {"Tab", "Tab", "space"}));
    ExpectEndedWithNothingWritten();
}

TEST_F(SetupWindowTest, CloseBoxEndsItWithNothingWritten) {
    const std::string dialog = Start();
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(session_->RequestClose(dialog));
    ExpectEndedWithNothingWritten();
}

// The About entry the dialog appends to its system menu, reached from the
// keyboard (Alt+Space) and with a right click on the dialog.
TEST_F(SetupWindowTest, SystemMenuReachesAbout) {
    const std::string dialog = Start();
    ASSERT_FALSE(dialog.empty());

    // The menu opens as the toolkit gets to it: keys wait for it to be mapped.
    auto menu = std::make_unique<WindowWatch>(*session_);
    ASSERT_TRUE(session_->Keys(dialog, {"alt+space"}));
    ASSERT_TRUE(menu->WaitForMenu());
    ASSERT_TRUE(session_->Keys(dialog, {"Down", "Down", "Return"}));
    std::string about = session_->WaitForWindow("About Quilmera", program_.get());
    ASSERT_FALSE(about.empty()) << "Alt+Space did not lead to About";
    ASSERT_TRUE(session_->Keys(about, {"Return"}));
    ASSERT_TRUE(session_->WaitUntilGone(about));

    menu = std::make_unique<WindowWatch>(*session_);
    ASSERT_TRUE(
        session_->Tool({"xdotool", "mousemove", "--window", dialog, "150", "40", "click", "3"}));
    ASSERT_TRUE(menu->WaitForMenu());
    ASSERT_TRUE(session_->Keys(dialog, {"Down", "Down", "Return"}));
    about = session_->WaitForWindow("About Quilmera", program_.get());
    ASSERT_FALSE(about.empty()) << "a right click did not lead to About";
    ASSERT_TRUE(session_->Keys(about, {"Escape"}));
    ASSERT_TRUE(session_->WaitUntilGone(about));

    ASSERT_TRUE(session_->Keys(dialog, {"Escape"}));
    ExpectEndedWithNothingWritten();
}

// Enter presses the default button, Yes: the folder is made, Quilmera
// registers with Navigator and says so in a message box captioned with the
// program's name, which Enter closes.
TEST_F(SetupWindowTest, EnterRegistersAndTheOutcomeBoxClosesOnEnter) {
    const std::string dialog = Start();
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(session_->Keys(dialog, {"Return"}));
    const std::string outcome = session_->WaitForWindow("Quilmera", program_.get());
    ASSERT_FALSE(outcome.empty()) << "no message box after Yes";
    ASSERT_TRUE(session_->Keys(outcome, {"Return"}));

    int status = 0;
    ASSERT_TRUE(program_->Wait(&status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const auto after = RegistrySnapshot(prefix_.registryFile, kAppKey);
    EXPECT_EQ(after.count("HKCU\\Software\\Netscape\\Netscape Navigator\\Viewers"), 1u);
    EXPECT_EQ(after.count("HKCU\\Software\\Ostrella\\Quilmera\\Settings\\:LaunchDir"), 1u);
    // The desktop's default: Archives in its download folder, both made.
    EXPECT_TRUE(std::filesystem::is_directory(temp_ / "home/Downloads/Archives"));
}

}  // namespace
