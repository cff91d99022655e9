#include "platform/hosted/process_command_line.h"

std::string BuildProcessCommandLine(
    const std::string& programPath, int argc, const char* const* argv,
    const std::function<std::string(const std::string&)>& hostToWindows) {
    std::string line =
        programPath.find(' ') != std::string::npos ? "\"" + programPath + "\"" : programPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        line += ' ';
        line += !argument.empty() && argument.front() == '/' ? hostToWindows(argument) : argument;
    }
    return line;
}
