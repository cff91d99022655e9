#include "handoff/url_name.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "handoff/file_name.h"

namespace {

constexpr const char* kUrlResolutionKey =
    "Software\\Netscape\\Netscape Navigator\\Temporary File URL Resolution";

}  // namespace

bool UrlFileName(const char* data, DWORD size, CString& name, const CodePage& codePage) {
    // Navigator stores the URL with its terminator. A value without one, or
    // with bytes after it, is cut at its first NUL, so that whatever lies
    // beyond the text can never become part of the name.
    const std::size_t stored = size < MAX_PATH ? size : MAX_PATH;
    std::size_t length = static_cast<std::size_t>(std::find(data, data + stored, '\0') - data);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    // The query and the fragment name no file: "tools.zip?version=2" is
    // tools.zip. Byte by byte, here and below: a URL is ASCII.
    length = static_cast<std::size_t>(
        std::find_if(data, data + length, [](char c) { return c == '?' || c == '#'; }) - data);
    std::size_t start = length;
    while (start > 0 && data[start - 1] != '\\' && data[start - 1] != '/') {
        --start;
    }
    // Whatever the server put in its last component, the saved file gets a
    // name Windows takes; a component with nothing usable in it ("", ".",
    // "..", a device name) names nothing.
    CString last(data + start, length - start);
    if (!MakeValidFileName(last, codePage)) {
        return false;
    }
    name = last;
    return true;
}

bool OriginUrlFileName(const CString& url, CString& name, const CodePage& codePage) {
    std::size_t scheme = 0;
    while (scheme < url.size() &&
           (std::isalpha(static_cast<unsigned char>(url[scheme])) ||
            (scheme > 0 && (std::isdigit(static_cast<unsigned char>(url[scheme])) ||
                            url[scheme] == '+' || url[scheme] == '-' || url[scheme] == '.')))) {
        ++scheme;
    }
    if (scheme == 0 || url.compare(scheme, 3, "://") != 0) {
        return false;
    }
    // From the last separator on: a deep path is no reason to lose the name.
    const CString path = url.substr(0, url.find_first_of("?#"));
    const CString last = path.substr(path.find_last_of("/\\"));
    return UrlFileName(last.c_str(), static_cast<DWORD>(last.size() + 1), name, codePage);
}

bool LookUpUrlName(RegistryStore& registry, const char* fullPath, CString& name,
                   const CodePage& codePage) {
    HKEY key = nullptr;
    if (registry.RegOpenKeyA(HKEY_CURRENT_USER, kUrlResolutionKey, &key) != ERROR_SUCCESS) {
        return false;
    }
    // One byte more than the registry may fill, so the text always ends.
    char url[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    DWORD type = REG_NONE;
    const LONG status = registry.RegQueryValueExA(key, fullPath, nullptr, &type,
                                                  reinterpret_cast<BYTE*>(url), &size);
    registry.RegCloseKey(key);
    // REG_EXPAND_SZ and every other type are Navigator's business, not a URL.
    if (status != ERROR_SUCCESS || type != REG_SZ) {
        return false;
    }
    return UrlFileName(url, size, name, codePage);
}
