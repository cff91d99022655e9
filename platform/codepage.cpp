#include "platform/codepage.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/case_tables.h"
#include "platform/utf8.h"

namespace {

// Code page 932 keeps the full-width Latin letters at 0x8260-0x8279 (A-Z) and
// 0x8281-0x829A (a-z); the other double-byte code pages keep them at
// 0xA3C1-0xA3DA and 0xA3E1-0xA3FA.
unsigned FoldUnit(UINT acp, unsigned unit) {
    if (unit >= 'A' && unit <= 'Z') {
        return unit - 'A' + 'a';
    }
    if (acp == 932 && unit >= 0x8260 && unit <= 0x8279) {
        return unit + 0x21;
    }
    if ((acp == 936 || acp == 949) && unit >= 0xA3C1 && unit <= 0xA3DA) {
        return unit + 0x20;
    }
    return unit;
}

unsigned Lookup(std::span<const CasePair> table, unsigned unit) {
    const auto found =
        std::lower_bound(table.begin(), table.end(), unit,
                         [](const CasePair& pair, unsigned wanted) { return pair.unit < wanted; });
    return found != table.end() && found->unit == unit ? found->other : unit;
}

// Code page 1252 holds both cases of Š, Œ, Ž, Ÿ/ÿ and of 0xC0-0xDE/0xE0-0xFE
// but for × and ÷; ß and µ have no other case in it.
unsigned Upper1252(unsigned c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20;
    }
    if (c == 0x9A || c == 0x9C || c == 0x9E) {
        return c - 0x10;
    }
    return c == 0xFF ? 0x9F : c;
}

unsigned Lower1252(unsigned c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 0x20;
    }
    if (c == 0x8A || c == 0x8C || c == 0x8E) {
        return c + 0x10;
    }
    return c == 0x9F ? 0xFF : c;
}

unsigned AsciiUpper(unsigned c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

unsigned AsciiLower(unsigned c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The pairs of the Unicode upper-case table whose upper case folds to a
// character below 0x80, in the table's order: a name is mostly such
// characters, and each would otherwise scan the whole table.
const std::vector<CasePair>& AsciiFoldingPairs() {
    static const std::vector<CasePair> pairs = [] {
        std::vector<CasePair> found;
        for (const CasePair& pair : UnicodeCaseTables().upper) {
            if (AsciiLower(pair.other) < 0x80) {
                found.push_back(pair);
            }
        }
        return found;
    }();
    return pairs;
}

// The byte sequences a name of form folded may hold at each place: a
// character's, or a stray byte, which folds to itself alone.
using Choices = std::vector<std::vector<std::string>>;

void AddUnique(std::vector<std::string>* choices, std::string bytes) {
    if (std::find(choices->begin(), choices->end(), bytes) == choices->end()) {
        choices->push_back(std::move(bytes));
    }
}

std::string Utf8(char32_t code) {
    std::string bytes;
    AppendUtf8(code, &bytes);
    return bytes;
}

std::string Pair(unsigned unit) {
    return {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
}

}  // namespace

// Maps each character of text to its upper (or lower) case in this code
// page; fold also turns A-Z into a-z after that, which makes the form names
// compare in. Characters that are not whole (a stray UTF-8 byte, a lead byte
// at the end) are kept as they are.
std::string CodePage::MapCase(std::string_view text, bool upper, bool fold) const {
    std::string out;
    out.reserve(text.size());
    const auto single = [&](unsigned c) {
        if (acp_ == 1252) {
            c = upper ? Upper1252(c) : Lower1252(c);
        } else {
            c = upper ? AsciiUpper(c) : AsciiLower(c);
        }
        return fold ? AsciiLower(c) : c;
    };
    if (acp_ == CP_UTF8) {
        const CaseTables tables = UnicodeCaseTables();
        for (std::size_t i = 0; i < text.size();) {
            char32_t code = 0;
            const std::size_t length = DecodeUtf8(text, i, &code);
            if (length == 0) {
                out += text[i++];
                continue;
            }
            if (code < 0x10000) {
                code = Lookup(upper ? tables.upper : tables.lower, code);
            }
            if (fold) {
                code = AsciiLower(code);
            }
            AppendUtf8(code, &out);
            i += length;
        }
        return out;
    }
    const CaseTables tables = DoubleByteCaseTables(acp_);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsDBCSLeadByte(c) && i + 1 < text.size() && text[i + 1] != '\0') {
            const unsigned unit =
                Lookup(upper ? tables.upper : tables.lower,
                       (static_cast<unsigned>(c) << 8) | static_cast<unsigned char>(text[i + 1]));
            out += static_cast<char>(unit >> 8);
            out += static_cast<char>(unit & 0xFF);
            i += 2;
            continue;
        }
        out += static_cast<char>(single(c));
        ++i;
    }
    return out;
}

