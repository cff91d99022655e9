#include "platform/hosted/windows_path.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool AllDots(const std::string& text) {
    return text.find_first_not_of('.') == std::string::npos;
}

// Splits text at its separators, a trail byte that happens to be "\" in a
// double-byte code page not being one. Repeated separators give no empty
// parts; *endsInSeparator tells whether the text ended in one.
std::vector<std::string> Split(std::string_view text, const CodePage& codePage,
                               bool* endsInSeparator) {
    // A part is the bytes between two separators, taken whole.
    std::vector<std::string> parts;
    std::size_t start = 0;
    bool lastWasSeparator = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(codePage, text, i);
        if (length == 1 && IsSeparator(text[i])) {
            if (i > start) {
                parts.emplace_back(text.substr(start, i - start));
            }
            start = i + 1;
            lastWasSeparator = true;
        } else {
            lastWasSeparator = false;
        }
        i += length;
    }
    if (text.size() > start) {
        parts.emplace_back(text.substr(start));
    }
    *endsInSeparator = lastWasSeparator;
    return parts;
}

// Applies parts to base the way Windows does: "." stays, ".." goes up (never
// above the root), a component followed by a separator loses one trailing
// dot, and the last one loses all its trailing dots and blanks.
// Where the last character of text starts: a trailing "." or " " is only
// one when it is not the trail byte of a double-byte character.
std::size_t LastCharStart(std::string_view text, const CodePage& codePage) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(codePage, text, i)) {
        last = i;
    }
    return last;
}

bool EndsInSingleByte(const std::string& text, char c, const CodePage& codePage) {
    return !text.empty() && text.back() == c && LastCharStart(text, codePage) == text.size() - 1;
}

void Apply(const std::vector<std::string>& parts, bool endsInSeparator, const CodePage& codePage,
           WindowsPath* path) {
    if (parts.empty()) {
        path->trailingSeparator = false;
        return;
    }
    bool trailing = endsInSeparator;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size() && !endsInSeparator;
        std::string part = parts[i];
        if (part == "." || part == "..") {
            if (part == ".." && !path->components.empty()) {
                path->components.pop_back();
            }
            if (last) {
                // "C:\a\." is "C:\a"; the folder that ends the path now
                // loses its trailing dots and blanks like any last component
                // ("C:\a \b\.." is "C:\a", "C:\a\ \." is "C:\a\").
                trailing = false;
                if (!path->components.empty()) {
                    std::string& end = path->components.back();
                    while (EndsInSingleByte(end, '.', codePage) ||
                           EndsInSingleByte(end, ' ', codePage)) {
                        end.pop_back();
                    }
                    if (end.empty()) {
                        path->components.pop_back();
                        trailing = true;
                    }
                }
            }
            continue;
        }
        if (!last) {
            if (EndsInSingleByte(part, '.', codePage) && !AllDots(part)) {
                part.pop_back();
            }
            path->components.push_back(part);
            continue;
        }
        while (EndsInSingleByte(part, '.', codePage) || EndsInSingleByte(part, ' ', codePage)) {
            part.pop_back();
        }
        if (part.empty()) {
            trailing = true;  // "C:\a\..." is "C:\a\"
        } else {
            path->components.push_back(part);
        }
    }
    path->trailingSeparator = trailing && !path->components.empty();
}

// An absolute drive or UNC path, as a starting point (current folder).
bool ParseAbsolute(std::string_view text, const CodePage& codePage, WindowsPath* out) {
    bool endsInSeparator = false;
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        std::vector<std::string> parts = Split(text.substr(2), codePage, &endsInSeparator);
        if (parts.empty()) {
            return false;
        }
        out->drive = 0;
        out->driveText = 0;
        out->uncRoot = "\\\\" + parts[0];
        const std::size_t given = parts.size();
        std::size_t skip = 1;
        if (parts.size() > 1) {
            out->uncRoot += "\\" + parts[1];
            skip = 2;
        }
        parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(skip));
        out->components.clear();
        Apply(parts, endsInSeparator, codePage, out);
        if (out->components.empty()) {
            // "\\server\share\.." is "\\server\share\": ".." never leaves the share.
            out->trailingSeparator = given > skip || endsInSeparator;
        }
        return true;
    }
    if (text.size() >= 3 && IsDriveLetter(text[0]) && text[1] == ':' && IsSeparator(text[2])) {
        out->drive = UpperLetter(text[0]);
        out->driveText = text[0];
        out->uncRoot.clear();
        out->components.clear();
        // Split first: it sets endsInSeparator, which Apply then reads.
        const std::vector<std::string> parts = Split(text.substr(3), codePage, &endsInSeparator);
        Apply(parts, endsInSeparator, codePage, out);
        return true;
    }
    return false;
}

}  // namespace

