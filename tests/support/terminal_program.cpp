/*
 * Starts a program on a pseudo-terminal with forkpty and keeps everything it prints in output_,
 * read in blocks while a test waits. ReadUntil matches on squeezed output from where the last
 * match ended, so each prompt is found once. Type writes a line as if it were typed at the
 * keyboard. Wait drains the terminal and reaps the child, and after that the destructor has
 * nothing left to kill.
 */
#include "tests/support/terminal_program.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

extern char** environ;

std::string Squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            // Leading blanks are dropped and each run becomes one blank: " a \n\n b" gives "a b".
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

TerminalProgram::TerminalProgram(const std::string& path,
                                 const std::map<std::string, std::string>& environment) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Keeps each inherited entry whose name the caller does not replace. A caller's entry with
        // an empty value then adds nothing, which unsets that name.
        if (environment.count(text.substr(0, text.find('='))) == 0) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : environment) {
        if (!value.empty()) {
            entries.push_back(name + "=" + value);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 100;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        execve(argv[0], argv, envp.data());
        // If execve fails, the child exits with 127 through _exit, so Wait reports 127 and the
        // child runs none of the parent's exit handlers.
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
            // The next search starts after this match, so the same prompt must appear again to be
            // found again.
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
    // Draining comes first. read fails once the child's side of the terminal has closed, and a
    // child blocked writing to a full terminal would never be reaped.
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
