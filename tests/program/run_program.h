// Runs a built program from bin/ as a user would from a shell, with
// XDG_DATA_HOME pointing at a prefix of the test's own, standard input from
// /dev/null (no terminal), and what it prints collected.
#pragma once

#include <sys/types.h>

#include <map>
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

// The environment in which a test runs a built program on a terminal
// (TerminalProgram): no display, XDG_DATA_HOME and HOME given.
std::map<std::string, std::string> TerminalEnvironment(const std::string& dataHome,
                                                       const std::string& home);
