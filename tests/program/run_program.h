// Runs a built program from bin/ as a user would from a shell, with
// XDG_DATA_HOME pointing at a prefix of the test's own, standard input from
// /dev/null (no terminal), and what it prints collected.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramRun {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// environment: NAME=value entries set besides (LC_ALL among them replaces
// the C.UTF-8 given otherwise). workingFolder: where it starts (empty: here).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& dataHome, const std::vector<std::string>& environment = {},
                      const std::string& workingFolder = "");

// A built program from bin/ on the other side of a pseudo-terminal, so that
// its console front end asks and a test answers; with no display, with
// XDG_DATA_HOME and HOME given.
class TerminalProgram {
public:
    TerminalProgram(const std::string& program, const std::string& dataHome,
                    const std::string& home);
    ~TerminalProgram();
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    // Reads until the output (line ends and blanks aside) holds text after
    // what was found before; false when the program has gone first.
    bool ReadUntil(const std::string& text);
    bool Type(const std::string& line);
    // Reads to the end and waits for the program; its exit status, or -1.
    int Wait();
    const std::string& Output() const { return output_; }

private:
    bool ReadMore();

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    std::size_t searchFrom_ = 0;
};
