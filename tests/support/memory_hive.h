// A registry hive held in memory, for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/registry_hive.h"

class MemoryHive : public RegistryHive {
public:
    // Names fold as Windows folds them in codePage (0xC4 and 0xE4 are one
    // letter in 1252), as in the hosted registry.
    explicit MemoryHive(CodePage codePage = CodePage(1252));

    LONG RootKey(HKEY root, KeyId* id) override;
    LONG OpenPath(KeyId base, const std::vector<std::string>& parts, KeyId* id) override;
    LONG CreatePath(KeyId base, const std::vector<std::string>& parts, KeyId* id,
                    bool* created) override;
    LONG GetValue(KeyId key, std::string_view name, DWORD* type, std::vector<BYTE>* data) override;
    LONG SetValue(KeyId key, std::string_view name, DWORD type,
                  std::span<const BYTE> data) override;
    LONG DeleteValue(KeyId key, std::string_view name) override;
    LONG DeleteKey(KeyId key, bool recursive) override;
    LONG SubkeyNames(KeyId key, std::vector<std::string>* names) override;
    LONG ValueNames(KeyId key, std::vector<std::string>* names) override;

private:
    struct Value {
        std::string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    struct Key {
        std::string name;
        KeyId parent;
        std::map<std::string, KeyId> children;  // by folded name
        std::map<std::string, Value> values;    // by folded name
    };
    Key* Find(KeyId id);
    void Erase(KeyId id);

    CodePage codePage_;
    std::map<KeyId, Key> keys_;
    KeyId nextId_ = 1;
    KeyId classesRoot_ = 0;
    KeyId currentUser_ = 0;
};

// A whole registry in memory: the handle layer over a MemoryHive.
class MemoryRegistry : public HiveRegistry {
public:
    MemoryRegistry() : HiveRegistry(hive_) {}

private:
    // Constructed before the base uses it: the base only keeps a reference.
    MemoryHive hive_;
};
