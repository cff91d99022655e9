// A stand-in for the archiver on Windows: records how it was started (its
// command line, arguments and working folder) in started.txt beside itself,
// written whole under another name first, then renamed into place.
// clang-format off
#include <windows.h>
// clang-format on

#include <string>

int main(int argc, char** argv) {
    char own[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
    std::string folder(own, length);
    folder.erase(folder.find_last_of('\\') + 1);
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);

    std::string record = std::string("cmdline=") + GetCommandLineA() + "\r\n";
    record += std::string("cwd=") + cwd + "\r\n";
    for (int i = 1; i < argc; ++i) {
        record += std::string("arg=") + argv[i] + "\r\n";
    }
    const std::string part = folder + "started.part";
    const std::string done = folder + "started.txt";
    HANDLE file = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 3;
    }
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExA(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
