#include "navigator/unregistration.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include "navigator/open_key.h"
#include "navigator/viewer_keys.h"

namespace {

// Names from TYPE0 up to here are always read; past it, this many missing
// names in a row end the list.
constexpr int kListWindow = 100;

struct TypeEntry {
    int index;
    DWORD type;
    std::vector<BYTE> data;
};

enum class Read { Present, Missing, Failed };

// Reads a TYPEn value whole, whatever its type or length.
Read ReadEntry(RegistryStore& registry, HKEY key, const char* name, TypeEntry& entry) {
    BYTE buffer[kTypeBufferSize];
    DWORD size = sizeof buffer;
    LONG status = registry.RegQueryValueExA(key, name, nullptr, &entry.type, buffer, &size);
    if (status == ERROR_SUCCESS) {
        entry.data.assign(buffer, buffer + size);
        return Read::Present;
    }
    // Too long for a type, but still an entry to keep: read it again with
    // room for all of it (it may grow between the reads, so a few tries).
    for (int attempt = 0; status == ERROR_MORE_DATA && attempt < 4; ++attempt) {
        entry.data.resize(size);
        status =
            registry.RegQueryValueExA(key, name, nullptr, &entry.type, entry.data.data(), &size);
        if (status == ERROR_SUCCESS) {
            entry.data.resize(size);
            return Read::Present;
        }
    }
    return status == ERROR_FILE_NOT_FOUND ? Read::Missing : Read::Failed;
}

// Every entry of the list in index order; false when one cannot be read.
bool ReadTypeList(RegistryStore& registry, HKEY viewers, std::vector<TypeEntry>& entries) {
    int lastPresent = -1;
    for (int index = 0; index < kListWindow || index - lastPresent <= kListWindow; ++index) {
        char name[kTypeNameSize];
        FormatTypeName(index, name);
        TypeEntry entry{index, REG_NONE, {}};
        switch (ReadEntry(registry, viewers, name, entry)) {
            case Read::Present:
                entries.push_back(std::move(entry));
                lastPresent = index;
                break;
            case Read::Missing:
                break;
            case Read::Failed:
                return false;
        }
    }
    return true;
}

// Only a string that fits the 256-byte read can be one of our types.
bool Holds(const TypeEntry& entry, const char* mimeType) {
    return entry.type == REG_SZ && entry.data.size() <= kTypeBufferSize &&
           SameMimeType(TextOfValue(entry.data.data(), static_cast<DWORD>(entry.data.size())),
                        mimeType);
}

// A deletion that failed for another reason than a name not there.
bool Deleted(LONG status) {
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Takes the first entry of each of our types out and closes the list up;
// false when a read, a write or a deletion failed.
bool EditTypeList(RegistryStore& registry, HKEY viewers) {
    std::vector<TypeEntry> entries;
    if (!ReadTypeList(registry, viewers, entries)) {
        return false;
    }
    const int lastIndex = entries.empty() ? 0 : entries.back().index;

    const char* removals[std::size(ExtraTypeList) + 1];
    std::copy(std::begin(ExtraTypeList), std::end(ExtraTypeList), removals);
    removals[std::size(ExtraTypeList)] = OwnViewerType;
    for (const char* mimeType : removals) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (Holds(*it, mimeType)) {
                entries.erase(it);
                break;
            }
        }
    }

    // Moving down in ascending order never writes over an entry that has not
    // yet been written at its own new name, so stopping anywhere loses nothing.
    int newIndex = 0;
    for (TypeEntry& entry : entries) {
        char name[kTypeNameSize];
        FormatTypeName(newIndex, name);
        // The registry reads the byte after a text's size and takes it in when
        // it is a NUL: one that is not keeps an entry stored without its
        // terminator exactly as it was, and keeps that read inside the buffer.
        const DWORD size = static_cast<DWORD>(entry.data.size());
        entry.data.push_back('x');
        if (registry.RegSetValueExA(viewers, name, 0, entry.type, entry.data.data(), size) !=
            ERROR_SUCCESS) {
            return false;
        }
        ++newIndex;
    }

    // Names from the new end up now hold copies written lower down, our own
    // types, or nothing.
    bool deleted = true;
    for (int index = newIndex; index <= lastIndex; ++index) {
        char name[kTypeNameSize];
        FormatTypeName(index, name);
        deleted = Deleted(registry.RegDeleteValueA(viewers, name)) && deleted;
    }
    return deleted;
}

}  // namespace

int UnregisterViewer(Services& sys) {
    RegistryStore& registry = sys.registry;
    OpenKey viewers(registry);
    try {
        if (registry.RegCreateKeyA(HKEY_CURRENT_USER, kViewersKey, viewers.Receive()) !=
            ERROR_SUCCESS) {
            return 1;
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }

    // Out of memory stops the edit where it stands; nothing has been deleted
    // that is not already written elsewhere. Either way, or when a change
    // could not be written (a key its user may only read), Navigator's list
    // may still name Quilmera: whoever ran it, an uninstaller above all,
    // must not take that for done.
    bool written = true;
    try {
        for (const char* mimeType : ViewerTypeList) {
            written = Deleted(registry.RegDeleteValueA(viewers.Get(), mimeType)) && written;
        }
        written = Deleted(registry.RegDeleteValueA(viewers.Get(), OwnViewerType)) && written;
        written = EditTypeList(registry, viewers.Get()) && written;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return written ? 0 : 1;
}
