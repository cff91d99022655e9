/*
 * Walks Navigator's numbered TYPEn list by building each name in turn, reading its value into a
 * fixed buffer, cutting the text at its first NUL and comparing it with the wanted type regardless
 * of ASCII case. FindTypeSlot leaves slotName holding the name where it stopped, so a caller's
 * append goes there.
 */
#include "navigator/type_slots.h"

#include <cstdio>
#include <cstring>

bool SameMimeType(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    // Folds only ASCII A to Z, so "Text/HTML" equals "text/html" whatever the locale.
    const auto fold = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (fold(left[i]) != fold(right[i])) {
            return false;
        }
    }
    return true;
}

void FormatTypeName(int index, char (&name)[kTypeNameSize]) {
    std::snprintf(name, sizeof name, "TYPE%d", index);
}

std::string_view TextOfValue(const BYTE* data, DWORD size) {
    const char* text = reinterpret_cast<const char*>(data);
    // A REG_SZ may be stored with or without its NUL: the text ends at the first NUL within size,
    // else at size; "text/html\0" gives 9 characters.
    const void* nul = std::memchr(text, '\0', size);
    return {text, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                                 : static_cast<std::size_t>(size)};
}

int FindTypeSlot(RegistryStore& registry, HKEY viewers, const char* mimeType,
                 char (&slotName)[kTypeNameSize]) {
    BYTE buffer[kTypeBufferSize];
    for (int index = 0;; ++index) {
        FormatTypeName(index, slotName);
        DWORD type = REG_NONE;
        // Reset every pass, since the query overwrites size with the value's length.
        DWORD size = sizeof buffer;
        const LONG status =
            registry.RegQueryValueExA(viewers, slotName, nullptr, &type, buffer, &size);
        if (status == ERROR_MORE_DATA) {
            // Too long for any type we look for, but it is there: appending
            // here would write over it.
            continue;
        }
        if (status == ERROR_FILE_NOT_FOUND) {
            return kTypeNotFound;
        }
        if (status != ERROR_SUCCESS) {
            // Unknown, not free: appending here could write over an entry.
            return kTypeUnreadable;
        }
        // Another type or other text is an occupied entry, so the loop goes on to the next index.
        if (type == REG_SZ && SameMimeType(TextOfValue(buffer, size), mimeType)) {
            return kTypeFound;
        }
    }
}
