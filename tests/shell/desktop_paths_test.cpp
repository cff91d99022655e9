// The folder as the user types or sees it on the desktop, back to the Windows
// path the program keeps: the home folder's "~", full host paths through the
// drives, and nothing else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/hosted/hosted_desktop.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Keeps the HOME that was set before each test and puts it back afterwards, so the cases that set
// HOME, or unset it, do not leak into later tests.
class DesktopPathsTest : public HostedShellTest {
protected:
    void SetUp() override {
        HostedShellTest::SetUp();
        // getenv's pointer may not outlive a later setenv, so the value is copied into savedHome_
        // at once.
        const char* home = std::getenv("HOME");
        if (home != nullptr) {
            savedHome_ = home;
        }
    }
    void TearDown() override {
        if (savedHome_) {
            setenv("HOME", savedHome_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    // Empty when HOME was unset at the start, so TearDown unsets it again instead of setting it to
    // an empty text.
    std::optional<std::string> savedHome_;
};

TEST_F(DesktopPathsTest, PathFromShownTakesTheHomeFolderAndFullHostPathsOnly) {
    MakeFolder("users/you");
    struct Case {
        const char* what;
        std::optional<std::string> home;  // HOME, or unset
        std::string shown;
        bool taken;
        std::string windows;
    };
    // The expected Windows path follows HOME, not the folder on disk: "~/My Archives" is taken
    // though no such folder is made, and a host path outside every drive comes back through Z:.
    const Case cases[] = {
        {"the home folder", C("users/you"), "~", true, "C:\\users\\you"},
        {"a folder under it, made or not", C("users/you"), "~/My Archives", true,
         "C:\\users\\you\\My Archives"},
        {"a host path on drive C", C("users/you"), C("users"), true, "C:\\users"},
        {"a host path no drive holds", C("users/you"), "/srv/quilmera-none/Archives", true,
         "Z:\\srv\\quilmera-none\\Archives"},
        {"a relative path", C("users/you"), "Archives", false, ""},
        {"another user's home", C("users/you"), "~root/Archives", false, ""},
        {"empty", C("users/you"), "", false, ""},
        {"no home folder", std::nullopt, "~/Archives", false, ""},
        {"a home that is no full path", "relative/home", "~/Archives", false, ""},
    };
    // One desktop serves every case while HOME changes between them, so the expectations hold only
    // if PathFromShown reads HOME at each call.
    HostedDesktop desktop(Shell());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.home) {
            setenv("HOME", c.home->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        // Seeded so that a refused case shows PathFromShown left its output untouched.
        std::string path = "unchanged";
        EXPECT_EQ(desktop.PathFromShown(c.shown, &path), c.taken);
        EXPECT_EQ(path, c.taken ? c.windows : "unchanged");
    }
}

}  // namespace
