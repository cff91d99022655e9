/*
 * Builds a throwaway machine under a fresh temporary folder and runs the real programs inside it
 * for end-to-end tests. The constructor lays out scratch, home, configuration and data folders,
 * opens the prefix and stores the saved-archives folder; Environment() then points HOME and the
 * XDG variables into that root and drops any display, so each child sees only this machine. Run
 * and RunTogether start children on pipes with Start and collect them with Finish, while
 * RunOnTerminal drives one child through a pseudo-terminal from a script of prompts and answers.
 * The registry helpers reopen the prefix's registry.db on every call, and ArchiverRuns reads back
 * what kestro-sim logged.
 */
#include "tests/e2e/e2e_machine.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "gtest/gtest.h"
#include "navigator/viewer_keys.h"
#include "platform/hosted/prefix.h"

// The process's own environment, which Environment() copies from while leaving some names out.
extern char** environ;

namespace {

// The pointers point into the strings' own buffers, so they stay valid only while texts lives and
// its strings are left alone; the trailing null is the end marker that execve expects in argv and
// envp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A child ended by a signal has no exit status and gives -1.
int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads what is there on fd into text; false at its end.
bool Drain(int fd, std::string* text) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        text->append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // An interrupted or would-block read keeps the stream open; end of file and any other error
    // both count as its end.
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// A started process with its standard output and error on pipes.
struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// The pipes are close-on-exec so no child keeps another child's write end open, which would hold
// back the end of file that Finish waits for; the dup2 copies on 1 and 2 drop that flag and so
// survive the exec.
Started Start(std::vector<std::string> argv, std::vector<std::string> env) {
    Started started;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return started;
    }
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard input reads /dev/null, so a program that asks a question gets end of input at
        // once instead of waiting on the test's own input.
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(args[0], args.data(), envp.data());
        // Reached only if execve fails, giving exit status 127.
        _exit(127);
    }
    // The parent closes its write ends; otherwise its own copies would keep the pipes open and
    // Finish would never see their end.
    close(outPipe[1]);
    close(errPipe[1]);
    // After a failed fork the read ends are closed and pid stays -1, so Finish returns an empty
    // result.
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(outPipe[0]);
        close(errPipe[0]);
        return started;
    }
    started.pid = pid;
    started.out = outPipe[0];
    started.err = errPipe[0];
    return started;
}

RunResult Finish(const Started& started) {
    RunResult result;
    if (started.pid < 0) {
        return result;
    }
    // Until the program and whatever shares its streams have gone; with no
    // time limit of the test's own (the runner bounds it).
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        // A descriptor of -1 makes poll skip that entry, so a stream that has ended is no longer
        // watched.
        pollfd fds[2] = {{outOpen ? started.out : -1, POLLIN, 0},
                         {errOpen ? started.err : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            // A failed poll, for example one cut short by a signal, is simply tried again.
            continue;
        }
        // At the stream's end revents carries POLLHUP; Drain then reads 0 and returns false,
        // closing that side of the loop.
        if (outOpen && fds[0].revents != 0) {
            outOpen = Drain(started.out, &result.out);
        }
        if (errOpen && fds[1].revents != 0) {
            errOpen = Drain(started.err, &result.err);
        }
    }
    int status = 0;
    // Reaped only after both streams have ended; the wait is repeated while a signal interrupts
    // it.
    while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(started.out);
    close(started.err);
    result.exitCode = ExitCodeOf(status);
    return result;
}

std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace

// QUILMERA_BIN_DIR comes from the build, so tests run the programs built alongside them.
std::string Program(const std::string& name) {
    return std::string(QUILMERA_BIN_DIR) + "/" + name;
}

