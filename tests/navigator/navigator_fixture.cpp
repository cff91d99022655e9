/*
 * Builds registry values as raw bytes, writes and reads them through a RegistryStore under
 * HKEY_CURRENT_USER, and prints them in failure messages. TakeSnapshot walks a whole tree
 * recursively into a map from path to values. SetValue, GetValue and the type-list helpers each
 * open, use and close their own key. The helpers that use ASSERT_EQ return early when a step fails
 * and leave the test marked failed.
 */
#include "tests/navigator/navigator_fixture.h"

#include <gtest/gtest.h>

#include <iomanip>

// Shows at most 40 bytes: printable ASCII as it is, any other byte as \xNN. The 41st byte prints
// "..." and stops the loop. std::dec is restored after each byte so later numbers are not printed
// in hex.
std::ostream& operator<<(std::ostream& out, const RegValue& value) {
    out << "{type " << value.type << ", " << value.data.size() << " bytes \"";
    std::size_t shown = 0;
    for (BYTE b : value.data) {
        if (++shown > 40) {
            out << "...";
            break;
        }
        if (b >= 0x20 && b < 0x7f) {
            out << static_cast<char>(b);
        } else {
            out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(b)
                << std::dec;
        }
    }
    return out << "\"}";
}

// Copies every byte, including embedded NULs, since std::string keeps an explicit length.
RegValue Typed(DWORD type, const std::string& bytes) {
    return RegValue{type, std::vector<BYTE>(bytes.begin(), bytes.end())};
}

// Sz("ab") is three bytes: a, b and NUL.
RegValue Sz(const std::string& text) {
    return Typed(REG_SZ, text + std::string(1, '\0'));
}

RegValue RawSz(const std::string& bytes) {
    return Typed(REG_SZ, bytes);
}

// Low byte first: Dword(0x01020304) gives the bytes 04 03 02 01.
RegValue Dword(std::uint32_t number) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xff);
    }
    return Typed(REG_DWORD, bytes);
}

// resize pads with NULs, so LongSz("image/gif", 400) is 9 text bytes followed by 391 NULs. A size
// below the text length would cut the text.
RegValue LongSz(const std::string& text, std::size_t size) {
    std::string bytes = text;
    bytes.resize(size, '\0');
    return Typed(REG_SZ, bytes);
}

namespace {

// out[path] records the key even when it has no values, so empty keys still show up in a snapshot.
// The name length and data size are reset on every pass because the call overwrites them. Data is
// read into a 64 KiB buffer and then trimmed to the returned size.
void SnapshotKey(RegistryStore& registry, HKEY key, const std::string& path, Snapshot& out) {
    auto& values = out[path];
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD nameLength = sizeof name;
        DWORD type = REG_NONE;
        std::vector<BYTE> data(1 << 16);
        DWORD size = static_cast<DWORD>(data.size());
        const LONG status =
            registry.RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        ASSERT_EQ(status, ERROR_SUCCESS);
        data.resize(size);
        values[name] = RegValue{type, data};
    }
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD nameLength = sizeof name;
        const LONG status =
            registry.RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        ASSERT_EQ(status, ERROR_SUCCESS);
        HKEY child = nullptr;
        ASSERT_EQ(registry.RegOpenKeyA(key, name, &child), ERROR_SUCCESS);
        // The root path is "", so its children get no leading backslash: "Software", then
        // "Software\\Netscape".
        SnapshotKey(registry, child, path.empty() ? name : path + "\\" + name, out);
        registry.RegCloseKey(child);
    }
}

}  // namespace

// The result always holds the root under "", even when the root has no values.
Snapshot TakeSnapshot(RegistryStore& registry, HKEY root) {
    Snapshot out;
    SnapshotKey(registry, root, "", out);
    return out;
}

void CreateKey(RegistryStore& registry, const char* path) {
    HKEY key = nullptr;
    ASSERT_EQ(registry.RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    registry.RegCloseKey(key);
}

bool KeyExists(RegistryStore& registry, const char* path) {
    HKEY key = nullptr;
    if (registry.RegOpenKeyA(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) {
        return false;
    }
    registry.RegCloseKey(key);
    return true;
}

void SetValue(RegistryStore& registry, const char* path, const std::string& name,
              const RegValue& value) {
    HKEY key = nullptr;
    ASSERT_EQ(registry.RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    // The registry looks at the byte after a text's given size and takes in a
    // NUL it finds there; a byte that ends nothing keeps the value as given.
    std::vector<BYTE> guarded = value.data;
    guarded.push_back('x');
    // The size passed leaves out the guard byte, so the stored value is exactly value.data.
    EXPECT_EQ(registry.RegSetValueExA(key, name.c_str(), 0, value.type, guarded.data(),
                                      static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
    registry.RegCloseKey(key);
}

namespace {

// The first query uses null data to learn the size. The second fills the buffer and may report
// fewer bytes, hence the resize. Any failure gives nullopt, the same as a missing value.
std::optional<RegValue> ReadValue(RegistryStore& registry, HKEY key, const std::string& name) {
    DWORD size = 0;
    DWORD type = REG_NONE;
    if (registry.RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegValue value{type, std::vector<BYTE>(size)};
    if (registry.RegQueryValueExA(key, name.c_str(), nullptr, &value.type, value.data.data(),
                                  &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

}  // namespace

// Returns nullopt both when the key is missing and when the value is.
std::optional<RegValue> GetValue(RegistryStore& registry, const char* path,
                                 const std::string& name) {
    HKEY key = nullptr;
    if (registry.RegOpenKeyA(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::optional<RegValue> result = ReadValue(registry, key, name);
    registry.RegCloseKey(key);
    return result;
}

// The Viewers key is created first, so an empty list still leaves the key behind. Existing TYPE
// values whose index is not in the list are left untouched.
void WriteTypeList(RegistryStore& registry, const TypeList& list) {
    CreateKey(registry, kViewersKey);
    for (const auto& [index, value] : list) {
        SetValue(registry, kViewersKey, "TYPE" + std::to_string(index), value);
    }
}

// Probes TYPE0 through TYPE<upTo> one by one, so gaps show up as missing indices and anything past
// upTo is not seen. A missing Viewers key gives an empty list.
TypeList ReadTypeListFrom(RegistryStore& registry, int upTo) {
    TypeList list;
    HKEY key = nullptr;
    if (registry.RegOpenKeyA(HKEY_CURRENT_USER, kViewersKey, &key) != ERROR_SUCCESS) {
        return list;
    }
    for (int index = 0; index <= upTo; ++index) {
        if (auto value = ReadValue(registry, key, "TYPE" + std::to_string(index))) {
            list[index] = *value;
        }
    }
    registry.RegCloseKey(key);
    return list;
}
