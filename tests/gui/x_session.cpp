/*
 * Runs a private Xvfb server, the helper tools and the program under test on it, and watches that
 * server for windows. XvfbSession owns the server process and its display string; Tool and
 * RunCapture run commands with DISPLAY set to it. ChildProcess forks the program and keeps a
 * pidfd, which WindowWatch polls next to its own X connection, so that waiting for a window also
 * ends when the program ends. A WindowWatch hears only what happens after it is made, so it must
 * exist before the key press whose window it should catch. XvfbTest keeps one session for the
 * whole suite.
 */
#include "tests/gui/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#if QUILMERA_HAVE_GUI
#include <X11/Xlib.h>
#endif

extern char** environ;

namespace {

// The pointers point into strings, so that vector must outlive them and stay unchanged; the
// trailing null makes the result fit as exec's argv or envp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Copies the caller's environment without any variable named in changes, then appends every change
// whose value is not kRemoveVariable. For example, DISPLAY=:0 in the environment and {"DISPLAY",
// ":3"} in changes leave exactly one entry, DISPLAY=:3.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (changes.count(name) == 0) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value != kRemoveVariable) {
            env.push_back(name + "=" + value);
        }
    }
    return env;
}

// Runs argv to its end with its standard output into output; true on exit 0.
bool RunCapture(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                std::string* output) {
    // O_CLOEXEC keeps both original ends out of the child; the child gets only the write end,
    // duplicated onto its standard output.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> envStrings = Environment(env);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(envStrings);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read below would never see end of file.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // All output is drained before waitpid, so a child that writes more than a pipe holds cannot
    // block forever on a full pipe.
    while (rc == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    // A failed spawn leaves no process to reap.
    if (rc != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // output is filled whenever the spawn succeeded, even on a nonzero exit.
    if (output != nullptr) {
        *output = text;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // With PATH unset, /usr/bin and /bin are searched; the first executable match in PATH order
    // wins.
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

XvfbSession::XvfbSession() {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) {
        failure_ = "Xvfb is not installed (Debian package xvfb)";
        return;
    }
    // Xvfb picks a free display itself and writes its number to the pipe.
    // Without -noreset it resets whenever its last client leaves, and a
    // program that connects during the reset finds no display.
    int pipeFds[2];
    // Unlike RunCapture's pipe, this one is not close-on-exec: Xvfb must inherit the write end
    // under the number passed to -displayfd.
    if (pipe(pipeFds) != 0) {
        failure_ = "no pipe";
        return;
    }
    std::vector<std::string> argv = {xvfb,        "-displayfd", std::to_string(pipeFds[1]),
                                     "-screen",   "0",          "1024x768x24",
                                     "-nolisten", "tcp",        "-noreset"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only Xvfb holds the write end once the parent closes its own copy below, so a server that
    // dies before writing gives end of file and an empty number.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args = Pointers(argv);
    const int rc = posix_spawn(&server_, xvfb.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        server_ = -1;
        close(pipeFds[0]);
        failure_ = "Xvfb could not be started";
        return;
    }
    std::string number;
    char c = 0;
    // Reads a byte at a time up to the newline; "5\n" gives the display ":5".
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    close(pipeFds[0]);
    if (number.empty()) {
        failure_ = "Xvfb did not start";
        return;
    }
    // The number comes once the server listens; still, a first client on a
    // loaded machine has been seen to be refused, so try until one gets in
    // or the server has ended.
    const std::string display = ":" + number;
#if QUILMERA_HAVE_GUI
    ::Display* x = nullptr;
    int status = 0;
    // Retries every 100 ms; the WNOHANG check stops the loop when the server has exited, since no
    // client could ever get in then.
    while ((x = XOpenDisplay(display.c_str())) == nullptr) {
        if (waitpid(server_, &status, WNOHANG) == server_) {
            server_ = -1;
            failure_ = "Xvfb ended on " + display;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(x);
    // A window gone between two questions is no reason to end the tests.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
#endif
    // Set only on success: Ready() is exactly display_ being non-empty.
    display_ = display;
}

XvfbSession::~XvfbSession() {
    // server_ is -1 on every path that started no server or saw it end.
    if (server_ > 0) {
        kill(server_, SIGTERM);
        int status = 0;
        waitpid(server_, &status, 0);
    }
}

bool XvfbSession::Tool(const std::vector<std::string>& argv, std::string* output) const {
    // The caller's environment, with DISPLAY replaced by this session's.
    return RunCapture(argv, {{"DISPLAY", display_}}, output);
}

std::string XvfbSession::WaitForWindow(const std::string& name, ChildProcess* from) const {
    // A new watch per call: FindViewable is asked first, so a window already shown is returned at
    // once.
    return WindowWatch(*this).WaitForWindow(name, "", from);
}

bool XvfbSession::WaitUntilGone(const std::string& id) const {
#if !QUILMERA_HAVE_GUI
    (void)id;
    return false;
#else
    ::Display* x = XOpenDisplay(display_.c_str());
    if (x == nullptr) {
        return false;
    }
    // Base 0 takes the decimal ids made here with std::to_string and also hexadecimal ids written
    // as 0x....
    const Window window = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 0));
    // Listen first, then ask: an unmapping in between is not missed.
    XSelectInput(x, window, StructureNotifyMask);
    XSync(x, False);
    XWindowAttributes attributes{};
    // XGetWindowAttributes returns 0 for a window already destroyed, its error swallowed by the
    // handler, and that counts as gone.
    bool gone =
        XGetWindowAttributes(x, window, &attributes) == 0 || attributes.map_state != IsViewable;
    while (!gone) {
        XEvent event{};
        // Blocks with no time limit until the server reports the unmap or destroy.
        XNextEvent(x, &event);
        gone = (event.type == UnmapNotify && event.xunmap.window == window) ||
               (event.type == DestroyNotify && event.xdestroywindow.window == window);
    }
    XCloseDisplay(x);
    return true;
#endif
}

bool XvfbSession::WindowSize(const std::string& id, int* width, int* height) const {
    std::string shell;
    if (!Tool({"xdotool", "getwindowgeometry", "--shell", id}, &shell)) {
        return false;
    }
    std::istringstream lines(shell);
    std::string line;
    *width = *height = -1;
    while (std::getline(lines, line)) {
        // rfind at position 0 is a prefix test; "WIDTH=398" gives 398. A missing or zero value
        // leaves the result false.
        if (line.rfind("WIDTH=", 0) == 0) {
            *width = std::atoi(line.c_str() + 6);
        } else if (line.rfind("HEIGHT=", 0) == 0) {
            *height = std::atoi(line.c_str() + 7);
        }
    }
    return *width > 0 && *height > 0;
}

bool XvfbSession::Keys(const std::string& id, const std::vector<std::string>& keys) const {
    // --sync waits until the focus has landed, so the first key reaches this window.
    if (!Tool({"xdotool", "windowfocus", "--sync", id})) {
        return false;
    }
    // Keys are pressed 150 ms apart.
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "150"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return Tool(argv);
}

bool XvfbSession::RequestClose(const std::string& id) const {
#if !QUILMERA_HAVE_GUI
    (void)id;
    return false;
#else
    ::Display* x = XOpenDisplay(display_.c_str());
    if (x == nullptr) {
        return false;
    }
    // WM_PROTOCOLS carrying WM_DELETE_WINDOW in data[0] is the message a window manager sends for
    // the close box; with NoEventMask it goes to the client that made the window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 0));
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    XSync(x, False);
    XCloseDisplay(x);
    // True means the event was sent, not that the window closed.
    return sent != 0;
#endif
}

bool XvfbSession::Screenshot(const std::string& id, const std::string& pngFile) const {
    // xwd writes an X window dump beside the PNG, ImageMagick's convert turns it into PNG, and the
    // dump is removed whether or not either step worked.
    const std::string xwdFile = pngFile + ".xwd";
    const bool ok = Tool({"xwd", "-silent", "-id", id, "-out", xwdFile}) &&
                    RunCapture({"convert", xwdFile, pngFile}, {}, nullptr);
    unlink(xwdFile.c_str());
    return ok;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env,
                           const std::string& workingFolder) {
    // Everything is built before fork, so the child only calls chdir, open, dup2, execve and
    // _exit.
    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = Environment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(envStrings);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(workingFolder.c_str()) != 0) {
            // 126 for a failed chdir and 127 for a failed exec show up in the status Wait returns.
            _exit(126);
        }
        // Standard input is no terminal: a question the window front end
        // cannot ask must not wait for one.
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        // execve does not search PATH: argv[0] must be a path.
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // A failed fork leaves pid_ at -1, so Started() is false.
    pid_ = pid;
    if (pid > 0) {
        // If pidfd_open fails, endFd_ is -1 and NextEvent then polls only the X connection.
        endFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
}

ChildProcess::~ChildProcess() {
    if (endFd_ >= 0) {
        close(endFd_);
    }
    // A program still running, as after a failed assertion, is killed and reaped so that no
    // process outlives the test.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::Wait(int* status) {
    // The status is kept in status_, so after one successful reap every later Wait or Ended call
    // returns the same result.
    if (!ended_ && pid_ > 0 && waitpid(pid_, &status_, 0) == pid_) {
        ended_ = true;
    }
    *status = status_;
    return ended_;
}

bool ChildProcess::Ended() {
    if (!ended_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
    }
    return ended_;
}

#if QUILMERA_HAVE_GUI
namespace {

// The window's name, as WM_NAME or as _NET_WM_NAME in UTF-8.
std::string WindowName(::Display* x, Window window) {
    std::string name;
    char* text = nullptr;
    // WM_NAME comes first; _NET_WM_NAME is read only when there is none.
    if (XFetchName(x, window, &text) != 0 && text != nullptr) {
        name = text;
        XFree(text);
        return name;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // 1024 is a length in 32-bit units, so up to 4096 bytes; with format 8, count is the byte
    // count.
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// The first viewable window under the root named name, other than except.
Window FindViewable(::Display* x, const std::string& name, Window except) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // Only direct children of the root are searched, in the order XQueryTree returns them,
    // bottom-most first.
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes{};
        if (children[i] != except && XGetWindowAttributes(x, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && WindowName(x, children[i]) == name) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace
#endif

WindowWatch::WindowWatch(const XvfbSession& session) {
#if QUILMERA_HAVE_GUI
    ::Display* x = XOpenDisplay(session.Display().c_str());
    if (x != nullptr) {
        // SubstructureNotify on the root reports each top-level window made or mapped. XSync puts
        // the selection in force before the constructor returns; if the connection fails, display_
        // stays null and the waits below return empty or false.
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        XSync(x, False);
    }
    display_ = x;
#else
    (void)session;
#endif
}

WindowWatch::~WindowWatch() {
#if QUILMERA_HAVE_GUI
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<::Display*>(display_));
    }
#endif
}

std::string WindowWatch::WaitForWindow(const std::string& name, const std::string& except,
                                       ChildProcess* from) {
#if !QUILMERA_HAVE_GUI
    (void)name;
    (void)except;
    (void)from;
    return std::string();
#else
    auto* x = static_cast<::Display*>(display_);
    if (x == nullptr) {
        return std::string();
    }
    const Window passed = except.empty() ? 0 : std::strtoul(except.c_str(), nullptr, 0);
    // Asked again after every change the server reports: a window made,
    // mapped, or (listened to from its making) named.
    Window found = 0;
    // The check runs before any event is read, so a window already present counts.
    while ((found = FindViewable(x, name, passed)) == 0) {
        XEvent event{};
        if (!NextEvent(from, &event)) {
            return std::string();  // the program ended without showing it
        }
    }
    return std::to_string(found);
#endif
}

bool WindowWatch::NextEvent(ChildProcess* from, void* out) {
#if !QUILMERA_HAVE_GUI
    (void)from;
    (void)out;
    return false;
#else
    auto* x = static_cast<::Display*>(display_);
    const int endFd = from != nullptr ? from->EndFd() : -1;
    // XPending flushes and reads the connection; the poll blocks with no timeout until X data
    // arrives or the pidfd shows the program's end.
    while (XPending(x) == 0) {
        pollfd ready[2] = {{ConnectionNumber(x), POLLIN, 0}, {endFd, POLLIN, 0}};
        poll(ready, endFd >= 0 ? 2 : 1, -1);
        // The program's end counts only when no event is queued, so events that arrive with the
        // end are still delivered first.
        if (endFd >= 0 && ready[1].revents != 0 && XPending(x) == 0) {
            return false;
        }
    }
    XEvent& event = *static_cast<XEvent*>(out);
    XNextEvent(x, &event);
    // A window made is listened to for its name; one mapped is noted.
    if (event.type == CreateNotify) {
        // PropertyChangeMask on each new window makes a later name change an event, which wakes
        // WaitForWindow to ask again; XSync puts it in force at once.
        XSelectInput(x, event.xcreatewindow.window, PropertyChangeMask);
        XSync(x, False);
    } else if (event.type == MapNotify && event.xmap.override_redirect) {
        menuMapped_ = true;
    } else if (event.type == MapNotify) {
        mapped_.push_back(event.xmap.window);
    }
    return true;
#endif
}

std::string WindowWatch::NextWindow(std::string* name, ChildProcess* from) {
#if !QUILMERA_HAVE_GUI
    (void)name;
    (void)from;
    return std::string();
#else
    auto* x = static_cast<::Display*>(display_);
    if (x == nullptr) {
        return std::string();
    }
    // mapped_ is first in, first out; windows mapped before the watch was made never appear in it.
    while (mapped_.empty()) {
        XEvent event{};
        if (!NextEvent(from, &event)) {
            return std::string();
        }
    }
    const Window window = mapped_.front();
    mapped_.erase(mapped_.begin());
    *name = WindowName(x, window);
    return std::to_string(window);
#endif
}

bool WindowWatch::WaitForMenu() {
#if !QUILMERA_HAVE_GUI
    return false;
#else
    auto* x = static_cast<::Display*>(display_);
    if (x == nullptr) {
        return false;
    }
    while (!menuMapped_) {
        XEvent event{};
        // With no program given, NextEvent never reports an end, so this waits without limit.
        NextEvent(nullptr, &event);
    }
    // Cleared so a later call waits for another menu to be mapped.
    menuMapped_ = false;
    return true;
#endif
}

XvfbSession* XvfbTest::session_ = nullptr;

void XvfbTest::SetUpTestSuite() {
    // session_ stays null when built without the front end; SetUp skips before dereferencing it.
    if (QUILMERA_HAVE_GUI) {
        session_ = new XvfbSession();
    }
}

void XvfbTest::TearDownTestSuite() {
    // Deleting the session stops the server through its destructor.
    delete session_;
    session_ = nullptr;
}

void XvfbTest::SetUp() {
    if (!QUILMERA_HAVE_GUI) {
        GTEST_SKIP() << "built without the window front end (FLTK not found)";
    }
    if (!session_->Ready()) {
        GTEST_SKIP() << "no X server for the window tests: " << session_->Failure();
    }
    for (const char* tool : {"xdotool", "xwininfo"}) {
        if (FindOnPath(tool).empty()) {
            GTEST_SKIP() << tool << " is not installed (Debian packages xdotool, x11-utils)";
        }
    }
}
