#include "platform/registry_hive.h"

#include <cstring>

namespace {

constexpr std::size_t kMaxKeyNameLength = 255;

// Generic rights stand for the key rights they map to.
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;

bool Allows(REGSAM granted, REGSAM needed) {
    if ((granted & (MAXIMUM_ALLOWED | kGenericAll)) != 0) {
        return true;
    }
    if ((granted & (kGenericRead | kGenericExecute)) != 0) {
        granted |= KEY_READ;
    }
    if ((granted & kGenericWrite) != 0) {
        granted |= KEY_WRITE;
    }
    return (granted & needed) == needed;
}

bool IsTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Copies data out the way the registry does: the size always reported, the
// data only when the whole of it fits. A text stored without its terminator
// gets one written after it when the buffer has room, the size unchanged, so
// that a caller who counted on a terminated text reads no further.
LONG CopyOut(DWORD type, const std::vector<BYTE>& value, BYTE* data, DWORD* dataSize) {
    if (data != nullptr && dataSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (dataSize == nullptr) {
        return ERROR_SUCCESS;
    }
    const DWORD needed = static_cast<DWORD>(value.size());
    if (data == nullptr) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (needed != 0) {
        std::memcpy(data, value.data(), needed);
        if (IsTextType(type) && value.back() != 0 && *dataSize > needed) {
            data[needed] = 0;
        }
    }
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// Copies a name into a character buffer whose length counts the terminator on
// the way in and leaves it out on the way back.
LONG CopyName(const std::string& name, char* buffer, DWORD* length) {
    if (buffer == nullptr || length == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (*length <= name.size()) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

bool IsRoot(HKEY key) {
    return key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT;
}

}  // namespace

std::string FoldRegistryName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

LONG SplitRegistryPath(const char* subKey, std::vector<std::string>* parts) {
    parts->clear();
    if (subKey == nullptr || *subKey == '\0') {
        return ERROR_SUCCESS;
    }
    std::string_view rest(subKey);
    if (rest.front() == '\\') {
        return ERROR_BAD_PATHNAME;
    }
    while (!rest.empty()) {
        const std::size_t cut = rest.find('\\');
        const std::string_view part = rest.substr(0, cut);
        if (part.size() > kMaxKeyNameLength) {
            return ERROR_INVALID_PARAMETER;
        }
        // Separators in a row name no empty key: Windows passes over them.
        if (!part.empty()) {
            parts->emplace_back(part);
        }
        if (cut == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(cut + 1);
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::RegOpenKeyA(HKEY key, const char* subKey, HKEY* result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // The 16-bit form hands back the very handle it was given for no subkey.
    if (subKey == nullptr || *subKey == '\0') {
        *result = key;
        return ERROR_SUCCESS;
    }
    return RegOpenKeyExA(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

LONG RegistryStore::RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if ((subKey == nullptr || *subKey == '\0') && IsRoot(key)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED,
                           nullptr, result, nullptr);
}

LONG RegistryStore::RegQueryValueA(HKEY key, const char* subKey, char* data, LONG* dataSize) {
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &opened);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    DWORD type = REG_NONE;
    DWORD size = dataSize != nullptr && *dataSize > 0 ? static_cast<DWORD>(*dataSize) : 0;
    status = RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data),
                              dataSize != nullptr ? &size : nullptr);
    RegCloseKey(opened);
    if (status == ERROR_FILE_NOT_FOUND) {
        // A key without a default value reads as the empty text.
        if (dataSize != nullptr) {
            if (data != nullptr && *dataSize >= 1) {
                data[0] = '\0';
            } else if (data != nullptr) {
                *dataSize = 1;
                return ERROR_MORE_DATA;
            }
            *dataSize = 1;
        }
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
        return status;
    }
    // A default value of any other type is handed out as its bytes, as
    // Windows does; the caller gets no terminator it did not store.
    if (dataSize != nullptr) {
        *dataSize = static_cast<LONG>(size);
    }
    return status;
}

HiveRegistry::HiveRegistry(RegistryHive& hive) : hive_(hive) {}

HKEY HiveRegistry::NewHandle(RegistryHive::KeyId id, REGSAM access) {
    const std::uintptr_t value = nextHandle_;
    nextHandle_ += 4;
    handles_[value] = Handle{id, access};
    return reinterpret_cast<HKEY>(value);
}

LONG HiveRegistry::Resolve(HKEY key, REGSAM needed, RegistryHive::KeyId* id) const {
    if (IsRoot(key)) {
        return hive_.RootKey(key, id);
    }
    const auto it = handles_.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == handles_.end()) {
        return ERROR_INVALID_HANDLE;
    }
    if (!Allows(it->second.access, needed)) {
        return ERROR_ACCESS_DENIED;
    }
    *id = it->second.id;
    return ERROR_SUCCESS;
}

LONG HiveRegistry::RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM desired,
                                 HKEY* result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    std::vector<std::string> parts;
    LONG status = SplitRegistryPath(subKey, &parts);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegistryHive::KeyId base = 0;
    status = Resolve(key, 0, &base);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegistryHive::KeyId id = 0;
    status = hive_.OpenPath(base, parts, &id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // A root opened as itself is the root handle again, not a new one.
    *result = parts.empty() && IsRoot(key) ? key : NewHandle(id, desired);
    return ERROR_SUCCESS;
}

LONG HiveRegistry::RegCreateKeyExA(HKEY key, const char* subKey, DWORD /*reserved*/,
                                   char* /*className*/, DWORD /*options*/, REGSAM desired,
                                   const void* /*security*/, HKEY* result, DWORD* disposition) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    std::vector<std::string> parts;
    LONG status = SplitRegistryPath(subKey, &parts);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Creating is checked against the key itself, not against the rights the
    // handle was opened with: a handle opened for reading may create subkeys.
    RegistryHive::KeyId base = 0;
    status = Resolve(key, 0, &base);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegistryHive::KeyId id = 0;
    bool created = false;
    status = hive_.CreatePath(base, parts, &id, &created);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (created) {
        ++generation_;
    }
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = NewHandle(id, desired);
    return ERROR_SUCCESS;
}

LONG HiveRegistry::RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type,
                                    BYTE* data, DWORD* dataSize) {
    if (reserved != nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryHive::KeyId id = 0;
    LONG status = Resolve(key, KEY_QUERY_VALUE, &id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (data != nullptr && dataSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD storedType = REG_NONE;
    std::vector<BYTE> stored;
    status = hive_.GetValue(id, valueName != nullptr ? valueName : "", &storedType, &stored);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (type != nullptr) {
        *type = storedType;
    }
    return CopyOut(storedType, stored, data, dataSize);
}

LONG HiveRegistry::RegSetValueExA(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                                  const BYTE* data, DWORD dataSize) {
    RegistryHive::KeyId id = 0;
    LONG status = Resolve(key, KEY_SET_VALUE, &id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (data == nullptr && dataSize != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    // A text whose size leaves out its terminator: Windows looks at the byte
    // after it and stores that too when it ends the text there. (It reads one
    // byte past the given size, as Windows does; the program's own writers
    // always count the terminator, so they never get here.)
    if (data != nullptr && dataSize != 0 && IsTextType(type) && data[dataSize - 1] != 0 &&
        data[dataSize] == 0) {
        ++dataSize;
    }
    const std::span<const BYTE> bytes(data, data != nullptr ? dataSize : 0);
    ++generation_;
    return hive_.SetValue(id, valueName != nullptr ? valueName : "", type, bytes);
}

LONG HiveRegistry::RegDeleteValueA(HKEY key, const char* valueName) {
    RegistryHive::KeyId id = 0;
    const LONG status = Resolve(key, KEY_SET_VALUE, &id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    ++generation_;
    return hive_.DeleteValue(id, valueName != nullptr ? valueName : "");
}

LONG HiveRegistry::RegDeleteKeyA(HKEY key, const char* subKey) {
    if (subKey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // An empty subkey deletes the key the handle names (a root refuses).
    std::vector<std::string> parts;
    LONG status = SplitRegistryPath(subKey, &parts);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    ++generation_;
    RegistryHive::KeyId base = 0;
    status = Resolve(key, 0, &base);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegistryHive::KeyId id = 0;
    status = hive_.OpenPath(base, parts, &id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return hive_.DeleteKey(id, false);
}

LONG HiveRegistry::RegDeleteTreeA(HKEY key, const char* subKey) {
    std::vector<std::string> parts;
    LONG status = SplitRegistryPath(subKey, &parts);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegistryHive::KeyId base = 0;
    status = Resolve(key, parts.empty() ? KEY_SET_VALUE : 0, &base);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    ++generation_;
    RegistryHive::KeyId id = 0;
    status = hive_.OpenPath(base, parts, &id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!parts.empty()) {
        return hive_.DeleteKey(id, true);
    }
    // An empty subkey empties the key itself and keeps it.
    std::vector<std::string> names;
    status = hive_.SubkeyNames(id, &names);
    for (const std::string& name : names) {
        if (status != ERROR_SUCCESS) {
            return status;
        }
        RegistryHive::KeyId child = 0;
        status = hive_.OpenPath(id, {name}, &child);
        if (status == ERROR_SUCCESS) {
            status = hive_.DeleteKey(child, true);
        }
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = hive_.ValueNames(id, &names);
    for (const std::string& name : names) {
        if (status != ERROR_SUCCESS) {
            return status;
        }
        status = hive_.DeleteValue(id, name);
    }
    return status;
}

LONG HiveRegistry::RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength,
                                 DWORD* /*reserved*/, char* className, DWORD* classLength,
                                 FILETIME* lastWriteTime) {
    RegistryHive::KeyId id = 0;
    LONG status = Resolve(key, KEY_ENUMERATE_SUB_KEYS, &id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::vector<std::string>* names = nullptr;
    status = EnumNames(key, id, false, index, false, &names);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (index >= names->size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    if (className != nullptr && classLength != nullptr && *classLength > 0) {
        className[0] = '\0';
        *classLength = 0;
    }
    if (lastWriteTime != nullptr) {
        *lastWriteTime = FILETIME{0, 0};
    }
    return CopyName((*names)[index], name, nameLength);
}

LONG HiveRegistry::RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength,
                                 DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* dataSize) {
    RegistryHive::KeyId id = 0;
    LONG status = Resolve(key, KEY_QUERY_VALUE, &id);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (data != nullptr && dataSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::vector<std::string>* names = nullptr;
    DWORD storedType = REG_NONE;
    std::vector<BYTE> stored;
    // A value another process removed since the walk began: read the names
    // afresh once, so the walk sees the key as it now is.
    for (bool refresh : {false, true}) {
        status = EnumNames(key, id, true, index, refresh, &names);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        if (index >= names->size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        status = hive_.GetValue(id, (*names)[index], &storedType, &stored);
        if (status != ERROR_FILE_NOT_FOUND) {
            break;
        }
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = CopyName((*names)[index], valueName, valueNameLength);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (type != nullptr) {
        *type = storedType;
    }
    return CopyOut(storedType, stored, data, dataSize);
}

LONG HiveRegistry::EnumNames(HKEY key, RegistryHive::KeyId id, bool values, DWORD index,
                             bool refresh, const std::vector<std::string>** names) {
    EnumWalk& walk = walks_[{reinterpret_cast<std::uintptr_t>(key), values}];
    if (refresh || index == 0 || walk.generation != generation_ || walk.names.empty()) {
        const LONG status =
            values ? hive_.ValueNames(id, &walk.names) : hive_.SubkeyNames(id, &walk.names);
        if (status != ERROR_SUCCESS) {
            walks_.erase({reinterpret_cast<std::uintptr_t>(key), values});
            return status;
        }
        walk.generation = generation_;
    }
    *names = &walk.names;
    return ERROR_SUCCESS;
}

LONG HiveRegistry::RegCloseKey(HKEY key) {
    walks_.erase({reinterpret_cast<std::uintptr_t>(key), false});
    walks_.erase({reinterpret_cast<std::uintptr_t>(key), true});
    if (IsRoot(key)) {
        return ERROR_SUCCESS;
    }
    return handles_.erase(reinterpret_cast<std::uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                      : ERROR_INVALID_HANDLE;
}
