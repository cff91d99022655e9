#include "platform/hosted/process_command_line.h"

namespace {

// The program name is on the command line only to be cut off again by the
// start-up code, which ends an unquoted name at any byte up to 0x20 and a
// quoted one at the next quote, stepping over double-byte pairs. So the name
// is quoted when it holds such a byte, and inside the quotes it leaves out
// what would end them early: a quote (no Windows path holds one), and a last
// byte that a double-byte code page could pair with the closing quote gets a
// "." after it, which names the same file to Windows. Nothing reads the name.
std::string ProgramName(const std::string& path) {
    bool quote = !path.empty() && path.front() == '"';
    for (const char c : path) {
        quote = quote || (c >= 0x01 && c <= 0x20);
    }
    if (!quote) {
        return path;
    }
    std::string name = "\"";
    for (const char c : path) {
        if (c != '"') {
            name += c;
        }
    }
    if (static_cast<unsigned char>(name.back()) >= 0x80) {
        name += '.';
    }
    return name + '"';
}

}  // namespace

std::string BuildProcessCommandLine(
    const std::string& programPath, int argc, const char* const* argv,
    const std::function<std::string(const std::string&)>& hostToWindows) {
    std::string line = ProgramName(programPath);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        line += ' ';
        line += !argument.empty() && argument.front() == '/' ? hostToWindows(argument) : argument;
    }
    return line;
}
