// Runs a built program from bin/ as a user would from a shell, with
// XDG_DATA_HOME pointing at a prefix of the test's own, standard input from
// /dev/null (no terminal), and what it prints collected.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// environment: NAME=value entries set besides (LC_ALL among them replaces
// the C.UTF-8 given otherwise).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& dataHome,
                      const std::vector<std::string>& environment = {});
