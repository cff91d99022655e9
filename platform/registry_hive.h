// A registry built from two layers: HiveRegistry turns the Win32 calls into
// operations on keys named by id (handles, access rights, path splitting,
// buffer sizes and result codes live here, once), and a RegistryHive stores
// the keys and values (SQLite on the hosted platform, a map in tests).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

// Windows refuses a key more than this many levels below its root.
inline constexpr std::size_t kMaxKeyDepth = 512;
// The most data one value holds: Windows' standard hive format holds 1 MB,
// and a fixed limit keeps what a reader of registry files holds fixed too.
inline constexpr std::size_t kMaxValueData = 1 << 20;

// A-Z folded to a-z and nothing else: for words that are plain ASCII (root
// names, commands). Key and value names fold with CodePage::FoldName, in the
// code page they are written in.
std::string FoldRegistryName(std::string_view name);

class RegistryHive {
public:
    using KeyId = std::int64_t;

    virtual ~RegistryHive() = default;

    // Every operation returns a Win32 result code. An id whose key has been
    // deleted gives ERROR_KEY_DELETED; a store that cannot be read or written
    // gives ERROR_BADDB, ERROR_REGISTRY_IO_FAILED or the like, never success.
    virtual LONG RootKey(HKEY root, KeyId* id) = 0;
    // Walks parts below base; ERROR_FILE_NOT_FOUND when a part is missing.
    virtual LONG OpenPath(KeyId base, const std::vector<std::string>& parts, KeyId* id) = 0;
    // Walks parts below base creating what is missing, all in one write.
    virtual LONG CreatePath(KeyId base, const std::vector<std::string>& parts, KeyId* id,
                            bool* created) = 0;
    virtual LONG GetValue(KeyId key, std::string_view name, DWORD* type,
                          std::vector<BYTE>* data) = 0;
    virtual LONG SetValue(KeyId key, std::string_view name, DWORD type,
                          std::span<const BYTE> data) = 0;
    virtual LONG DeleteValue(KeyId key, std::string_view name) = 0;
    // Without recursive, a key with subkeys gives ERROR_ACCESS_DENIED; so does
    // a root, which is never deleted.
    virtual LONG DeleteKey(KeyId key, bool recursive) = 0;
    // Names as stored (their case kept), in a stable order.
    virtual LONG SubkeyNames(KeyId key, std::vector<std::string>* names) = 0;
    virtual LONG ValueNames(KeyId key, std::vector<std::string>* names) = 0;
};

class HiveRegistry : public RegistryStore {
public:
    explicit HiveRegistry(RegistryHive& hive);
    ~HiveRegistry() override = default;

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

    // Handles not yet closed; tests use it to find a key left open.
    std::size_t OpenHandleCount() const { return handles_.size(); }

private:
    struct Handle {
        RegistryHive::KeyId id;
        REGSAM access;
    };
    // The names an enumeration walks through. Index 0 starts a new walk and any
    // write through this registry ends it, so a walk over n names reads the
    // list once instead of n times.
    struct EnumWalk {
        std::uint64_t generation;
        std::vector<std::string> names;
    };
    LONG Resolve(HKEY key, REGSAM needed, RegistryHive::KeyId* id) const;
    HKEY NewHandle(RegistryHive::KeyId id, REGSAM access);
    LONG EnumNames(HKEY key, RegistryHive::KeyId id, bool values, DWORD index, bool refresh,
                   const std::vector<std::string>** names);

    RegistryHive& hive_;
    std::map<std::uintptr_t, Handle> handles_;
    std::uintptr_t nextHandle_ = 0x1000;
    std::map<std::pair<std::uintptr_t, bool>, EnumWalk> walks_;
    std::uint64_t generation_ = 0;
};

// Splits a subkey path at "\" the way Win32 accepts it: empty or null means the
// key itself, separators in a row or at the end name nothing and are passed
// over, a leading "\" is ERROR_BAD_PATHNAME. Components longer than 255 bytes
// are ERROR_INVALID_PARAMETER.
LONG SplitRegistryPath(const char* subKey, std::vector<std::string>* parts);
