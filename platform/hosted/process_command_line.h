// The process boundary: argv as Windows would have given the command line.
#pragma once

#include <functional>
#include <string>

// The program path, quoted when it holds a blank (or another byte up to 0x20)
// and always in a form that the start-up cut takes off whole, then each
// argument after one blank, unchanged. An argument that is an absolute host path (it begins
// with "/") is replaced by hostToWindows of it, the Windows path of the same
// file. programPath is the program's own Windows path.
std::string BuildProcessCommandLine(
    const std::string& programPath, int argc, const char* const* argv,
    const std::function<std::string(const std::string&)>& hostToWindows);
