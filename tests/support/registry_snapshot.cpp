/*
 * Reads a hive file through SqliteHive and flattens it into a sorted map of path strings, or
 * creates a key in it, so tests can compare what a run of the program left behind.
 * RegistrySnapshot walks both roots depth-first with Walk, which reads each key's values and then
 * recurses into each subkey it can open.
 */
#include "tests/support/registry_snapshot.h"

#include <vector>

#include "platform/hosted/sqlite_hive.h"

namespace {

// Cuts a path at each backslash: "Software\A" gives {"Software", "A"}, and a path with no
// backslash comes back as its only part.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('\\', start);
        parts.push_back(path.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

void Walk(RegistryHive& hive, RegistryHive::KeyId key, const std::string& path,
          const std::string& appKey, std::map<std::string, std::string>& out) {
    // A key is listed only when its path does not begin with appKey, but its values are listed
    // either way. With appKey "HKCU\Software\App", a value "v" of type 1 holding "ab" gives only
    // "HKCU\Software\App\:v" mapped to "1:ab".
    if (path.rfind(appKey, 0) != 0) {
        out[path] = "";
    }
    std::vector<std::string> names;
    hive.ValueNames(key, &names);
    for (const std::string& name : names) {
        DWORD type = 0;
        std::vector<BYTE> data;
        hive.GetValue(key, name, &type, &data);
        out[path + "\\:" + name] =
            std::to_string(type) + ":" + std::string(data.begin(), data.end());
    }
    names.clear();
    hive.SubkeyNames(key, &names);
    for (const std::string& name : names) {
        RegistryHive::KeyId child = 0;
        if (hive.OpenPath(key, {name}, &child) == ERROR_SUCCESS) {
            Walk(hive, child, path + "\\" + name, appKey, out);
        }
    }
}

}  // namespace

std::map<std::string, std::string> RegistrySnapshot(const std::string& file,
                                                    const std::string& appKey) {
    std::map<std::string, std::string> out;
    std::string error;
    std::unique_ptr<SqliteHive> hive = SqliteHive::Open(file, &error);
    if (hive == nullptr) {
        return out;
    }
    for (const auto& [root, name] :
         {std::pair{HKEY_CURRENT_USER, "HKCU"}, std::pair{HKEY_CLASSES_ROOT, "HKCR"}}) {
        RegistryHive::KeyId id = 0;
        if (hive->RootKey(root, &id) == ERROR_SUCCESS) {
            Walk(*hive, id, name, appKey, out);
        }
    }
    return out;
}

bool CreateRegistryKey(const std::string& file, const std::string& path) {
    std::string error;
    std::unique_ptr<SqliteHive> hive = SqliteHive::Open(file, &error);
    RegistryHive::KeyId root = 0;
    RegistryHive::KeyId key = 0;
    bool created = false;
    return hive != nullptr && hive->RootKey(HKEY_CURRENT_USER, &root) == ERROR_SUCCESS &&
           hive->CreatePath(root, Split(path), &key, &created) == ERROR_SUCCESS;
}
