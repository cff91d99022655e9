// A private X server (Xvfb) for the window tests, and the program run on it
// as a user would start it, driven with xdotool.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// The full path of program on PATH, or empty.
std::string FindOnPath(const std::string& program);

class ChildProcess;

class XvfbSession {
public:
    // Starts Xvfb on a display number it picks itself. Check Ready().
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool Ready() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }
    const std::string& Failure() const { return failure_; }

    // Runs a tool (xdotool, xwd ...) on this display; its standard output, or
    // nullopt-like empty with ok false when it fails.
    bool Tool(const std::vector<std::string>& argv, std::string* output = nullptr) const;

    // The id of the first viewable window whose name is exactly name, now or
    // once the server says one was mapped or named so; empty when the server
    // cannot be asked or the program from (if given) ended without one.
    // There is no time limit: a window that never comes from a program that
    // goes on is for the test's runner to end.
    std::string WaitForWindow(const std::string& name, ChildProcess* from = nullptr) const;
    // Returns once the window is unmapped or gone, as the server tells.
    bool WaitUntilGone(const std::string& id) const;
    // Width and height in pixels; false when the window cannot be asked.
    bool WindowSize(const std::string& id, int* width, int* height) const;
    // Gives the window the keyboard (there is no window manager to do it)
    // and presses the keys, one xdotool key name each.
    bool Keys(const std::string& id, const std::vector<std::string>& keys) const;
    // Asks the window to close, as its close box would (WM_DELETE_WINDOW).
    bool RequestClose(const std::string& id) const;
    // Saves a picture of the window as PNG.
    bool Screenshot(const std::string& id, const std::string& pngFile) const;

private:
    pid_t server_ = -1;
    std::string display_;
    std::string failure_;
};

// Listens to the server from the moment it is made, so that a window mapped
// in answer to a key pressed after it cannot be missed.
class WindowWatch {
public:
    explicit WindowWatch(const XvfbSession& session);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // As XvfbSession::WaitForWindow, passing over the window except.
    std::string WaitForWindow(const std::string& name, const std::string& except = "",
                              ChildProcess* from = nullptr);
    // The next window mapped since the watch began that is not a menu, with
    // its name; empty when the program from (if given) ends first.
    std::string NextWindow(std::string* name, ChildProcess* from = nullptr);
    // Waits until a menu (a window that passes the window manager by) has
    // been mapped since the watch began; false when the server cannot be asked.
    bool WaitForMenu();

private:
    // The next event, or false when the program from ends before one comes.
    bool NextEvent(ChildProcess* from, void* event);

    void* display_ = nullptr;  // the watch's own connection (::Display*)
    bool menuMapped_ = false;
    std::vector<unsigned long> mapped_;  // windows (not menus) mapped since the watch began
};

// A program started with an environment of the caller's plus changes.
class ChildProcess {
public:
    // env: variables to set; a value of "\x01" removes the variable.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& workingFolder);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Waits for it to end; true with its exit status.
    bool Wait(int* status);
    // Whether it has ended (its status kept for Wait).
    bool Ended();
    // Becomes readable when it ends (a pidfd); -1 when there is none.
    int EndFd() const { return endFd_; }

private:
    pid_t pid_ = -1;
    int endFd_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

inline constexpr const char* kRemoveVariable = "\x01";

// A test suite drawing on one private X server. SetUp skips the test, saying
// why, when the module, the server or the tools that drive it are missing;
// a fixture that adds to SetUp returns at once when IsSkipped().
class XvfbTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static XvfbSession* session_;
};