BOOL CodePage::IsDBCSLeadByte(BYTE testChar) const {
    switch (acp_) {
        case 932:
            return (testChar >= 0x81 && testChar <= 0x9F) || (testChar >= 0xE0 && testChar <= 0xFC);
        case 936:
        case 949:
        case 950:
            return testChar >= 0x81 && testChar <= 0xFE;
        default:
            return FALSE;
    }
}

int CodePage::_mbsicmp(const char* left, const char* right) const {
    const auto* a = reinterpret_cast<const unsigned char*>(left);
    const auto* b = reinterpret_cast<const unsigned char*>(right);
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        // A lead byte at the very end of the text stands alone.
        unsigned ua = a[i];
        std::size_t stepA = 1;
        if (IsDBCSLeadByte(a[i]) && a[i + 1] != 0) {
            ua = (ua << 8) | a[i + 1];
            stepA = 2;
        }
        unsigned ub = b[j];
        std::size_t stepB = 1;
        if (IsDBCSLeadByte(b[j]) && b[j + 1] != 0) {
            ub = (ub << 8) | b[j + 1];
            stepB = 2;
        }
        const unsigned fa = FoldUnit(acp_, ua);
        const unsigned fb = FoldUnit(acp_, ub);
        if (fa != fb) {
            return fa < fb ? -1 : 1;
        }
        if (ua == 0) {
            return 0;
        }
        i += stepA;
        j += stepB;
    }
}

char* CodePage::CharLowerA(char* text) const {
    // Character by character, so that a letter whose lower case takes another
    // number of bytes (possible only in UTF-8) is left as it is: the text is
    // lowered where it stands.
    std::string_view view(text);
    std::size_t i = 0;
    while (i < view.size()) {
        std::size_t length = 1;
        if (acp_ == CP_UTF8) {
            char32_t code = 0;
            length = std::max<std::size_t>(DecodeUtf8(view, i, &code), 1);
        } else if (IsDBCSLeadByte(static_cast<BYTE>(view[i])) && i + 1 < view.size()) {
            length = 2;
        }
        const std::string lowered = MapCase(view.substr(i, length), false, false);
        if (lowered.size() == length) {
            lowered.copy(text + i, length);
        }
        i += length;
    }
    return text;
}

std::string CodePage::FoldName(std::string_view name) const {
    return MapCase(name, true, true);
}

bool CodePage::FoldsTo(std::string_view name, std::string_view folded) const {
    // A byte below 0x80 is a character of its own in every code page (no lead
    // byte is one, and a trail byte only follows a lead byte), and its form
    // is its A-Z-lowered self. Up to the first byte beyond, name's form is
    // known byte by byte; past it, name is folded whole.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 || i >= folded.size() || static_cast<unsigned char>(folded[i]) >= 0x80) {
            return MapCase(name, true, true) == folded;
        }
        if (AsciiLower(c) != static_cast<unsigned char>(folded[i])) {
            return false;
        }
    }
    return name.size() == folded.size();
}

