/*
 * Recognizes archive suffixes by comparing the text after a name's last dot with a fixed list,
 * ignoring the case of A-Z. ArchiveSuffix returns that suffix, widened to include a ".tar" before
 * it. KeepArchiveSuffix uses it on both names to move an archive suffix onto a URL name.
 * EndWithTypeSuffix appends the first of a type's suffixes unless the name already ends in one of
 * them.
 */
#include "handoff/archive_suffix.h"

#include <string_view>

namespace {

// Only A-Z are folded, so every other byte, including a double-byte trail byte, must match
// exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The suffixes Quilmera registers with Navigator, and those of the archives
// and compressed files desktops hand over under the same types.
constexpr std::string_view kArchiveSuffixes[] = {
    "zip", "gz",  "tar", "taz", "tgz",  "z",  "arj", "arc", "b64", "bhx", "hqx", "lzh", "uu",
    "uue", "xxe", "bz2", "tbz", "tbz2", "xz", "txz", "zst", "lz",  "7z",  "rar", "cab", "lha"};

bool IsArchiveSuffix(std::string_view suffix) {
    for (std::string_view known : kArchiveSuffixes) {
        if (EqualNoCase(suffix, known)) {
            return true;
        }
    }
    return false;
}

}  // namespace

CString ArchiveSuffix(const CString& name) {
    const std::size_t dot = name.rfind('.');
    // A name whose last dot is its first character, such as ".zip", counts as having no suffix.
    if (dot == CString::npos || dot == 0 ||
        !IsArchiveSuffix(std::string_view(name).substr(dot + 1))) {
        return CString();
    }
    // A compressed tar keeps ".tar" with its compression: "kit.tar.gz".
    const std::size_t tar = dot >= 5 ? dot - 4 : CString::npos;
    // For "kit.tar.gz", dot is 7 and tar is 3, so the result is ".tar.gz"; dot >= 5 leaves at
    // least one character before ".tar".
    if (tar != CString::npos && EqualNoCase(std::string_view(name).substr(tar, 4), ".tar")) {
        return name.substr(tar);
    }
    return name.substr(dot);
}

bool KeepArchiveSuffix(CString& urlName, const CString& handedName) {
    const CString suffix = ArchiveSuffix(handedName);
    // A URL name that already ends in an archive suffix keeps it.
    if (suffix.empty() || !ArchiveSuffix(urlName).empty()) {
        return false;
    }
    const std::size_t dot = urlName.rfind('.');
    // "download.php" keeps "download"; a name with no dot or only a leading dot is kept whole.
    const CString stem = dot == CString::npos || dot == 0 ? urlName : urlName.substr(0, dot);
    urlName = stem + suffix;
    return true;
}

bool EndWithTypeSuffix(CString& name, const std::vector<std::string>& suffixes) {
    if (suffixes.empty()) {
        return false;
    }
    for (const std::string& suffix : suffixes) {
        // The strict comparison means a name equal to a suffix does not count as ending in it.
        if (name.size() > suffix.size() &&
            EqualNoCase(std::string_view(name).substr(name.size() - suffix.size()), suffix)) {
            return false;
        }
    }
    name += suffixes.front();
    return true;
}