// Any format other than "zip" gives a gzip-compressed restricted pax tar; each entry is a regular
// 0644 file with a fixed modification time in place of the current clock.
void MakeArchive(const std::string& path, const std::string& format,
                 const ArchiveEntries& entries) {
    archive* writer = archive_write_new();
    ASSERT_NE(writer, nullptr);
    if (format == "zip") {
        archive_write_set_format_zip(writer);
    } else {
        archive_write_set_format_pax_restricted(writer);
        archive_write_add_filter_gzip(writer);
    }
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK)
        << archive_error_string(writer);
    for (const auto& [name, contents] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(contents.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, 1000000000, 0);
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
        EXPECT_EQ(archive_write_data(writer, contents.data(), contents.size()),
                  static_cast<la_ssize_t>(contents.size()));
        archive_entry_free(entry);
    }
    EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
}

// A file that cannot be opened reads as the empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every run of blanks and line breaks as one blank.
std::string FoldBlanks(const std::string& text) {
    std::string folded;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!blank) {
            folded += c;
        } else if (!folded.empty() && folded.back() != ' ') {
            folded += ' ';
        }
    }
    return folded;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// lstat, so a link whose target is missing still counts as existing.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The error code keeps a missing or unreadable folder from throwing; it lists as empty, and names
// are sorted so comparisons do not depend on directory order.
std::vector<std::string> FolderNames(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Any setup step that fails is recorded as a test failure, not thrown, so the test itself goes on
// and shows what else is wrong.
Machine::Machine(const std::string& dataHomeName) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quilmera-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    root_ = pattern;
    dataHome_ = root_ + "/" + dataHomeName;
    prefix_ = dataHome_ + "/quilmera";
    std::filesystem::create_directories(dataHome_);
    std::filesystem::create_directories(root_ + "/scratch");
    // A desktop of its own: home, configuration, and no applications but
    // those a test installs (the MIME database is the machine's).
    std::filesystem::create_directories(root_ + "/home/Downloads");  // as at the first login
    std::filesystem::create_directories(root_ + "/config");
    std::filesystem::create_directories(root_ + "/sys");
    std::error_code ignored;
    // A missing system MIME folder is ignored; the link is then absent and the desktop tools get
    // no database.
    std::filesystem::create_directory_symlink("/usr/share/mime", root_ + "/sys/mime", ignored);
    // The saved-archives folder these tests use; the desktop's default has
    // tests of its own.
    ::Prefix made;
    std::string error;
    if (!OpenPrefixAt(prefix_, &made, &error)) {
        ADD_FAILURE() << error;
    }
    // Every test starts with C:\Download as the saved-archives folder, so saved files land under
    // DriveC("Download/...").
    SetText(HKEY_CURRENT_USER, "Software\\Ostrella\\Quilmera\\Settings", "LaunchDir",
            "C:\\Download");
}

Machine::~Machine() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

// Backslashes become slashes, so DriveC("Kestro\\kestro32.exe") and DriveC("Kestro/kestro32.exe")
// name the same host file.
std::string Machine::DriveC(const std::string& relative) const {
    std::string path = prefix_ + "/drive_c/" + relative;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string Machine::Scratch(const std::string& name) const {
    return root_ + "/scratch/" + name;
}

// DISPLAY, WAYLAND_DISPLAY, HOME and every XDG_ name are dropped from the inherited environment
// and replaced by paths under root_, so children find neither the real desktop nor the real home.
std::vector<std::string> Machine::Environment() const {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name.rfind("XDG_", 0) != 0 &&
            name != "HOME") {
            env.push_back(text);
        }
    }
    env.push_back("XDG_DATA_HOME=" + dataHome_);
    env.push_back("HOME=" + root_ + "/home");
    env.push_back("XDG_CONFIG_HOME=" + root_ + "/config");
    env.push_back("XDG_DATA_DIRS=" + root_ + "/sys");
    env.push_back("XDG_CONFIG_DIRS=" + root_ + "/sys");
    return env;
}

RunResult Machine::Run(const std::vector<std::string>& argv) const {
    return Finish(Start(argv, Environment()));
}

