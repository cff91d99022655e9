/*
 * Turns a text into a file name Windows accepts, strips a download tool's URL query, and builds
 * numbered names for a name that is taken. MakeValidFileName walks the name one character at a
 * time, stepping over double-byte pairs by the code page. It replaces each refused byte, trims the
 * tail, then rejects empty or device names. NumberedName finds the extension by the last dot and
 * pulls it back over a ".tar" in front of a known compressed suffix.
 */
#include "handoff/file_name.h"

#include <array>
#include <string_view>

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool RefusedInName(unsigned char c) {
    return c < 0x20 ||
           std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// The compressed tar suffixes whose ".tar" belongs to the extension.
constexpr std::array<std::string_view, 6> kTarSuffixes = {".gz", ".bz2", ".xz",
                                                          ".z",  ".zst", ".lz"};

// 2 for a lead byte with its trail byte, else 1.
std::size_t CharLength(const CString& text, std::size_t i, const CodePage& codePage) {
    // A lead byte that is the name's last byte counts alone. Skipping a trail byte keeps one that
    // equals "\" or "|" from being replaced.
    return codePage.IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

}  // namespace

bool MakeValidFileName(CString& name, const CodePage& codePage) {
    for (std::size_t i = 0; i < name.size(); i += CharLength(name, i, codePage)) {
        if (RefusedInName(static_cast<unsigned char>(name[i]))) {
            name[i] = kNameReplacement;
        }
    }
    // Trimming runs after the replacement, so "a. ." ends as "a".
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    return !name.empty() && !IsDeviceName(name, codePage);
}

CString WithoutQuery(const CString& name) {
    const std::size_t query = name.find('?');
    if (query == CString::npos) {
        return name;
    }
    const CString head = name.substr(0, query);
    const std::size_t dot = head.rfind('.');
    // "tools.zip?mirror=1" gives "tools.zip". "tools?x", with no dot, and ".zip?x", whose dot is
    // first, come back whole.
    return dot != CString::npos && dot > 0 && dot + 1 < head.size() ? head : name;
}

CString NumberedName(const CString& name, int number) {
    const CString mark = " (" + std::to_string(number) + ")";
    std::size_t dot = name.rfind('.');
    if (dot == CString::npos || dot == 0) {
        return name + mark;
    }
    const std::string_view suffix = std::string_view(name).substr(dot);
    for (std::string_view tarSuffix : kTarSuffixes) {
        // Requiring dot >= 5 leaves a character before ".tar". "kit.tar.gz" has dot 7, and
        // substr(3,4) is ".tar", so dot becomes 3. ".tar.gz" has dot 4 and keeps its ".gz" split.
        if (EqualNoCase(suffix, tarSuffix) && dot >= 5 &&
            EqualNoCase(std::string_view(name).substr(dot - 4, 4), ".tar")) {
            dot -= 4;
            break;
        }
    }
    if (dot == 0) {
        return name + mark;
    }
    return name.substr(0, dot) + mark + name.substr(dot);
}
