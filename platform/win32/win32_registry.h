// The registry on Windows: each call goes to advapi32 as it is, under the
// real HKEY_CURRENT_USER and HKEY_CLASSES_ROOT.
#pragma once

#include "platform/registry_store.h"

// Each method takes the argument list of the advapi32 function it is named after and returns that
// function's LONG status, ERROR_SUCCESS or a system error code, so a RegistryStore user gets the
// same results here as from the system.
class Win32Registry : public RegistryStore {
public:
    LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM desired,
                       HKEY* result) override;
    LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className,
                         DWORD options, REGSAM desired, const void* security, HKEY* result,
                         DWORD* disposition) override;
    LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                          DWORD* dataSize) override;
    LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                        const BYTE* data, DWORD dataSize) override;
    LONG RegDeleteValueA(HKEY key, const char* valueName) override;
    LONG RegDeleteKeyA(HKEY key, const char* subKey) override;
    LONG RegDeleteTreeA(HKEY key, const char* subKey) override;
    // RegEnumKeyExA and RegEnumValueA walk a key by index from 0, and the system answers
    // ERROR_NO_MORE_ITEMS once the index passes the last entry.
    LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                       char* className, DWORD* classLength, FILETIME* lastWriteTime) override;
    LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength,
                       DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) override;
    LONG RegCloseKey(HKEY key) override;
};
