#include "platform/hosted/short_names.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/hosted/windows_path.h"

namespace {

// Characters an 8.3 name may hold besides letters and digits.
constexpr std::string_view kShortNameSpecials = "!#$%&'()-@^_`{}~";

struct Converted {
    std::string base;  // upper case, blanks and periods dropped, others made "_"
    std::string ext;
    bool lossy = false;  // something was dropped or replaced on the way
};

// Appends one part of a name in its 8.3 form.
void ConvertPart(std::string_view part, const CodePage& codePage, std::string* out, bool* lossy) {
    for (std::size_t i = 0; i < part.size();) {
        const std::size_t length = CharLength(codePage, part, i);
        const auto c = static_cast<unsigned char>(part[i]);
        if (length == 2) {
            out->append(part.substr(i, 2));  // a double-byte character is kept whole
        } else if (c == ' ' || c == '.') {
            *lossy = true;
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   kShortNameSpecials.find(static_cast<char>(c)) != std::string_view::npos) {
            *out += static_cast<char>(c);
        } else if (c >= 'a' && c <= 'z') {
            *out += static_cast<char>(c - 'a' + 'A');
        } else {
            *lossy = true;
            *out += '_';
            if (c >= 0xC0 && codePage.Number() == CP_UTF8) {
                // One "_" for a whole UTF-8 sequence.
                while (i + 1 < part.size() &&
                       (static_cast<unsigned char>(part[i + 1]) & 0xC0) == 0x80) {
                    ++i;
                }
            }
        }
        i += length;
    }
}

Converted Convert(std::string_view name, const CodePage& codePage) {
    Converted result;
    std::size_t start = name.find_first_not_of('.');
    if (start == std::string_view::npos) {
        start = name.size();
    }
    if (start > 0) {
        result.lossy = true;
    }
    std::string_view rest = name.substr(start);
    // The last period that is a character of its own, not a trail byte.
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); i += CharLength(codePage, rest, i)) {
        if (rest[i] == '.' && CharLength(codePage, rest, i) == 1) {
            dot = i;
        }
    }
    if (dot == std::string_view::npos) {
        ConvertPart(rest, codePage, &result.base, &result.lossy);
    } else {
        ConvertPart(rest.substr(0, dot), codePage, &result.base, &result.lossy);
        ConvertPart(rest.substr(dot + 1), codePage, &result.ext, &result.lossy);
        if (dot + 1 == rest.size()) {
            result.lossy = true;  // a name ending in a period
        }
    }
    return result;
}

// The first bytes of text, at most limit, without splitting a character.
std::string Head(const std::string& text, std::size_t limit, const CodePage& codePage) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = CharLength(codePage, text, end);
        if (end + length > limit) {
            break;
        }
        end += length;
    }
    return text.substr(0, end);
}

// Orders names the way a lookup compares them, so that a short name taken
// here is one no other name of the folder answers to.
struct LookupOrder {
    const CodePage* codePage;
    bool operator()(const std::string& a, const std::string& b) const {
        return codePage->_mbsicmp(a.c_str(), b.c_str()) < 0;
    }
};

}  // namespace

bool IsShortName(std::string_view name, const CodePage& codePage) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    const Converted converted = Convert(name, codePage);
    return !converted.lossy && !converted.base.empty() && converted.base.size() <= 8 &&
           converted.ext.size() <= 3;
}

std::map<std::string, std::string> MakeShortNames(const std::vector<std::string>& names,
                                                  const CodePage& codePage) {
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    std::map<std::string, std::string> result;
    // Every name that an 8.3 lookup could already reach is taken: the valid
    // 8.3 names themselves.
    std::set<std::string, LookupOrder> taken(LookupOrder{&codePage});
    for (const std::string& name : sorted) {
        if (IsShortName(name, codePage)) {
            result[name] = "";
            taken.insert(name);
        }
    }
    // Where the search for a free number resumes, for one head, extension and
    // count of digits: every candidate below it is taken already, and taken
    // only grows. Without it a folder of many names that share their first
    // characters costs a square of their number.
    std::map<std::tuple<std::string, std::string, unsigned>, unsigned> resume;
    for (const std::string& name : sorted) {
        if (result.count(name) != 0 || name == "." || name == "..") {
            continue;
        }
        const Converted converted = Convert(name, codePage);
        const std::string base = converted.base.empty() ? "_" : converted.base;
        const std::string ext = Head(converted.ext, 3, codePage);
        bool placed = false;
        for (unsigned digits = 1, first = 1; digits <= 6 && !placed; ++digits, first *= 10) {
            const std::string head = Head(base, 8 - 1 - digits, codePage);
            unsigned& next = resume[{head, ext, digits}];
            for (unsigned number = std::max(next, first); number < first * 10; ++number) {
                std::string candidate = head + "~" + std::to_string(number);
                if (!ext.empty()) {
                    candidate += "." + ext;
                }
                if (taken.insert(candidate).second) {
                    result[name] = candidate;
                    next = number + 1;
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                next = first * 10;
            }
        }
    }
    return result;
}
