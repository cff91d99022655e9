// Fuzzes Windows path text as the hosted shell works it out before it looks
// at any file: the full form of a path, wildcard matching, the names it may
// make and the 8.3 short names of a folder's names. Text only; nothing here touches the disk.
//
// The first byte picks the code page (single-byte or 932) and the form of
// the current folder; the rest is the path.
//
// Run with scripts/fuzz.sh windows_path.
// sources: platform/hosted/windows_path.cpp platform/hosted/short_names.cpp platform/codepage.cpp
// sources: platform/case_tables.cpp platform/utf8.cpp
// sources: platform/device_name.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/hosted/short_names.h"
#include "platform/hosted/windows_path.h"

namespace {

constexpr std::size_t kMaxInput = 1024;  // paths are short; keeps each run bounded

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Whether text holds a single-byte separator (a trail byte is none).
bool HasSeparator(const CodePage& codePage, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += CharLength(codePage, text, i)) {
        if (CharLength(codePage, text, i) == 1 && IsSeparator(text[i])) {
            return true;
        }
    }
    return false;
}

// Whether text holds a single-byte a-z (a trail byte is none).
bool HasLowerLetter(const CodePage& codePage, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += CharLength(codePage, text, i)) {
        if (CharLength(codePage, text, i) == 1 && text[i] >= 'a' && text[i] <= 'z') {
            return true;
        }
    }
    return false;
}

void CheckFullPath(const CodePage& codePage, std::string_view input, std::string_view current) {
    WindowsPath full;
    if (!MakeFullWindowsPath(input, current, codePage, &full)) {
        Check(input.empty());
        return;
    }
    Check(!input.empty());
    Check(full.drive == 0 ? full.uncRoot.size() >= 3 : full.drive >= 'A' && full.drive <= 'Z');
    const std::string text = full.Text();
    Check(text.size() <= current.size() + input.size() + 4);
    // The text starts with the root; a network root alone stands as it was
    // given, with or without its closing separator.
    const std::string root = full.Root();
    Check(text.compare(0, root.size(), root) == 0 ||
          (full.drive == 0 && full.components.empty() && text + "\\" == root));
    for (const std::string& component : full.components) {
        Check(!component.empty());
        Check(component != "." && component != "..");
        Check(!HasSeparator(codePage, component));
    }
    if (!full.components.empty() && !full.trailingSeparator) {
        // Where GetFullPathNameA's file part points.
        const std::string& last = full.components.back();
        Check(text.size() >= last.size() &&
              text.compare(text.size() - last.size(), last.size(), last) == 0);
    }
    // A full path of a drive is its own full form, from any current folder,
    // once no folder on the way ends in the one dot that Windows drops.
    bool settled = full.drive != 0;
    for (const std::string& component : full.components) {
        settled = settled && component.back() != '.';
    }
    if (settled) {
        WindowsPath again;
        Check(MakeFullWindowsPath(text, "D:\\elsewhere", codePage, &again));
        Check(again.Text() == text);
    }
}

// A name the hosted layer would make is one Windows keeps as it is given:
// forming a full path leaves it alone; and the last name of any full path is
// one it would make unless a character or a device forbids it.
void CheckNames(const CodePage& codePage, std::string_view input, std::string_view name) {
    if (IsCreatableWindowsName(name, codePage)) {
        Check(IsValidWindowsName(name, codePage) && !IsDeviceName(name, codePage));
        WindowsPath full;
        Check(MakeFullWindowsPath("C:\\dir\\" + std::string(name), "C:\\", codePage, &full));
        Check(full.components.size() == 2 && full.components[1] == name && !full.trailingSeparator);
    }
    WindowsPath full;
    if (MakeFullWindowsPath(input, "C:\\Work", codePage, &full) && !full.components.empty() &&
        !full.trailingSeparator) {
        const std::string& last = full.components.back();
        Check(IsCreatableWindowsName(last, codePage) ==
              (IsValidWindowsName(last, codePage) && !IsDeviceName(last, codePage)));
    }
}

void CheckWildcards(const CodePage& codePage, std::string_view text) {
    const std::size_t cut = text.size() / 2;
    const std::string_view pattern = text.substr(0, cut);
    const std::string_view name = text.substr(cut);
    MatchesWildcard(pattern, name, codePage);
    Check(MatchesWildcard("*", name, codePage));
    Check(MatchesWildcard("*.*", name, codePage));
    if (!HasWildcard(name)) {
        Check(MatchesWildcard(name, name, codePage));
        std::string lower(name);
        codePage.CharLowerA(lower.data());
        Check(MatchesWildcard(lower, name, codePage));
    }
}

void CheckShortNames(const CodePage& codePage, std::string_view text) {
    // The text's components as the names of one folder.
    std::vector<std::string> names;
    std::string part;
    for (std::size_t i = 0; i <= text.size() && names.size() < 64; ++i) {
        if (i == text.size() || text[i] == '\\' || text[i] == '\0') {
            if (!part.empty() && part != "." && part != "..") {
                names.push_back(part);
            }
            part.clear();
        } else {
            part += text[i];
        }
    }
    const std::map<std::string, std::string> shortNames = MakeShortNames(names, codePage);
    for (const std::string& name : names) {
        const auto found = shortNames.find(name);
        Check(found != shortNames.end());
        Check(found->second.empty() == IsShortName(name, codePage));
    }
    std::set<std::string> forms;
    for (const std::string& name : names) {
        forms.insert(codePage.FoldName(name));
    }
    for (const auto& [name, alternate] : shortNames) {
        if (alternate.empty()) {
            continue;
        }
        Check(IsShortName(alternate, codePage));
        Check(alternate.size() <= 12);
        Check(alternate.find('~') != std::string::npos);
        Check(!HasLowerLetter(codePage, alternate));
        // It is one of the name's own candidates, from every spelling of the
        // name alike, and unique in the folder: no other entry's short name
        // and no entry's own name.
        unsigned attempt = 0;
        while (attempt <= names.size() + 64 && ShortNameOf(name, codePage, attempt) != alternate) {
            ++attempt;
        }
        Check(attempt <= names.size() + 64);
        std::string upper(name);
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        if (codePage.Number() != 932) {  // a trail byte may be a lower-case letter there
            Check(ShortNameOf(upper, codePage, attempt) == alternate);
        }
        Check(forms.insert(codePage.FoldName(alternate)).second);
    }
    // The same set of names in another order gives the same answers.
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    Check(MakeShortNames(reversed, codePage) == shortNames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxInput) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const CodePage codePage((selector & 1) != 0 ? 932 : 1252);
    static const char* const kCurrentFolders[] = {"C:\\Work\\Sub", "C:\\", "Z:\\usr\\bin",
                                                  "\\\\server\\share\\dir"};
    CheckFullPath(codePage, text, kCurrentFolders[(selector >> 1) & 3]);
    CheckWildcards(codePage, text.substr(0, 128));
    CheckNames(codePage, text, text.substr(0, 64));
    CheckShortNames(codePage, text);
    return 0;
}