std::size_t CharLength(const CodePage& codePage, std::string_view text, std::size_t i) {
    if (i + 1 < text.size() && codePage.IsDBCSLeadByte(static_cast<BYTE>(text[i])) &&
        text[i + 1] != '\0') {
        return 2;
    }
    return 1;
}

std::string WindowsPath::Root() const {
    if (drive != 0) {
        return std::string(1, driveText != 0 ? driveText : drive) + ":\\";
    }
    return uncRoot + "\\";
}

std::string WindowsPath::Text() const {
    if (drive == 0 && components.empty()) {
        return trailingSeparator ? uncRoot + "\\" : uncRoot;
    }
    std::string text = Root();
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            text += '\\';
        }
        text += components[i];
    }
    if (trailingSeparator && !components.empty()) {
        text += '\\';
    }
    return text;
}

bool MakeFullWindowsPath(std::string_view path, std::string_view currentFolder,
                         const CodePage& codePage, WindowsPath* out) {
    if (path.empty()) {
        return false;
    }
    if (ParseAbsolute(path, codePage, out)) {
        return true;
    }
    WindowsPath current;
    if (!ParseAbsolute(currentFolder, codePage, &current)) {
        current = WindowsPath{};
        current.drive = 'C';
    }
    current.trailingSeparator = false;
    std::string_view rest = path;
    WindowsPath base = current;
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        // "C:x": from the current folder when it is on that drive, else
        // from the drive's root.
        const char drive = UpperLetter(path[0]);
        if (current.drive != drive) {
            base = WindowsPath{};
            base.drive = drive;
            base.driveText = path[0];
        }
        rest = path.substr(2);
    } else if (IsSeparator(path[0])) {
        base.components.clear();  // "\x": from the root of the current drive
        rest = path.substr(1);
    }
    bool endsInSeparator = false;
    const std::vector<std::string> parts = Split(rest, codePage, &endsInSeparator);
    *out = base;
    if (parts.empty()) {
        // A bare "C:" names the current folder of its drive as a folder, with
        // its separator ("C:\Work\"), so that no search finds it by name.
        out->trailingSeparator = !out->components.empty() && rest.empty() && path.size() == 2;
        return true;
    }
    Apply(parts, endsInSeparator, codePage, out);
    return true;
}

bool ParseFullWindowsPath(std::string_view path, const CodePage& codePage, WindowsPath* out) {
    return ParseAbsolute(path, codePage, out);
}

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string::npos;
}

bool IsValidWindowsName(std::string_view name, const CodePage& codePage) {
    if (name.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = CharLength(codePage, name, i);
        if (length == 1) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || std::string_view("<>:\"/\\|*?").find(static_cast<char>(c)) !=
                                std::string_view::npos) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

bool IsCreatableWindowsName(std::string_view name, const CodePage& codePage) {
    if (!IsValidWindowsName(name, codePage) || IsDeviceName(name, codePage) || name == "." ||
        name == "..") {
        return false;
    }
    const std::size_t last = LastCharStart(name, codePage);
    return !(last == name.size() - 1 && (name.back() == '.' || name.back() == ' '));
}

namespace {

bool SameChar(std::string_view a, std::string_view b, const CodePage& codePage) {
    if (a.size() != b.size()) {
        return false;
    }
    return a == b || codePage.FoldName(a) == codePage.FoldName(b);
}

bool Match(std::string_view pattern, std::string_view name, const CodePage& codePage) {
    // Classic backtracking over the last "*": linear enough for file names.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        const std::size_t nLength = CharLength(codePage, name, n);
        if (p < pattern.size()) {
            const std::size_t pLength = CharLength(codePage, pattern, p);
            if (pLength == 1 && pattern[p] == '*') {
                starP = p++;
                starN = n;
                continue;
            }
            if ((pLength == 1 && pattern[p] == '?') ||
                SameChar(pattern.substr(p, pLength), name.substr(n, nLength), codePage)) {
                p += pLength;
                n += nLength;
                continue;
            }
        }
        if (starP == std::string_view::npos) {
            return false;
        }
        p = starP + 1;
        starN += CharLength(codePage, name, starN);
        n = starN;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name, const CodePage& codePage) {
    if (pattern == "*.*") {
        return true;
    }
    return Match(pattern, name, codePage);
}
