// Wraps a registry and makes chosen calls fail, for tests of failure paths.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/registry_store.h"

class FaultyRegistry : public RegistryStore {
public:
    enum class Op { Open, Create, Query, Set, DeleteValue, DeleteKey, Enum, Close };

    explicit FaultyRegistry(RegistryStore& inner) : inner_(inner) {}

    // The nth call (counting from 1) of op fails with code.
    void FailNth(Op op, int n, LONG code = ERROR_ACCESS_DENIED);
    // Every call of op naming this value (query, set, delete value) or this
    // subkey path (open, create) fails with code. Names compare without case.
    void FailName(Op op, const std::string& name, LONG code = ERROR_ACCESS_DENIED);
    // Calls of op made so far, failed ones included.
    int Calls(Op op) const;
    // Keys opened or created and not yet closed.
    int OpenKeys() const { return openKeys_; }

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
    LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                       char* className, DWORD* classLength, FILETIME* lastWriteTime) override;
    LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength,
                       DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) override;
    LONG RegCloseKey(HKEY key) override;

private:
    // Counts the call and returns the injected failure, or ERROR_SUCCESS.
    LONG Check(Op op, const char* name);

    RegistryStore& inner_;
    std::map<Op, int> calls_;
    std::map<std::pair<Op, int>, LONG> nth_;
    std::map<std::pair<Op, std::string>, LONG> named_;
    int openKeys_ = 0;
};
