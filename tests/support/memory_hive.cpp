/*
 * Keeps a whole registry as a map from key number to key. Each key holds its children and values
 * in maps keyed by the name folded through the code page, so lookups ignore case as that code page
 * defines it, while each entry keeps its own spelling for listing. Key numbers come from a counter
 * that only grows, so a deleted key's number is never given out again and any later use of it
 * reports ERROR_KEY_DELETED. Only the two roots have parent 0. Paths arrive already split into
 * parts, and every call returns a Windows error code.
 */
#include "tests/support/memory_hive.h"

MemoryHive::MemoryHive(CodePage codePage) : codePage_(codePage) {
    // Numbers start at 1, which leaves 0 free to mark a root's missing parent and an unset id.
    classesRoot_ = nextId_++;
    keys_[classesRoot_] = Key{"HKEY_CLASSES_ROOT", 0, {}, {}};
    currentUser_ = nextId_++;
    keys_[currentUser_] = Key{"HKEY_CURRENT_USER", 0, {}, {}};
    // Every user profile starts with its Software key.
    KeyId software = 0;
    bool created = false;
    // Software is made through CreatePath like any other key, so it gets a folded entry in its
    // parent and the number 3.
    CreatePath(currentUser_, {"Software"}, &software, &created);
}

MemoryHive::Key* MemoryHive::Find(KeyId id) {
    const auto it = keys_.find(id);
    return it == keys_.end() ? nullptr : &it->second;
}

LONG MemoryHive::RootKey(HKEY root, KeyId* id) {
    if (root == HKEY_CLASSES_ROOT) {
        *id = classesRoot_;
    } else if (root == HKEY_CURRENT_USER) {
        *id = currentUser_;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
}

LONG MemoryHive::OpenPath(KeyId base, const std::vector<std::string>& parts, KeyId* id) {
    Key* key = Find(base);
    if (key == nullptr) {
        return ERROR_KEY_DELETED;
    }
    KeyId current = base;
    for (const std::string& part : parts) {
        // Each part is folded before lookup, so opening "SOFTWARE" finds the key stored as
        // "Software". An empty parts list gives back base itself.
        const auto it = key->children.find(codePage_.FoldName(part));
        if (it == key->children.end()) {
            return ERROR_FILE_NOT_FOUND;
        }
        current = it->second;
        key = Find(current);
    }
    *id = current;
    return ERROR_SUCCESS;
}

LONG MemoryHive::CreatePath(KeyId base, const std::vector<std::string>& parts, KeyId* id,
                            bool* created) {
    // Only base is checked, because each later key on the path was just found or just created.
    if (Find(base) == nullptr) {
        return ERROR_KEY_DELETED;
    }
    *created = false;
    KeyId current = base;
    for (const std::string& part : parts) {
        const std::string folded = codePage_.FoldName(part);
        Key* key = Find(current);
        const auto it = key->children.find(folded);
        if (it != key->children.end()) {
            current = it->second;
            *created = false;
            continue;
        }
        const KeyId child = nextId_++;
        key->children[folded] = child;
        // The key keeps the caller's spelling, and the parent's map holds the folded form.
        keys_[child] = Key{part, current, {}, {}};
        current = child;
        *created = true;
    }
    *id = current;
    return ERROR_SUCCESS;
}

LONG MemoryHive::GetValue(KeyId key, std::string_view name, DWORD* type, std::vector<BYTE>* data) {
    Key* k = Find(key);
    if (k == nullptr) {
        return ERROR_KEY_DELETED;
    }
    const auto it = k->values.find(codePage_.FoldName(name));
    if (it == k->values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    *type = it->second.type;
    *data = it->second.data;
    return ERROR_SUCCESS;
}

LONG MemoryHive::SetValue(KeyId key, std::string_view name, DWORD type,
                          std::span<const BYTE> data) {
    Key* k = Find(key);
    if (k == nullptr) {
        return ERROR_KEY_DELETED;
    }
    const std::string folded = codePage_.FoldName(name);
    const auto it = k->values.find(folded);
    // A rewritten value keeps the spelling of its name.
    const std::string stored = it != k->values.end() ? it->second.name : std::string(name);
    k->values[folded] = Value{stored, type, std::vector<BYTE>(data.begin(), data.end())};
    return ERROR_SUCCESS;
}

LONG MemoryHive::DeleteValue(KeyId key, std::string_view name) {
    Key* k = Find(key);
    if (k == nullptr) {
        return ERROR_KEY_DELETED;
    }
    // erase returns how many entries went, so 0 means the name was not there.
    return k->values.erase(codePage_.FoldName(name)) == 1 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

void MemoryHive::Erase(KeyId id) {
    Key* k = Find(id);
    if (k == nullptr) {
        return;
    }
    // Erases depth-first, children before the key itself. Unlinking from the parent is left to
    // DeleteKey.
    std::vector<KeyId> children;
    for (const auto& entry : k->children) {
        children.push_back(entry.second);
    }
    for (KeyId child : children) {
        Erase(child);
    }
    keys_.erase(id);
}

LONG MemoryHive::DeleteKey(KeyId key, bool recursive) {
    Key* k = Find(key);
    if (k == nullptr) {
        return ERROR_KEY_DELETED;
    }
    // Roots have parent 0 and cannot be deleted.
    if (k->parent == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (!recursive && !k->children.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    // The key is unlinked from its parent by its folded name before Erase, because Erase removes
    // only the key and what lies below it.
    Find(k->parent)->children.erase(codePage_.FoldName(k->name));
    Erase(key);
    return ERROR_SUCCESS;
}

LONG MemoryHive::SubkeyNames(KeyId key, std::vector<std::string>* names) {
    Key* k = Find(key);
    if (k == nullptr) {
        return ERROR_KEY_DELETED;
    }
    names->clear();
    for (const auto& entry : k->children) {
        // Names come in the order of their folded forms, each in its stored spelling.
        names->push_back(Find(entry.second)->name);
    }
    return ERROR_SUCCESS;
}

LONG MemoryHive::ValueNames(KeyId key, std::vector<std::string>* names) {
    Key* k = Find(key);
    if (k == nullptr) {
        return ERROR_KEY_DELETED;
    }
    names->clear();
    for (const auto& entry : k->values) {
        names->push_back(entry.second.name);
    }
    return ERROR_SUCCESS;
}
