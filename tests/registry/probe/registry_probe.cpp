// What the registry answers for the cases the registry table was written
// from: texts set without their terminator and read into spare room, the
// default value through RegQueryValueA, and key paths with separators in a
// row, on open, create and delete. A Windows program, not part of the build.
//
//   x86_64-w64-mingw32-g++ -O1 -static -o registry_probe.exe registry_probe.cpp
//   WINEPREFIX=$(mktemp -d) WINEDEBUG=-all /usr/lib/wine/wine64 registry_probe.exe
//
// Its output under Wine 8.0 is registry_probe_wine8.txt beside it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

// Prints the status, type and size, then the first show bytes of buf in hex. show does not depend
// on size, so bytes past what the call wrote print as the 0xCC fill.
static void Dump(const char* label, LONG rc, DWORD type, const BYTE* buf, DWORD size, DWORD show) {
    std::printf("%-40s rc=%ld type=%lu size=%lu bytes=", label, rc, type, size);
    for (DWORD i = 0; i < show; ++i)
        std::printf("%02x", buf[i]);
    std::printf("\n");
}
// The handle to HKCU\Software\Probe; main sets it before any helper runs, and every helper writes
// under it.
HKEY base;
// Stores value "v" with exactly count bytes, which may leave out the terminator, then queries its
// size alone. After that it reads into a 32-byte buffer filled with 0xCC, offering bufsize bytes
// of room, so bufsize must stay within 32.
static void SetQuery(const char* label, DWORD type, const char* data, DWORD count, DWORD bufsize) {
    LONG rc = RegSetValueExA(base, "v", 0, type, (const BYTE*)data, count);
    DWORD t = 0, size = 0;
    LONG q0 = RegQueryValueExA(base, "v", nullptr, &t, nullptr, &size);
    std::printf("%-40s set=%ld sizeonly rc=%ld size=%lu\n", label, rc, q0, size);
    BYTE buf[32];
    std::memset(buf, 0xCC, sizeof buf);
    size = bufsize;
    LONG q = RegQueryValueExA(base, "v", nullptr, &t, buf, &size);
    // Ten bytes are shown even when fewer were stored, so a terminator added after the stored
    // bytes would be visible.
    Dump("   query", q, t, buf, size, 10);
}
static void Path(const char* label, const char* path) {
    HKEY k = nullptr;
    LONG o = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &k);
    if (k)
        RegCloseKey(k);
    k = nullptr;
    LONG oa = RegOpenKeyA(HKEY_CURRENT_USER, path, &k);
    // The 16-bit open may return HKEY_CURRENT_USER itself for a path naming the root, and that
    // handle is not closed.
    if (k && k != HKEY_CURRENT_USER)
        RegCloseKey(k);
    std::printf("%-30s open=%ld open31=%ld\n", label, o, oa);
}
int main() {
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &base, nullptr);
    // The array's bytes after "abc" are zero, so count 4 stores the NUL and count 5 adds one more
    // zero byte.
    char abc[8] = "abc";
    SetQuery("SZ abc count3 buf32", REG_SZ, abc, 3, 32);
    SetQuery("SZ abc count3 buf4", REG_SZ, abc, 3, 4);
    SetQuery("SZ abc count3 buf3", REG_SZ, abc, 3, 3);
    SetQuery("SZ abc count4 buf32", REG_SZ, abc, 4, 32);
    SetQuery("SZ abc count2 buf32", REG_SZ, abc, 2, 32);
    SetQuery("SZ abc count1 buf32", REG_SZ, abc, 1, 32);
    SetQuery("SZ abc count0 buf32", REG_SZ, abc, 0, 32);
    SetQuery("SZ abc count5 buf32", REG_SZ, abc, 5, 32);
    SetQuery("EXPAND abc count3", REG_EXPAND_SZ, abc, 3, 32);
    // Counts 3 and 4 cut this list before its final terminators.
    SetQuery("MULTI a0b count3", REG_MULTI_SZ, "a\0b\0\0", 3, 32);
    SetQuery("MULTI a0b0 count4", REG_MULTI_SZ, "a\0b\0\0", 4, 32);
    SetQuery("BINARY abc count3", REG_BINARY, abc, 3, 32);
    SetQuery("DWORD abc count3", REG_DWORD, abc, 3, 32);
    SetQuery("NONE abc count3", REG_NONE, abc, 3, 32);
    // The data has a NUL inside it: count 4 stores "ab", a NUL and 'c'.
    SetQuery("SZ 'ab\\0c' count4 buf32", REG_SZ, "ab\0c\0", 4, 32);
    SetQuery("SZ 'ab\\0' count3 buf32", REG_SZ, "ab\0c\0", 3, 32);
    SetQuery("SZ a\\0\\0 count2", REG_SZ, "a\0\0", 2, 32);
    SetQuery("SZ e4 count1", REG_SZ, "\xe4", 1, 32);
    // stored without NUL: use binary-ish bytes where data[count] is nonzero
    SetQuery("SZ abcd count3 (next byte d)", REG_SZ, "abcd", 3, 32);
    SetQuery("SZ abcd count3 (next d) buf3", REG_SZ, "abcd", 3, 3);
    SetQuery("SZ abcd count3 (next d) buf4", REG_SZ, "abcd", 3, 4);
    SetQuery("EXPAND abcd count3", REG_EXPAND_SZ, "abcd", 3, 32);
    SetQuery("MULTI abcd count3", REG_MULTI_SZ, "abcd", 3, 32);
    SetQuery("MULTI a0bc count3 next c", REG_MULTI_SZ, "a\0bc", 3, 32);
    // enum value of stored-without-nul
    {
        // The same unterminated text, this time read back through enumeration instead of a query.
        RegSetValueExA(base, "v", 0, REG_SZ, (const BYTE*)"abcd", 3);
        char name[16];
        DWORD nl = sizeof name;
        DWORD t;
        BYTE buf[32];
        std::memset(buf, 0xCC, 32);
        DWORD size = 32;
        LONG rc = RegEnumValueA(base, 0, name, &nl, nullptr, &t, buf, &size);
        Dump("enum SZ abcd count3", rc, t, buf, size, 8);
    }
    // Default value forms and RegQueryValueA
    HKEY d;
    RegCreateKeyExA(base, "Def", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &d, nullptr);
    // Reads the default value of base\Def through RegQueryValueA, naming Def as the subkey; bufsz
    // is the room offered, and withbuf false passes a null buffer.
    auto qv = [&](const char* label, LONG bufsz, bool withbuf) {
        char buf[32];
        std::memset(buf, 0xCC, sizeof buf);
        LONG size = bufsz;
        LONG rc = RegQueryValueA(base, "Def", withbuf ? buf : nullptr, &size);
        Dump(label, rc, 0, (BYTE*)buf, size, 10);
    };
    qv("QV no default buf32", 32, true);
    qv("QV no default nobuf", 0, false);
    // A buffer is given but with no room in it, which differs from the null-buffer case above.
    qv("QV no default buf0", 0, true);
    DWORD n = 0x12345678;
    RegSetValueExA(d, nullptr, 0, REG_DWORD, (BYTE*)&n, 4);
    qv("QV dword buf32", 32, true);
    qv("QV dword buf4", 4, true);
    qv("QV dword buf3", 3, true);
    qv("QV dword nobuf", 0, false);
    RegSetValueExA(d, nullptr, 0, REG_BINARY, (BYTE*)"\x01\x02\x03", 3);
    qv("QV binary3 buf32", 32, true);
    RegSetValueExA(d, nullptr, 0, REG_MULTI_SZ, (BYTE*)"a\0b\0\0", 5);
    qv("QV multi buf32", 32, true);
    RegSetValueExA(d, nullptr, 0, REG_EXPAND_SZ, (BYTE*)"%X%", 4);
    qv("QV expand buf32", 32, true);
    RegSetValueExA(d, nullptr, 0, REG_SZ, (BYTE*)"abc", 4);
    qv("QV sz buf32", 32, true);
    qv("QV sz buf4", 4, true);
    qv("QV sz buf3", 3, true);
    qv("QV sz nobuf", 0, false);
    // Stores only "abc", without a terminator, so the query shows whether one is added.
    RegSetValueExA(d, nullptr, 0, REG_SZ, (BYTE*)"abcd", 3);
    qv("QV sz-no-nul(abc) buf32", 32, true);
    qv("QV sz-no-nul(abc) buf3", 3, true);
    RegSetValueExA(d, nullptr, 0, REG_NONE, (BYTE*)"", 0);
    qv("QV none0 buf32", 32, true);
    {
        char buf[32];
        LONG size = 32;
        // A null subkey reads base's own default value, which was never set.
        LONG rc = RegQueryValueA(base, nullptr, buf, &size);
        std::printf("QV null subkey on base(no default) rc=%ld size=%ld\n", rc, size);
        // size carries over whatever the previous call left in it.
        rc = RegQueryValueA(base, "Absent", buf, &size);
        std::printf("QV absent subkey rc=%ld\n", rc);
    }
    RegCloseKey(d);
    // Paths
    Path("plain", "Software\\Probe");
    Path("trailing", "Software\\Probe\\");
    Path("two trailing", "Software\\Probe\\\\");
    Path("leading", "\\Software\\Probe");
    Path("doubled", "Software\\\\Probe");
    Path("tripled", "Software\\\\\\Probe");
    Path("only sep", "\\");
    Path("two seps", "\\\\");
    Path("doubled missing", "Software\\\\Absent");
    Path("forward slash", "Software/Probe");
    // Create forms
    const char* creates[] = {"Software\\Probe\\C1\\",   "Software\\\\Probe\\\\C2",
                             "\\Software\\Probe\\C3",   "Software\\Probe\\C4\\\\",
                             "Software\\Probe\\\\\\C5", "Software\\Probe\\C6\\\\X"};
    for (const char* c : creates) {
        HKEY k = nullptr;
        DWORD disp = 0;
        LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, c, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                  &disp);
        if (k)
            RegCloseKey(k);
        HKEY k2 = nullptr;
        LONG rc31 = RegCreateKeyA(HKEY_CURRENT_USER, c, &k2);
        if (k2)
            RegCloseKey(k2);
        std::printf("create %-28s rc=%ld disp=%lu create31=%ld\n", c, rc, disp, rc31);
    }
    // what subkeys exist under Probe
    for (DWORD i = 0;; ++i) {
        char name[300];
        DWORD nl = sizeof name;
        if (RegEnumKeyExA(base, i, name, &nl, nullptr, nullptr, nullptr, nullptr))
            break;
        std::printf("  subkey [%s]\n", name);
    }
    // delete forms
    RegCreateKeyA(base, "D1", &d);
    RegCloseKey(d);
    RegCreateKeyA(base, "D2", &d);
    RegCloseKey(d);
    RegCreateKeyA(base, "D3", &d);
    RegCloseKey(d);
    RegCreateKeyA(base, "D4\\E", &d);
    RegCloseKey(d);
    RegCreateKeyA(base, "D5\\E", &d);
    RegCloseKey(d);
    std::printf("delete trailing D1\\ rc=%ld\n", RegDeleteKeyA(base, "D1\\"));
    std::printf("delete leading \\D2 rc=%ld\n", RegDeleteKeyA(base, "\\D2"));
    std::printf("delete doubled D4\\\\E rc=%ld\n", RegDeleteKeyA(base, "D4\\\\E"));
    std::printf("delete D3 via HKCU doubled rc=%ld\n",
                RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\\\Probe\\D3"));
    // The three tree deletes on D5 run in order, so each later one sees the outcome of the earlier
    // ones.
    std::printf("deltree doubled D5\\\\E rc=%ld\n", RegDeleteTreeA(base, "D5\\\\E"));
    std::printf("deltree leading \\D5 rc=%ld\n", RegDeleteTreeA(base, "\\D5"));
    std::printf("deltree trailing D5\\ rc=%ld\n", RegDeleteTreeA(base, "D5\\"));
    for (DWORD i = 0;; ++i) {
        char name[300];
        DWORD nl = sizeof name;
        if (RegEnumKeyExA(base, i, name, &nl, nullptr, nullptr, nullptr, nullptr))
            break;
        std::printf("  subkey [%s]\n", name);
    }
    // non-ascii name folding
    RegSetValueExA(base, "\xe4pfel", 0, REG_SZ, (BYTE*)"x", 2);
    DWORD size = 0;
    std::printf("query \\xc4PFEL rc=%ld\n",
                RegQueryValueExA(base, "\xc4PFEL", nullptr, nullptr, nullptr, &size));
    return 0;
}
