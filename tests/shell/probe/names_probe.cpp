// What Windows answers when a name it refuses is created: CreateDirectoryA,
// MoveFileExA and SHFileOperationA (FO_MOVE) with each name, and which entry,
// if any, each call left in its folder. A Windows program, not part of the
// build: the rows of tests/shell/names_test.cpp were measured with it.
//
//   x86_64-w64-mingw32-g++ -O1 -static -o names_probe.exe names_probe.cpp -lshell32
//   WINEPREFIX=$(mktemp -d) WINEDEBUG=-all /usr/lib/wine/wine64 names_probe.exe
//
// Its output under Wine 8.0 is names_probe_wine8.txt beside it.
//
// Each case runs in a folder of its own (C:\names-probe\NNN), with a file
// src.txt in it as the source of the two moves; the output is one line per
// case and call: the name (C escapes), the result, GetLastError and the
// entries the folder then holds (a folder with a "/" after its name).
// clang-format off
#include <windows.h>  // first: shellapi.h builds on it
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char buffer[8];
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
            // A hex escape swallows the hex digits after it: end it.
            out += "\" \"";
        } else {
            out += static_cast<char>(c);
        }
    }
    // Empty joins of the form "" "" are harmless; tidy the usual case.
    const std::string empty = "\" \"";
    if (out.size() >= empty.size() &&
        out.compare(out.size() - empty.size(), empty.size(), empty) == 0) {
        out.erase(out.size() - empty.size());
    }
    return out;
}

std::string Entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name != "." && name != "..") {
                names.push_back(name +
                                ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
            }
        } while (FindNextFileA(search, &data));
        FindClose(search);
    }
    std::string out;
    for (const std::string& name : names) {
        out += (out.empty() ? "" : "|") + Escape(name);
    }
    return out;
}

void MakeSource(const std::string& folder) {
    HANDLE file = CreateFileA((folder + "\\src.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, "bytes", 5, &written, nullptr);
    CloseHandle(file);
}

int counter = 0;

std::string NewFolder() {
    char name[64];
    std::snprintf(name, sizeof name, "C:\\names-probe\\%03d", counter++);
    CreateDirectoryA(name, nullptr);
    MakeSource(name);
    return name;
}

void Report(const char* call, const std::string& name, long result, DWORD error,
            const std::string& folder) {
    std::printf("%-8s \"%s\" result=%ld error=%lu entries=[%s]\n", call, Escape(name).c_str(),
                result, error, Entries(folder).c_str());
    std::fflush(stdout);
}

void Probe(const std::string& name) {
    {
        const std::string folder = NewFolder();
        SetLastError(0);
        const BOOL ok = CreateDirectoryA((folder + "\\" + name).c_str(), nullptr);
        const DWORD error = GetLastError();
        Report("mkdir", name, ok, ok ? 0 : error, folder);
    }
    {
        const std::string folder = NewFolder();
        SetLastError(0);
        const BOOL ok =
            MoveFileExA((folder + "\\src.txt").c_str(), (folder + "\\" + name).c_str(), 0);
        const DWORD error = GetLastError();
        Report("movefile", name, ok, ok ? 0 : error, folder);
    }
    {
        const std::string folder = NewFolder();
        std::string from = folder + "\\src.txt";
        std::string to = folder + "\\" + name;
        from.push_back('\0');
        to.push_back('\0');
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_MOVE;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        SetLastError(0);
        const int result = SHFileOperationA(&op);
        const DWORD error = GetLastError();
        std::printf("%-8s \"%s\" result=%d aborted=%d lasterror=%lu entries=[%s]\n", "shmove",
                    Escape(name).c_str(), result, op.fAnyOperationsAborted, error,
                    Entries(folder).c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    CreateDirectoryA("C:\\names-probe", nullptr);
    std::vector<std::string> names = {
        "plain",
        "a<b",
        "a>b",
        "a:b",
        "a\"b",
        "a/b",
        "a\\b",
        "a|b",
        "a?b",
        "a*b",
        // Trailing and leading dots and blanks.
        "foo.",
        "foo..",
        "foo ",
        "foo  ",
        "foo. ",
        "foo .",
        "foo. . .",
        ".foo",
        " foo",
        "a .b",
        ".",
        "..",
        "...",
        " ",
        ". ",
        // Device names, with and without an extension, in any case.
        "aux",
        "con",
        "nul",
        "prn",
        "AUX",
        "Con",
        "NuL",
        "pRn",
        "con.txt",
        "nul.zip",
        "aux.tar.gz",
        "con ",
        "con.",
        "con .txt",
        "conin$",
        "conout$",
        "CONIN$.txt",
        "CONOUT$",
        "com0",
        "com10",
        "lpt0",
        "lpt10",
        "conx",
        "auxiliary",
        "nul1",
        "xcon",
        "com1.zip",
        "COM9",
        "lpt1.txt",
        "LPT9",
        " con",
        "con  .zip",
        "con.txt.",
        "CoM1 .x",
        "nul.",
        "lpt1 ",
        "com1:",
        "conin$ ",
        "con..txt",
        "com\xb9",
        "lpt\xb2",
        "com\xb3.zip",
        "clock$",
        "config$",
        // In a folder that is not there.
        "missing\\con",
        "missing\\nul.zip",
        "missing\\a<b",
        "missing\\foo.",
    };
    for (int n = 1; n <= 9; ++n) {
        names.push_back("com" + std::to_string(n));
        names.push_back("lpt" + std::to_string(n));
    }
    for (int c = 1; c < 0x20; ++c) {
        names.push_back(std::string("a") + static_cast<char>(c) + "b");
    }
    names.push_back(
        "a\x7f"
        "b");
    for (const std::string& name : names) {
        Probe(name);
    }
    return 0;
}
