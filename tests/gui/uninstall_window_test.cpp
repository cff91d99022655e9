// -uninstall with a display present and a damaged registry: the failure goes
// to standard error and no window is ever made, since an uninstaller runs it
// with nobody to click. The test watches the X server for any new window
// while the program runs, and fails on the first one.
#include <gtest/gtest.h>

#if QUILMERA_HAVE_GUI
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hosted/prefix.h"
#include "platform/hosted/sqlite_hive.h"
#include "tests/gui/x_session.h"
#include "tests/registry/temp_folder.h"

namespace {

using UninstallWindowTest = XvfbTest;

// Every page after the first overwritten: it opens, and the first read of
// the tables meets the damage.
void DamageRegistry(const std::string& dataHome) {
    Prefix prefix;
    std::string error;
    ASSERT_TRUE(OpenPrefixAt(dataHome + "/quilmera", &prefix, &error)) << error;
    {
        auto hive = SqliteHive::Open(prefix.registryFile, &error);
        ASSERT_NE(hive, nullptr) << error;
    }
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(prefix.registryFile));
    std::fstream out(prefix.registryFile, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(4096);
    const std::string garbage(size - 4096, '\x5A');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

TEST_F(UninstallWindowTest, DamagedRegistryOpensNoWindow) {
    if (IsSkipped()) {
        return;
    }
    const TempFolder data;
    DamageRegistry(data.Path());
    Display* display = XOpenDisplay(session_->Display().c_str());
    ASSERT_NE(display, nullptr);
    // Told of every window made on the screen from here on.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const std::string errFile = data / "err";
    const std::string program = std::string(QUILMERA_BIN_DIR) + "/Quilmera";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("DISPLAY", session_->Display().c_str(), 1);
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        execl(program.c_str(), program.c_str(), "-uninstall", static_cast<char*>(nullptr));
        _exit(127);
    }
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(exited, 0);

    // Whichever comes first: the program's end, or a window.
    std::string window;
    bool ended = false;
    while (!ended && window.empty()) {
        pollfd watch[2] = {{exited, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        // Only a guard against a program that neither ends nor draws.
        if (poll(watch, 2, 120000) <= 0) {
            break;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify || event.type == MapNotify) {
                window = "a window was made while -uninstall ran";
            }
        }
        ended = (watch[0].revents & POLLIN) != 0;
    }
    if (!ended) {
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(exited);
    XCloseDisplay(display);

    EXPECT_EQ(window, "");
    ASSERT_TRUE(ended) << "-uninstall neither ended nor made a window";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadWholeFile(errFile).find("is damaged"), std::string::npos)
        << ReadWholeFile(errFile);
}

}  // namespace
#endif