// All children are started before any is read, so they run at the same time; a child that writes
// more than its pipe holds waits until its turn to be read comes.
std::vector<RunResult> Machine::RunTogether(
    const std::vector<std::vector<std::string>>& argvs) const {
    std::vector<Started> started;
    for (const auto& argv : argvs) {
        started.push_back(Start(argv, Environment()));
    }
    // Each is read to its end in turn; a pipe's buffer holds what the others
    // say meanwhile.
    std::vector<RunResult> results;
    for (const Started& one : started) {
        results.push_back(Finish(one));
    }
    return results;
}

// The child gets a 40-row, 100-column pseudo-terminal with TERM=dumb. Steps are matched in order,
// and each search starts just past the previous match, so a prompt such as "> " that appears twice
// is answered once per appearance.
RunResult Machine::RunOnTerminal(const std::vector<std::string>& argv,
                                 const std::vector<Exchange>& script) const {
    RunResult result;
    std::vector<std::string> args = argv;
    std::vector<std::string> env = Environment();
    env.push_back("TERM=dumb");
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 100;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return result;
    }
    std::size_t step = 0;
    std::size_t searchFrom = 0;
    std::string shown;
    for (;;) {
        // The terminal turns each line end into a carriage return and line feed; removing the
        // returns lets prompts be matched as plain text.
        const std::string clean = WithoutCarriageReturns(shown);
        while (step < script.size()) {
            const std::size_t at = clean.find(script[step].waitFor, searchFrom);
            if (at == std::string::npos) {
                break;
            }
            searchFrom = at + script[step].waitFor.size();
            const std::string typed = script[step].answer + "\n";
            if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
                ADD_FAILURE() << "cannot type on the terminal: " << std::strerror(errno);
            }
            ++step;
        }
        pollfd fd{master, POLLIN, 0};
        const int ready = poll(&fd, 1, -1);
        // Drain returns false on end of file or an error such as EIO, which the terminal reports
        // once no process holds it any more.
        if (ready > 0 && !Drain(master, &shown)) {
            break;  // EIO: the last holder of the terminal has gone
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(master);
    result.exitCode = ExitCodeOf(status);
    result.out = WithoutCarriageReturns(shown);
    // missing names the first prompt that never appeared, so a test can tell where the dialogue
    // stopped; it stays empty when all steps were answered.
    if (step < script.size()) {
        result.missing = script[step].waitFor;
    }
    return result;
}

