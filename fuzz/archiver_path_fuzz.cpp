// Fuzzes the archiver's program path taken from its registered open command,
// read through the registry layer, under a single- and a double-byte code page.
//
// Run with scripts/fuzz.sh archiver_path.
// sources: handoff/archiver_path.cpp platform/codepage.cpp platform/registry_hive.cpp
// sources: platform/case_tables.cpp platform/utf8.cpp
// sources: tests/support/memory_hive.cpp
#include <cstdint>
#include <cstdlib>
#include <string>

#include "handoff/archiver_path.h"
#include "tests/support/memory_hive.h"

namespace {

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the code page; the rest is the stored command.
    static const UINT kCodePages[] = {CP_UTF8, 1252, 932, 936, 949, 950};
    const CodePage codePage(kCodePages[data[0] % 6]);
    const std::string command(reinterpret_cast<const char*>(data + 1), size - 1);

    MemoryRegistry registry;
    HKEY key = nullptr;
    if (registry.RegCreateKeyA(HKEY_CLASSES_ROOT, "Kestro\\Shell\\Open\\Command", &key) !=
        ERROR_SUCCESS) {
        return 0;
    }
    registry.RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.data()),
                            static_cast<DWORD>(command.size()));
    registry.RegCloseKey(key);

    const CString path = FindArchiverPath(registry, codePage);
    if (path.empty()) {
        return 0;
    }
    // A prefix of the command, ending in the program's name, within the
    // 324-byte buffer.
    const std::string suffix = "\\kestro32.exe";
    Check(path.size() >= suffix.size() && path.size() <= 323);
    Check(path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0);
    Check(path.size() <= command.size());
    Check(path.find('\0') == CString::npos);
    // No quotation mark anywhere: no file's path holds one, and a lone
    // opening one makes the shell look for a file that is not there.
    Check(path.find('"') == CString::npos);
    return 0;
}
