#include "tests/program/run_program.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/registry/temp_folder.h"

extern char** environ;

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& dataHome, const std::vector<std::string>& extra,
                      const std::string& workingFolder) {
    ProgramRun run;
    const TempFolder outputs;
    const std::string outFile = outputs / "out";
    const std::string errFile = outputs / "err";
    const std::string path = std::string(QUILMERA_BIN_DIR) + "/" + program;

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string entryText = *entry;
        if (entryText.rfind("XDG_DATA_HOME=", 0) != 0 && entryText.rfind("LC_ALL=", 0) != 0) {
            environment.push_back(entryText);
        }
    }
    environment.push_back("XDG_DATA_HOME=" + dataHome);
    environment.push_back("LC_ALL=C.UTF-8");  // text in the registry is UTF-8 here
    for (const std::string& entry : extra) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "cannot start " + path + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    run.out = ReadWholeFile(outFile);
    run.err = ReadWholeFile(errFile);
    return run;
}

namespace {

// The text without carriage returns, line ends and runs of blanks, which the
// console front end uses to lay its text out.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ') {
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

TerminalProgram::TerminalProgram(const std::string& program, const std::string& dataHome,
                                 const std::string& home) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "XDG_DATA_HOME" &&
            name != "HOME" && name != "TERM" && name != "LC_ALL") {
            environment.push_back(text);
        }
    }
    environment.push_back("XDG_DATA_HOME=" + dataHome);
    environment.push_back("HOME=" + home);
    environment.push_back("TERM=dumb");
    environment.push_back("LC_ALL=C.UTF-8");
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string path = std::string(QUILMERA_BIN_DIR) + "/" + program;
    char* argv[] = {path.data(), nullptr};
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 100;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
}

TerminalProgram::~TerminalProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

bool TerminalProgram::ReadUntil(const std::string& text) {
    for (;;) {
        const std::string shown = Squeezed(output_);
        const std::size_t at = shown.find(Squeezed(text), searchFrom_);
        if (at != std::string::npos) {
            searchFrom_ = at + Squeezed(text).size();
            return true;
        }
        if (!ReadMore()) {
            return false;
        }
    }
}

bool TerminalProgram::Type(const std::string& line) {
    const std::string text = line + "\n";
    return master_ >= 0 &&
           write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int TerminalProgram::Wait() {
    while (ReadMore()) {
    }
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) {
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for output and appends it; false once the terminal is closed.
bool TerminalProgram::ReadMore() {
    if (master_ < 0) {
        return false;
    }
    char buffer[4096];
    ssize_t n = 0;
    do {
        n = read(master_, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}