void Machine::InstallNavigator() const {
    const RunResult run = Run({Program("navigator-sim"), "install"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
}

// kestro-sim is linked in as C:\Kestro\kestro32.exe, and the registry tool's add writes the Open
// command's default value, replacing any that is already there.
void Machine::InstallArchiver() const {
    std::filesystem::create_directories(DriveC("Kestro"));
    std::error_code error;
    std::filesystem::create_symlink(Program("kestro-sim"), DriveC("Kestro/kestro32.exe"), error);
    ASSERT_FALSE(error) << error.message();
    // As a user does it: with the registry tool.
    const RunResult add = Run({Program("quilmera-reg"), "add", "HKCR\\Kestro\\Shell\\Open\\Command",
                               "/ve", "/d", "C:\\Kestro\\kestro32.exe \"%1\"", "/f"});
    ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
}

// With a browseTo folder the first "> " is answered "b" and "Folder: " with that folder; the next
// "> " is then answered "y". The run must reach every prompt, exit 0 and report the registration,
// and its transcript is returned.
std::string Machine::SetUpAnsweringYes(const std::string& browseTo) const {
    std::vector<Exchange> script;
    if (!browseTo.empty()) {
        script.push_back({"> ", "b"});
        script.push_back({"Folder: ", browseTo});
    }
    script.push_back({"> ", "y"});
    const RunResult run = RunOnTerminal({Program("Quilmera")}, script);
    EXPECT_EQ(run.missing, "") << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("registered as a Netscape Navigator 2.0+ viewer"), std::string::npos)
        << run.out;
    return run.out;
}

RunResult Machine::Download(const std::string& file, const std::string& url) const {
    return Run({Program("navigator-sim"), "download", file, "--url", url});
}

// Rereads the log every 50 ms until it holds at least count runs, with no time limit of its own.
// Each run starts at a "kestro-sim started " line and keeps its text up to and including the
// newline before the next run.
std::vector<ArchiverRun> Machine::ArchiverRuns(std::size_t count) const {
    const std::string log = prefix_ + "/kestro-sim.log";
    std::vector<ArchiverRun> runs;
    for (;;) {
        runs.clear();
        const std::string text = ReadFile(log);
        const std::string start = "kestro-sim started ";
        for (std::size_t at = text.find(start); at != std::string::npos;) {
            const std::size_t next = text.find("\n" + start, at);
            ArchiverRun run;
            run.text =
                text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
            std::size_t lineStart = 0;
            while (lineStart < run.text.size()) {
                std::size_t lineEnd = run.text.find('\n', lineStart);
                if (lineEnd == std::string::npos) {
                    lineEnd = run.text.size();
                }
                const std::string line = run.text.substr(lineStart, lineEnd - lineStart);
                const std::string folder = "  working folder: ";
                const std::string argument = "  argument ";
                if (line.rfind(folder, 0) == 0) {
                    run.workingFolder = line.substr(folder.size());
                } else if (line.rfind(argument, 0) == 0 && line.find(": ") != std::string::npos) {
                    // An "  argument ..." line keeps what follows its first ": "; a line without
                    // one adds no argument.
                    run.arguments.push_back(line.substr(line.find(": ") + 2));
                }
                lineStart = lineEnd + 1;
            }
            runs.push_back(run);
            at = next == std::string::npos ? next : next + 1;
        }
        if (runs.size() >= count) {
            return runs;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Each call opens registry.db afresh, creating the prefix folder first, so the file and folder
// always exist after the call.
std::unique_ptr<SqliteRegistry> Machine::Registry() const {
    std::string error;
    std::filesystem::create_directories(prefix_);
    auto registry = OpenSqliteRegistry(prefix_ + "/registry.db", &error);
    EXPECT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
    return registry;
}

// The size passed is one more than the text's length, so the stored REG_SZ data includes the
// terminating NUL.
void Machine::SetText(HKEY root, const std::string& key, const std::string& name,
                      const std::string& text) const {
    auto registry = Registry();
    HKEY handle = nullptr;
    ASSERT_EQ(registry->RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(registry->RegSetValueExA(handle, name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    registry->RegCloseKey(handle);
}

// Returns the first value whose name passes SameMimeType, cut at its first NUL; "(none)" when the
// key or the value is missing.
std::string Machine::Text(HKEY root, const std::string& key, const std::string& name) const {
    const auto values = Values(root, key);
    for (const auto& [valueName, value] : values) {
        if (SameMimeType(valueName, name)) {
            return value.second.substr(0, value.second.find('\0'));
        }
    }
    return "(none)";
}

// Enumeration stops at the first index the registry refuses, which includes the end of the list. A
// missing key gives an empty map, and each value's data keeps its stored bytes, the NUL of a
// string included.
std::map<std::string, std::pair<DWORD, std::string>> Machine::Values(HKEY root,
                                                                     const std::string& key) const {
    std::map<std::string, std::pair<DWORD, std::string>> values;
    auto registry = Registry();
    HKEY handle = nullptr;
    if (registry->RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return values;
    }
    std::vector<char> name(16384);
    std::vector<BYTE> data(1 << 16);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        if (registry->RegEnumValueA(handle, index, name.data(), &nameLength, nullptr, &type,
                                    data.data(), &dataSize) != ERROR_SUCCESS) {
            break;
        }
        values[std::string(name.data(), nameLength)] = {
            type, std::string(reinterpret_cast<const char*>(data.data()), dataSize)};
    }
    registry->RegCloseKey(handle);
    return values;
}
