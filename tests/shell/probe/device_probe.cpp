// What each call the program makes answers for a device name (AUX, CON, NUL,
// PRN, COMn, LPTn, CONIN$, CONOUT$, with and without an extension) in a
// folder, and for the device namespace (\\.\aux): GetFullPathNameA,
// FindFirstFileA, GetFileAttributesA, _stat, CreateDirectoryA, DeleteFileA,
// SHFileOperationA's move onto the name, and ShellExecuteA. A Windows
// program, not part of the build: tests/tables/device_names_table_test.cpp
// was written from it.
//
//   x86_64-w64-mingw32-g++ -O1 -static -o device_probe.exe device_probe.cpp -lshell32
//   WINEPREFIX=$(mktemp -d) WINEDEBUG=-all /usr/lib/wine/wine64 device_probe.exe
//
// Its output under Wine 8.0 is device_probe_wine8.txt beside it, measured on
// a machine with one serial port (/dev/ttyS0, which Wine makes COM1 and AUX)
// and no parallel port.
// clang-format off
#include <windows.h>  // first: shellapi.h builds on it
#include <shellapi.h>
#include <sys/stat.h>
// clang-format on

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

std::string Esc(const std::string& t) {
    std::string o;
    for (unsigned char c : t) {
        char b[8];
        if (c < 0x20 || c >= 0x7f) {
            snprintf(b, 8, "\\x%02x", c);
            o += b;
        } else
            o += (char)c;
    }
    return o;
}
bool Exists(const std::string& p) {
    return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}
void DeviceNamespace();

int main() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    CreateDirectoryA("C:\\Names", nullptr);
    SetCurrentDirectoryA("C:\\Names");
    std::vector<std::string> names = {
        "plain.zip",  "aux",           "aux.zip",    "AUX.ZIP",    "con",       "con.tar.gz",
        "NUL.tar.gz", "nul",           "com1.zip",   "com1",       "com2.zip",  "lpt1",
        "prn.",       "prn",           "conin$",     "conout$",    "con ",      "aux .zip",
        "com0.zip",   "auxiliary.zip", "aux\\x.zip", "nul\\x.zip", "com\xb9",   "clock$",
        "aux.",       "aux:",          "con:",       "Lpt9.txt",   "conin$.zip"};
    int n = 0;
    for (const std::string& name : names) {
        std::string full = "C:\\Names\\" + name;
        char buf[300];
        char* part = nullptr;
        DWORD r = GetFullPathNameA(full.c_str(), 300, buf, &part);
        std::string fp = r ? buf : "";
        std::printf("[%s]\n  fullpath(abs) r=%lu '%s' part=%ld\n", Esc(name).c_str(), r,
                    Esc(fp).c_str(), part ? (long)(part - buf) : -1L);
        part = nullptr;
        r = GetFullPathNameA(name.c_str(), 300, buf, &part);
        fp = r ? buf : "";
        std::printf("  fullpath(rel) r=%lu '%s' part=%ld\n", r, Esc(fp).c_str(),
                    part ? (long)(part - buf) : -1L);
        WIN32_FIND_DATAA fd;
        SetLastError(0);
        HANDLE h = FindFirstFileA(full.c_str(), &fd);
        DWORD e = GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            std::printf("  find ok name='%s' attr=0x%lx\n", Esc(fd.cFileName).c_str(),
                        fd.dwFileAttributes);
            FindClose(h);
        } else
            std::printf("  find fail err=%lu\n", e);
        DWORD attr = GetFileAttributesA(full.c_str());
        e = GetLastError();
        std::printf("  attrs=0x%lx err=%lu\n", attr, attr == INVALID_FILE_ATTRIBUTES ? e : 0);
        struct _stat st {};
        errno = 0;
        int sr = _stat(full.c_str(), &st);
        std::printf("  _stat rc=%d errno=%d mode=0%o\n", sr, sr ? errno : 0, sr ? 0 : st.st_mode);
        // mkdir in own folder
        char folder[64];
        snprintf(folder, 64, "C:\\Names\\d%03d", n++);
        CreateDirectoryA(folder, nullptr);
        std::string target = std::string(folder) + "\\" + name;
        SetLastError(0);
        BOOL ok = CreateDirectoryA(target.c_str(), nullptr);
        e = GetLastError();
        std::printf("  mkdir ok=%d err=%lu\n", ok, ok ? 0 : e);
        SetLastError(0);
        ok = DeleteFileA(target.c_str());
        e = GetLastError();
        std::printf("  delete ok=%d err=%lu\n", ok, ok ? 0 : e);
        // move
        snprintf(folder, 64, "C:\\Names\\m%03d", n);
        CreateDirectoryA(folder, nullptr);
        std::string src = std::string(folder) + "\\src.zip";
        HANDLE f = CreateFileA(src.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD w;
        WriteFile(f, "bytes", 5, &w, nullptr);
        CloseHandle(f);
        std::string from = src;
        from.push_back('\0');
        std::string to = std::string(folder) + "\\" + name;
        to.push_back('\0');
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_MOVE;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        op.fFlags = 0;
        int mr = SHFileOperationA(&op);
        std::printf("  shmove rc=%d aborted=%d src_kept=%d\n", mr, op.fAnyOperationsAborted,
                    (int)Exists(src));
        // delete an existing file through a device name path? DeleteFileA on full (in Names)
        std::fflush(stdout);
    }
    // ShellExecute with device-named program and working folder
    const char* progs[] = {"C:\\Names\\aux.zip", "C:\\Names\\con", "C:\\Names\\nul.exe", "aux"};
    for (const char* p : progs) {
        HINSTANCE r = ShellExecuteA(nullptr, "open", p, nullptr, "C:\\Names", SW_SHOWNORMAL);
        std::printf("shellexecute prog=%s rc=%ld\n", p, (long)(INT_PTR)r);
        std::fflush(stdout);
    }
    HINSTANCE r = ShellExecuteA(nullptr, "open", "C:\\windows\\system32\\cmd.exe", "/c exit",
                                "C:\\Names\\aux", SW_SHOWNORMAL);
    std::printf("shellexecute cmd dir=aux rc=%ld\n", (long)(INT_PTR)r);
    DeviceNamespace();
    return 0;
}

