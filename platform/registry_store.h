// The registry as the program sees it: the Win32 registry calls, with their
// names, argument order and result codes. Implementations: the hosted SQLite
// hive, an in-memory hive for tests, and (later) a pass-through to Win32.
#pragma once

#include "platform/win32_types.h"

class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    virtual LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM desired,
                               HKEY* result) = 0;
    virtual LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className,
                                 DWORD options, REGSAM desired, const void* security, HKEY* result,
                                 DWORD* disposition) = 0;
    // Without a data buffer only the size is reported. With one that is too
    // small: ERROR_MORE_DATA, the needed size, and no data written.
    virtual LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type,
                                  BYTE* data, DWORD* dataSize) = 0;
    virtual LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                                const BYTE* data, DWORD dataSize) = 0;
    virtual LONG RegDeleteValueA(HKEY key, const char* valueName) = 0;
    // Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
    virtual LONG RegDeleteKeyA(HKEY key, const char* subKey) = 0;
    // Deletes a key with everything below it; with an empty subKey, the
    // contents of key itself.
    virtual LONG RegDeleteTreeA(HKEY key, const char* subKey) = 0;
    virtual LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength,
                               DWORD* reserved, char* className, DWORD* classLength,
                               FILETIME* lastWriteTime) = 0;
    virtual LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength,
                               DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) = 0;
    virtual LONG RegCloseKey(HKEY key) = 0;

    // The Windows 3.1 forms, defined over the calls above as Win32 defines them.
    LONG RegOpenKeyA(HKEY key, const char* subKey, HKEY* result);
    LONG RegCreateKeyA(HKEY key, const char* subKey, HKEY* result);
    // Reads the default (unnamed) value of key\subKey: its bytes, whatever its
    // type; a key without one reads as the empty text.
    LONG RegQueryValueA(HKEY key, const char* subKey, char* data, LONG* dataSize);
};
