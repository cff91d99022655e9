/*
 * Gives Win32Registry the registry's own signatures and hands each call to the plain-typed w32
 * functions, which alone talk to the system. Keys cross as void* handles in both directions.
 * Arguments the w32 layer does not take, the reserved words and security attributes, are dropped.
 * The last-write time comes back as two 32-bit words, low first, and is rebuilt into a FILETIME
 * here. Status codes pass back unchanged.
 */
#include "platform/win32/win32_registry.h"

#include "platform/win32/win32_api.h"

namespace {

// The key's value as a handle. The predefined roots keep their number and are mapped to the
// system's roots inside w32.
w32::Handle Native(HKEY key) {
    return static_cast<w32::Handle>(key);
}

}  // namespace

LONG Win32Registry::RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM desired,
                                  HKEY* result) {
    w32::Handle opened = nullptr;
    // *result is set from whatever the call left, null if nothing was opened.
    const LONG status = w32::RegOpenKeyExA(Native(key), subKey, options, desired, &opened);
    *result = static_cast<HKEY>(opened);
    return status;
}

LONG Win32Registry::RegCreateKeyExA(HKEY key, const char* subKey, DWORD /*reserved*/,
                                    char* className, DWORD options, REGSAM desired,
                                    const void* /*security*/, HKEY* result, DWORD* disposition) {
    // The reserved word and security attributes go no further; the key is created with default
    // security.
    w32::Handle opened = nullptr;
    const LONG status = w32::RegCreateKeyExA(Native(key), subKey, className, options, desired,
                                             &opened, disposition);
    *result = static_cast<HKEY>(opened);
    return status;
}

LONG Win32Registry::RegQueryValueExA(HKEY key, const char* valueName, DWORD* /*reserved*/,
                                     DWORD* type, BYTE* data, DWORD* dataSize) {
    return w32::RegQueryValueExA(Native(key), valueName, type, data, dataSize);
}

LONG Win32Registry::RegSetValueExA(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                                   const BYTE* data, DWORD dataSize) {
    return w32::RegSetValueExA(Native(key), valueName, type, data, dataSize);
}

LONG Win32Registry::RegDeleteValueA(HKEY key, const char* valueName) {
    return w32::RegDeleteValueA(Native(key), valueName);
}

LONG Win32Registry::RegDeleteKeyA(HKEY key, const char* subKey) {
    return w32::RegDeleteKeyA(Native(key), subKey);
}

LONG Win32Registry::RegDeleteTreeA(HKEY key, const char* subKey) {
    return w32::RegDeleteTreeA(Native(key), subKey);
}

LONG Win32Registry::RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength,
                                  DWORD* /*reserved*/, char* className, DWORD* classLength,
                                  FILETIME* lastWriteTime) {
    // A local pair always receives the time, so the w32 call never sees null. It is copied out
    // only when the caller asked, low word into FILETIME's first field.
    std::uint32_t written[2] = {};
    const LONG status =
        w32::RegEnumKeyExA(Native(key), index, name, nameLength, className, classLength, written);
    if (lastWriteTime != nullptr) {
        *lastWriteTime = FILETIME{written[0], written[1]};
    }
    return status;
}

LONG Win32Registry::RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength,
                                  DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* dataSize) {
    return w32::RegEnumValueA(Native(key), index, valueName, valueNameLength, type, data, dataSize);
}

LONG Win32Registry::RegCloseKey(HKEY key) {
    return w32::RegCloseKey(Native(key));
}