void DeviceNamespace() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    CreateDirectoryA("C:\\Names", nullptr);
    const char* paths[] = {"\\\\.\\aux",  "\\\\.\\con",       "\\\\.\\nul",       "\\\\.\\prn",
                           "\\\\.\\lpt1", "\\\\.\\conin$",    "\\\\.\\AUX",       "\\\\.\\aux\\x",
                           "\\\\.\\zzz",  "\\\\.\\C:\\Names", "C:\\Names\\aux\\", "aux",
                           "C:aux.zip"};
    for (const char* p : paths) {
        char buf[300];
        char* part = nullptr;
        DWORD r = GetFullPathNameA(p, 300, buf, &part);
        std::printf("[%s] fullpath r=%lu '%s' part=%ld\n", p, r, r ? buf : "",
                    part ? (long)(part - buf) : -1L);
        WIN32_FIND_DATAA fd;
        SetLastError(0);
        HANDLE h = FindFirstFileA(p, &fd);
        DWORD e = GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            std::printf("  find ok '%s' attr=0x%lx\n", fd.cFileName, fd.dwFileAttributes);
            FindClose(h);
        } else
            std::printf("  find fail %lu\n", e);
        struct _stat st {};
        errno = 0;
        int sr = _stat(p, &st);
        std::printf("  _stat %d errno=%d mode=0%o\n", sr, sr ? errno : 0, sr ? 0 : st.st_mode);
        SetLastError(0);
        BOOL ok = DeleteFileA(p);
        e = GetLastError();
        std::printf("  delete %d err=%lu\n", ok, ok ? 0 : e);
        SetLastError(0);
        ok = CreateDirectoryA(p, nullptr);
        e = GetLastError();
        std::printf("  mkdir %d err=%lu\n", ok, ok ? 0 : e);
        std::fflush(stdout);
    }
    // a real file named like a device on the host: cannot make one from Windows; skip
}
