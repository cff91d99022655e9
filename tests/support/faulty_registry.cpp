/*
 * Wraps the registry inner_ so tests can make chosen calls fail. Each call first passes through
 * Check. Check counts the calls of each operation and returns an error set up for the nth call or
 * for a given name. That error is returned before inner_ is reached. openKeys_ rises with each
 * successful open or create and falls with each successful close of a key other than a predefined
 * root, so tests can see keys left open.
 */
#include "tests/support/faulty_registry.h"

#include "platform/registry_hive.h"

// n counts from 1 over calls of one operation, matching the counter that Check increments. Setting
// the same pair again replaces the code.
void FaultyRegistry::FailNth(Op op, int n, LONG code) {
    nth_[{op, n}] = code;
}

void FaultyRegistry::FailName(Op op, const std::string& name, LONG code) {
    // The name is folded, so a match ignores case.
    named_[{op, FoldRegistryName(name)}] = code;
}

int FaultyRegistry::Calls(Op op) const {
    const auto it = calls_.find(op);
    return it == calls_.end() ? 0 : it->second;
}

LONG FaultyRegistry::Check(Op op, const char* name) {
    // The call is counted before the lookups, so a failed call still uses up its number. A fault
    // set for the nth call takes precedence over a name fault.
    const int n = ++calls_[op];
    if (const auto it = nth_.find({op, n}); it != nth_.end()) {
        return it->second;
    }
    const std::string folded = FoldRegistryName(name != nullptr ? name : "");
    if (const auto it = named_.find({op, folded}); it != named_.end()) {
        return it->second;
    }
    return ERROR_SUCCESS;
}

LONG FaultyRegistry::RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM desired,
                                   HKEY* result) {
    if (const LONG fault = Check(Op::Open, subKey); fault != ERROR_SUCCESS) {
        return fault;
    }
    const LONG status = inner_.RegOpenKeyExA(key, subKey, options, desired, result);
    openKeys_ += status == ERROR_SUCCESS ? 1 : 0;
    return status;
}

LONG FaultyRegistry::RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className,
                                     DWORD options, REGSAM desired, const void* security,
                                     HKEY* result, DWORD* disposition) {
    if (const LONG fault = Check(Op::Create, subKey); fault != ERROR_SUCCESS) {
        return fault;
    }
    const LONG status = inner_.RegCreateKeyExA(key, subKey, reserved, className, options, desired,
                                               security, result, disposition);
    openKeys_ += status == ERROR_SUCCESS ? 1 : 0;
    return status;
}

LONG FaultyRegistry::RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type,
                                      BYTE* data, DWORD* dataSize) {
    if (const LONG fault = Check(Op::Query, valueName); fault != ERROR_SUCCESS) {
        return fault;
    }
    return inner_.RegQueryValueExA(key, valueName, reserved, type, data, dataSize);
}

LONG FaultyRegistry::RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                                    const BYTE* data, DWORD dataSize) {
    if (const LONG fault = Check(Op::Set, valueName); fault != ERROR_SUCCESS) {
        return fault;
    }
    return inner_.RegSetValueExA(key, valueName, reserved, type, data, dataSize);
}

LONG FaultyRegistry::RegDeleteValueA(HKEY key, const char* valueName) {
    if (const LONG fault = Check(Op::DeleteValue, valueName); fault != ERROR_SUCCESS) {
        return fault;
    }
    return inner_.RegDeleteValueA(key, valueName);
}

LONG FaultyRegistry::RegDeleteKeyA(HKEY key, const char* subKey) {
    if (const LONG fault = Check(Op::DeleteKey, subKey); fault != ERROR_SUCCESS) {
        return fault;
    }
    return inner_.RegDeleteKeyA(key, subKey);
}

LONG FaultyRegistry::RegDeleteTreeA(HKEY key, const char* subKey) {
    // Shares Op::DeleteKey with RegDeleteKeyA, so FailNth counts both kinds of call together.
    if (const LONG fault = Check(Op::DeleteKey, subKey); fault != ERROR_SUCCESS) {
        return fault;
    }
    return inner_.RegDeleteTreeA(key, subKey);
}

LONG FaultyRegistry::RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength,
                                   DWORD* reserved, char* className, DWORD* classLength,
                                   FILETIME* lastWriteTime) {
    // Both kinds of enumeration share Op::Enum and pass no name.
    if (const LONG fault = Check(Op::Enum, nullptr); fault != ERROR_SUCCESS) {
        return fault;
    }
    return inner_.RegEnumKeyExA(key, index, name, nameLength, reserved, className, classLength,
                                lastWriteTime);
}

LONG FaultyRegistry::RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength,
                                   DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (const LONG fault = Check(Op::Enum, nullptr); fault != ERROR_SUCCESS) {
        return fault;
    }
    return inner_.RegEnumValueA(key, index, valueName, valueNameLength, reserved, type, data,
                                dataSize);
}

LONG FaultyRegistry::RegCloseKey(HKEY key) {
    // The call is counted for FailNth numbering, but any set code is ignored and the inner close
    // always runs.
    Check(Op::Close, nullptr);
    const LONG status = inner_.RegCloseKey(key);
    // HKEY_CURRENT_USER and HKEY_CLASSES_ROOT were never counted as opened, so closing them leaves
    // openKeys_ unchanged.
    const bool root = key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT;
    openKeys_ -= status == ERROR_SUCCESS && !root ? 1 : 0;
    return status;
}