// Each character of a name is folded on its own (a stray byte kept as it
// is), so the names of one form are the choices at each of its characters
// taken together. A character of a form folds from: itself, its capital
// among A-Z, and any character whose upper case (in the table, or A-Z
// lowered) is it. The other characters of a form stay its characters in any
// name of it, read the same way: a stray byte in a form is one in each name,
// since what follows it starts a character in both.
bool CodePage::ForEachNameWithForm(std::string_view folded, std::size_t limit,
                                   const std::function<bool(const std::string&)>& visit) const {
    Choices choices;
    std::size_t count = 1;
    bool none = false;  // no name has this form
    // False once the names are more than limit, or none.
    const auto add = [&](std::vector<std::string> choice) {
        if (choice.empty()) {
            none = true;
            return false;
        }
        if (count > limit / choice.size()) {
            return false;
        } else {
            count *= choice.size();
        }
        choices.push_back(std::move(choice));
        return true;
    };
    if (acp_ == CP_UTF8) {
        const CaseTables tables = UnicodeCaseTables();
        const auto folds = [&](char32_t code) {
            return AsciiLower(code < 0x10000 ? Lookup(tables.upper, code) : code);
        };
        for (std::size_t i = 0; i < folded.size();) {
            char32_t code = 0;
            const std::size_t length = DecodeUtf8(folded, i, &code);
            std::vector<std::string> choice;
            if (length == 0) {
                choice.emplace_back(1, folded[i++]);
            } else {
                i += length;
                const auto take = [&](char32_t from) {
                    if (from != 0 && folds(from) == code) {
                        AddUnique(&choice, Utf8(from));
                    }
                };
                take(code);
                if (code >= 'a' && code <= 'z') {
                    take(code - 'a' + 'A');
                }
                if (code < 0x10000) {
                    const std::span<const CasePair> pairs =
                        code < 0x80 ? std::span<const CasePair>(AsciiFoldingPairs()) : tables.upper;
                    for (const CasePair& pair : pairs) {
                        if (AsciiLower(pair.other) == code) {
                            take(pair.unit);
                        }
                    }
                }
            }
            if (!add(std::move(choice))) {
                return none;
            }
        }
    } else {
        const CaseTables tables = DoubleByteCaseTables(acp_);
        for (std::size_t i = 0; i < folded.size();) {
            const auto c = static_cast<unsigned char>(folded[i]);
            std::vector<std::string> choice;
            if (IsDBCSLeadByte(c) && i + 1 < folded.size() && folded[i + 1] != '\0') {
                // A two-byte character folds to its upper case, with no A-Z step.
                const unsigned unit =
                    (static_cast<unsigned>(c) << 8) | static_cast<unsigned char>(folded[i + 1]);
                if (Lookup(tables.upper, unit) == unit) {
                    AddUnique(&choice, Pair(unit));
                }
                for (const CasePair& pair : tables.upper) {
                    if (pair.other == unit) {
                        AddUnique(&choice, Pair(pair.unit));
                    }
                }
                i += 2;
            } else {
                // A lead byte stands alone only at the end; anywhere else it
                // would take the next byte as its trail.
                const bool last = i + 1 == folded.size();
                for (unsigned from = 1; from <= 0xFF; ++from) {
                    if (!last && IsDBCSLeadByte(static_cast<BYTE>(from))) {
                        continue;
                    }
                    const unsigned upper = acp_ == 1252 ? Upper1252(from) : AsciiUpper(from);
                    if (AsciiLower(upper) == c) {
                        choice.emplace_back(1, static_cast<char>(from));
                    }
                }
                ++i;
            }
            if (!add(std::move(choice))) {
                return none;
            }
        }
    }
    if (folded.empty()) {
        return true;
    }
    std::vector<std::size_t> at(choices.size(), 0);
    std::string name;
    while (true) {
        name.clear();
        for (std::size_t k = 0; k < choices.size(); ++k) {
            name += choices[k][at[k]];
        }
        if (!visit(name)) {
            return false;
        }
        std::size_t k = choices.size();
        while (k > 0 && ++at[k - 1] == choices[k - 1].size()) {
            at[--k] = 0;
        }
        if (k == 0) {
            return true;
        }
    }
}
