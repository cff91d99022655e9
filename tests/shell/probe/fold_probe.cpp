// How Windows folds letters beyond A to Z, and the form of its short names:
// CharLowerA and CharUpperA over every byte and double-byte unit of the ANSI
// code page, which bytes FindFirstFileA and registry key and value names take
// as the same letter, CharUpperW and CharLowerW over the basic plane, and the
// short names GetShortPathNameA gives. A Windows program, not part of the
// build: platform/case_tables.cpp is made from its output by
// scripts/case_tables.py.
//
//   x86_64-w64-mingw32-g++ -O1 -static -o fold_probe.exe fold_probe.cpp
//   WINEPREFIX=$(mktemp -d) WINEDEBUG=-all LANG=ja_JP.UTF-8 wine64 fold_probe.exe lower
//
// The ANSI code page follows LANG when the prefix is made (the locale must be
// installed, or Wine falls back to 1252; for 1252, LANG=en_US.UTF-8 with
// LC_CTYPE=C.UTF-8 keeps host file names in UTF-8); modes: lower, find, reg, short,
// unicode, all (all but unicode). Its output under Wine 8.0 is in
// fold_probe_wine8_*.txt beside it.
#include <windows.h>

#include <cstdio>
#include <string>
int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "all";
    std::printf("acp %u\n", GetACP());
    if (mode == "all" || mode == "lower") {
        // CharLowerA / CharUpperA over single bytes, and double-byte units.
        for (int b = 1; b < 256; ++b) {
            if (IsDBCSLeadByte((BYTE)b))
                continue;
            char t[2] = {(char)b, 0};
            CharLowerA(t);
            char u[2] = {(char)b, 0};
            CharUpperA(u);
            if ((BYTE)t[0] != b || (BYTE)u[0] != b)
                std::printf("byte %02x lower %02x upper %02x\n", b, (BYTE)t[0], (BYTE)u[0]);
        }
        for (int lead = 0x81; lead < 256; ++lead) {
            if (!IsDBCSLeadByte((BYTE)lead))
                continue;
            for (int trail = 0x40; trail < 256; ++trail) {
                char t[3] = {(char)lead, (char)trail, 0};
                CharLowerA(t);
                char u[3] = {(char)lead, (char)trail, 0};
                CharUpperA(u);
                unsigned unit = lead << 8 | trail;
                unsigned lo = (BYTE)t[0] << 8 | (BYTE)t[1];
                unsigned up = (BYTE)u[0] << 8 | (BYTE)u[1];
                if (lo != unit || up != unit || t[2] || u[2])
                    std::printf("unit %04x lower %04x upper %04x\n", unit, lo, up);
            }
        }
    }
    if (mode == "all" || mode == "find") {
        CreateDirectoryA("C:\\fold", nullptr);
        for (int b = 0x80; b < 256; ++b) {
            char dir[64];
            std::snprintf(dir, sizeof dir, "C:\\fold\\%02x", b);
            CreateDirectoryA(dir, nullptr);
            std::string file = std::string(dir) + "\\f" + (char)b;
            HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                std::printf("find %02x create failed %lu\n", b, GetLastError());
                continue;
            }
            CloseHandle(h);
        }
        for (int b = 0x80; b < 256; ++b) {
            for (int c = 0x80; c < 256; ++c) {
                if (c == b)
                    continue;
                char path[64];
                std::snprintf(path, sizeof path, "C:\\fold\\%02x\\f%c", b, (char)c);
                WIN32_FIND_DATAA fd;
                HANDLE h = FindFirstFileA(path, &fd);
                if (h != INVALID_HANDLE_VALUE) {
                    std::printf("find on-disk %02x found-by %02x\n", b, c);
                    FindClose(h);
                }
            }
        }
    }
    if (mode == "all" || mode == "reg") {
        // A key per byte, so a hit means folding.
        for (int b = 0x80; b < 256; ++b) {
            char kname[32];
            std::snprintf(kname, sizeof kname, "Software\\FoldProbe%02x", b);
            HKEY k;
            RegCreateKeyA(HKEY_CURRENT_USER, kname, &k);
            char name[3] = {'v', (char)b, 0};
            RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)"x", 2);
            char sub[3] = {'k', (char)b, 0};
            HKEY s;
            RegCreateKeyA(k, sub, &s);
            RegCloseKey(s);
            for (int c = 0x80; c < 256; ++c) {
                if (c == b)
                    continue;
                char other[3] = {'v', (char)c, 0};
                if (RegQueryValueExA(k, other, nullptr, nullptr, nullptr, nullptr) == 0)
                    std::printf("regvalue stored %02x found-by %02x\n", b, c);
                char otherKey[3] = {'k', (char)c, 0};
                if (RegOpenKeyA(k, otherKey, &s) == 0) {
                    std::printf("regkey stored %02x found-by %02x\n", b, c);
                    RegCloseKey(s);
                }
            }
            RegCloseKey(k);
        }
    }
    if (mode == "all" || mode == "short") {
        CreateDirectoryA("C:\\sn", nullptr);
        const char* names[] = {"averylongfilename.archive.zip",
                               "averylongfile.zip",
                               "averylongfilename.archive2.zip",
                               "averylongother.zip",
                               "AVERYLONGFILE.ZIP.txt",
                               "a b.zip",
                               "\xe4pfel kuchen.zip",
                               "longer name without ext",
                               ".hidden",
                               "x.tar.gz",
                               "Kastro Archiv"};
        char first[MAX_PATH] = "";
        for (const char* n : names) {
            std::string p = std::string("C:\\sn\\") + n;
            HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            CloseHandle(h);
            char shortPath[MAX_PATH];
            DWORD r = GetShortPathNameA(p.c_str(), shortPath, MAX_PATH);
            WIN32_FIND_DATAA fd;
            HANDLE f = FindFirstFileA(p.c_str(), &fd);
            std::printf("short \"%s\" -> %lu \"%s\" alt \"%s\"\n", n, r, shortPath,
                        f != INVALID_HANDLE_VALUE ? fd.cAlternateFileName : "?");
            FindClose(f);
            if (!first[0])
                std::snprintf(first, sizeof first, "%s", shortPath);
        }
        WIN32_FIND_DATAA fd;
        HANDLE f = FindFirstFileA(first, &fd);
        std::printf("first short %s now finds \"%s\"\n", first,
                    f != INVALID_HANDLE_VALUE ? fd.cFileName : "(none)");
        FindClose(f);
        // Same long name in two folders: same short name?
        CreateDirectoryA("C:\\sn2", nullptr);
        HANDLE h = CreateFileA("C:\\sn2\\averylongfilename.archive.zip", GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, 0, nullptr);
        CloseHandle(h);
        char sp[MAX_PATH];
        GetShortPathNameA("C:\\sn2\\averylongfilename.archive.zip", sp, MAX_PATH);
        std::printf("other folder: %s\n", sp);
        // A file literally named like the short form.
        std::string literal = first;
        h = CreateFileA(literal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        std::printf("create literal %s -> %s %lu\n", literal.c_str(),
                    h == INVALID_HANDLE_VALUE ? "fails" : "ok", GetLastError());
        CloseHandle(h);
        // Case variants of the long name give the same short?
        CreateDirectoryA("C:\\sn3", nullptr);
        h = CreateFileA("C:\\sn3\\AVERYLONGFILENAME.ARCHIVE.ZIP", GENERIC_WRITE, 0, nullptr,
                        CREATE_NEW, 0, nullptr);
        CloseHandle(h);
        GetShortPathNameA("C:\\sn3\\AVERYLONGFILENAME.ARCHIVE.ZIP", sp, MAX_PATH);
        std::printf("upper-case long name: %s\n", sp);
    }
    if (mode == "unicode") {
        // CharUpperW and CharLowerW over the basic plane, one line per unit that changes.
        for (unsigned u = 1; u < 0x10000; ++u) {
            if (u >= 0xD800 && u < 0xE000)
                continue;
            WCHAR t[2] = {(WCHAR)u, 0};
            CharUpperW(t);
            WCHAR l[2] = {(WCHAR)u, 0};
            CharLowerW(l);
            if (t[0] != u || l[0] != u)
                std::printf("w %04x upper %04x lower %04x\n", u, t[0], l[0]);
        }
    }
    return 0;
}
