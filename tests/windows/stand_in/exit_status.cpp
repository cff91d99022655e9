// Runs a program and writes its Windows exit code into a file, for checks
// whose Wine runs under emulation: there the server may end a process that
// has finished before the process ends itself, and the Unix status (137)
// then says nothing about how the program ended. The rest of this program's
// own command line, exactly as it came, is the program's command line; its
// standard handles are this one's. The file, named by QUILMERA_EXIT_FILE,
// gets the exit code in decimal, or "not started: ERROR" when the program
// could not be started.
//   QUILMERA_EXIT_FILE='Z:\tmp\rc' exit_status.exe PROGRAM [ARGUMENTS]
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

// The command line past its first word, which the system splits off as
// argv[0] does: up to the closing quote when it begins with one, else up to
// the first blank; the blanks after it go too.
const char* PastFirstWord(const char* line) {
    if (*line == '"') {
        ++line;
        while (*line != '\0' && *line != '"') {
            ++line;
        }
        if (*line == '"') {
            ++line;
        }
    } else {
        while (*line != '\0' && *line != ' ' && *line != '\t') {
            ++line;
        }
    }
    while (*line == ' ' || *line == '\t') {
        ++line;
    }
    return line;
}

bool Record(const std::string& file, const std::string& text) {
    HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "exit_status.exe: cannot write %s (error %lu)\n", file.c_str(),
                     GetLastError());
        return false;
    }
    DWORD written = 0;
    const bool whole =
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    return CloseHandle(out) && whole;
}

}  // namespace

int main() {
    const DWORD needed = GetEnvironmentVariableA("QUILMERA_EXIT_FILE", nullptr, 0);
    if (needed == 0) {
        std::fprintf(stderr, "exit_status.exe: QUILMERA_EXIT_FILE names no file\n");
        return 2;
    }
    std::string file(needed, '\0');
    file.resize(GetEnvironmentVariableA("QUILMERA_EXIT_FILE", file.data(), needed));
    // CreateProcessA may write into the command line it is given: a copy.
    std::string command = PastFirstWord(GetCommandLineA());
    if (command.empty()) {
        std::fprintf(stderr, "usage: exit_status.exe PROGRAM [ARGUMENTS]\n");
        return 2;
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        const DWORD error = GetLastError();
        std::fprintf(stderr, "exit_status.exe: cannot start %s (error %lu)\n", command.c_str(),
                     error);
        return Record(file, "not started: " + std::to_string(error) + "\n") ? 1 : 2;
    }
    CloseHandle(process.hThread);
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!ended) {
        std::fprintf(stderr, "exit_status.exe: lost %s (error %lu)\n", command.c_str(),
                     GetLastError());
        return 2;
    }
    return Record(file, std::to_string(code) + "\n") ? 0 : 2;
}
