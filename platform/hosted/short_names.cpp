#include "platform/hosted/short_names.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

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

// The characters a short name's tag is made of: each one valid in an 8.3 name.
constexpr std::string_view kTagCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// FNV-1a over the bytes given (for a short name, the name as Windows compares
// it, so every spelling of one name gives one tag), then over the attempt's
// number past the first, so that each attempt gives another tag from the name
// alone; the last steps spread the high bits into the low ones that the tag is
// taken from.
std::string Tag(std::string_view bytes, unsigned attempt) {
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    if (attempt > 0) {
        hash = (hash ^ 0xFFu) * 16777619u;  // no byte of a name's text ends one this way
        for (unsigned rest = attempt; rest > 0; rest >>= 8) {
            hash = (hash ^ (rest & 0xFFu)) * 16777619u;
        }
    }
    hash ^= hash >> 15;
    hash *= 0x2C1B3C6Du;
    hash ^= hash >> 12;
    std::string tag;
    for (int i = 0; i < 5; ++i, hash >>= 5) {
        tag += kTagCharacters[hash & 31];
    }
    return tag;
}

}  // namespace

bool IsShortName(std::string_view name, const CodePage& codePage) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    const Converted converted = Convert(name, codePage);
    return !converted.lossy && !converted.base.empty() && converted.base.size() <= 8 &&
           converted.ext.size() <= 3;
}

namespace {

// Two characters of the name, "~", the tag, and up to three of the extension.
std::string Generated(std::string_view name, const std::string& tag, const CodePage& codePage) {
    const Converted converted = Convert(name, codePage);
    const std::string head = Head(converted.base.empty() ? "_" : converted.base, 2, codePage);
    std::string result = head + "~" + tag;
    const std::string ext = Head(converted.ext, 3, codePage);
    if (!ext.empty()) {
        result += "." + ext;
    }
    return result;
}

}  // namespace

std::string ShortNameOf(std::string_view name, const CodePage& codePage, unsigned attempt) {
    if (name.empty() || name == "." || name == ".." || IsShortName(name, codePage)) {
        return "";
    }
    return Generated(name, Tag(codePage.FoldName(name), attempt), codePage);
}

std::string HostOnlyName(std::string_view name, const CodePage& codePage, unsigned attempt) {
    return Generated(name, Tag(name, attempt), codePage);
}

std::map<std::string, MadeNames> MakeFolderNames(const std::vector<std::string>& names,
                                                 const CodePage& codePage,
                                                 const std::map<std::string, MadeNames>& kept) {
    // The names as Windows compares them: a real name is never made for
    // another entry, and an entry whose name has a twin needs one made.
    std::unordered_map<std::string, int> folds;
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::string& name : names) {
        if (name != "." && name != "..") {
            sorted.push_back(name);
        }
    }
    // Byte order decides who keeps a contested name, never the order the
    // directory was read in.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::string> folded(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        folded[i] = codePage.FoldName(sorted[i]);
        ++folds[folded[i]];
    }
    // Who holds each name, by its folded form: -1 for a real entry.
    std::unordered_map<std::string, long> taken;
    taken.reserve(sorted.size() * 2);
    for (const std::string& form : folded) {
        taken.emplace(form, -1);
    }

    struct Wanted {
        std::size_t entry;
        bool shortName;  // else the name made for it alone
    };
    std::vector<Wanted> wanted;
    std::map<std::string, MadeNames> result;
    // A name kept from before is the entry's again where no real entry has
    // taken it since; else it is made anew with the others.
    const auto keep = [&](std::size_t i, const std::string& earlier) {
        if (earlier.empty()) {
            return false;
        }
        const auto [held, fresh] = taken.emplace(codePage.FoldName(earlier), static_cast<long>(i));
        return fresh || held->second == static_cast<long>(i);
    };
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        MadeNames& made = result[sorted[i]];
        const auto before = kept.find(sorted[i]);
        const MadeNames earlier = before != kept.end() ? before->second : MadeNames{};
        if (!ShortNameOf(sorted[i], codePage).empty()) {
            if (keep(i, earlier.shortName)) {
                made.shortName = earlier.shortName;
            } else {
                wanted.push_back({i, true});
            }
        }
        if (!IsCreatableWindowsName(sorted[i], codePage) || folds[folded[i]] > 1) {
            if (keep(i, earlier.madeName)) {
                made.madeName = earlier.madeName;
            } else {
                wanted.push_back({i, false});
            }
        }
    }
    // Round by round, each entry still without a name tries its next
    // candidate, in byte order of the names: an entry whose first candidate
    // is free keeps it, whatever the others' later candidates are. Every
    // round settles at least the candidates no other holds; a request is
    // refused at most once for each name held, so the attempts are bounded.
    const unsigned lastAttempt = static_cast<unsigned>(taken.size() + wanted.size() + 64);
    for (unsigned attempt = 0; !wanted.empty() && attempt <= lastAttempt; ++attempt) {
        std::vector<Wanted> open;
        for (const Wanted& w : wanted) {
            const std::string& name = sorted[w.entry];
            const std::string candidate = w.shortName ? ShortNameOf(name, codePage, attempt)
                                                      : HostOnlyName(name, codePage, attempt);
            const auto [held, fresh] =
                taken.emplace(codePage.FoldName(candidate), static_cast<long>(w.entry));
            if (!fresh && held->second != static_cast<long>(w.entry)) {
                open.push_back(w);
                continue;
            }
            MadeNames& made = result[name];
            (w.shortName ? made.shortName : made.madeName) = candidate;
        }
        wanted = std::move(open);
    }
    return result;
}

std::map<std::string, std::string> MakeShortNames(const std::vector<std::string>& names,
                                                  const CodePage& codePage) {
    std::map<std::string, std::string> result;
    for (auto& [name, made] : MakeFolderNames(names, codePage)) {
        result.emplace(name, std::move(made.shortName));
    }
    return result;
}
