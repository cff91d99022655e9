// Fuzzes the name taken from a URL that Navigator recorded: the value is read
// back through the registry layer and its last component taken; and the same
// bytes as a URL kept with a downloaded file.
//
// Run with scripts/fuzz.sh url_name.
// sources: handoff/url_name.cpp handoff/file_name.cpp platform/codepage.cpp
// sources: platform/device_name.cpp
// sources: platform/case_tables.cpp platform/utf8.cpp
// sources: platform/registry_hive.cpp tests/support/memory_hive.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handoff/file_name.h"
#include "handoff/url_name.h"
#include "tests/support/memory_hive.h"

namespace {

constexpr const char* kKey =
    "Software\\Netscape\\Netscape Navigator\\Temporary File URL Resolution";
constexpr const char* kTempFile = "C:\\Temp\\ns1A2B.tmp";

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// A usable name is one valid Windows file name: not empty, short enough for
// a path buffer, no character Windows refuses, no trailing dot or blank, no
// device name.
void CheckName(bool found, const CString& name) {
    if (!found) {
        Check(name == "unchanged");
        return;
    }
    Check(!name.empty() && name.size() < MAX_PATH);
    for (char c : name) {
        Check(static_cast<unsigned char>(c) >= 0x20);
        Check(std::strchr("<>:\"/\\|?*", c) == nullptr);
    }
    Check(name.back() != '.' && name.back() != ' ');
    Check(!IsDeviceName(name, CodePage()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the value's type (REG_SZ mostly) and the rest is
    // stored as the value's bytes.
    const DWORD type =
        (data[0] & 7) == 0 ? REG_EXPAND_SZ : ((data[0] & 7) == 1 ? REG_BINARY : REG_SZ);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    MemoryRegistry registry;
    HKEY key = nullptr;
    if (registry.RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) {
        return 0;
    }
    registry.RegSetValueExA(key, kTempFile, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
    registry.RegCloseKey(key);

    CString name = "unchanged";
    const bool found = LookUpUrlName(registry, kTempFile, name);
    CheckName(found, name);
    if (found) {
        Check(type == REG_SZ && bytes.size() <= MAX_PATH);
    }

    // The scan on its own, with a stored size that may overstate the data.
    char buffer[MAX_PATH] = {};
    std::memcpy(buffer, bytes.data(), bytes.size() < MAX_PATH ? bytes.size() : MAX_PATH);
    CString direct = "unchanged";
    CheckName(UrlFileName(buffer, static_cast<DWORD>(bytes.size() + data[0]), direct), direct);

    // The same bytes as the URL a download tool kept with a file, of any
    // length and with any bytes in it.
    CString origin = "unchanged";
    CheckName(OriginUrlFileName(bytes, origin), origin);
    return 0;
}
