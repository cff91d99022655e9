// Reads one value through the Win32 calls, as bytes.
#pragma once

#include <string>
#include <vector>

#include "platform/registry_store.h"

// The value's bytes in data; the first failing status when it cannot be read.
inline LONG ReadValue(RegistryStore& reg, HKEY root, const std::string& path, const char* name,
                      std::vector<BYTE>* data) {
    HKEY key = nullptr;
    LONG status = reg.RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    DWORD size = 0;
    status = reg.RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        data->resize(size);
        status = reg.RegQueryValueExA(key, name, nullptr, nullptr, data->data(), &size);
    }
    reg.RegCloseKey(key);
    return status;
}
