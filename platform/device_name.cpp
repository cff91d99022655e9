#include "platform/device_name.h"

#include <string>

namespace {

char LowerLetter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of a superscript 1, 2 or 3 at text[i] in the code page, else 0.
std::size_t SuperscriptDigitLength(std::string_view text, std::size_t i, const CodePage& codePage) {
    const std::string_view rest = text.substr(i);
    switch (codePage.Number()) {
        case 1252:  // Western
        case 1254:  // Turkish
        case 1257:  // Baltic
        case 1258:  // Vietnamese
            return !rest.empty() && (rest[0] == '\xB9' || rest[0] == '\xB2' || rest[0] == '\xB3')
                       ? 1
                       : 0;
        case 1253:  // Greek: 0xB9 is a letter there
            return !rest.empty() && (rest[0] == '\xB2' || rest[0] == '\xB3') ? 1 : 0;
        case CP_UTF8:
            return rest.size() >= 2 && rest[0] == '\xC2' &&
                           (rest[1] == '\xB9' || rest[1] == '\xB2' || rest[1] == '\xB3')
                       ? 2
                       : 0;
        default:
            return 0;
    }
}

}  // namespace

bool IsDeviceName(std::string_view name, const CodePage& codePage) {
    // The base name: up to the first dot or colon, without the blanks before it.
    std::string_view base = name.substr(0, name.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    std::string lower;
    for (const char c : base) {
        lower += LowerLetter(c);
    }
    if (lower == "aux" || lower == "con" || lower == "nul" || lower == "prn" || lower == "conin$" ||
        lower == "conout$") {
        return true;
    }
    if (lower.size() < 4 || (lower.compare(0, 3, "com") != 0 && lower.compare(0, 3, "lpt") != 0)) {
        return false;
    }
    if (lower.size() == 4 && lower[3] >= '1' && lower[3] <= '9') {
        return true;
    }
    return SuperscriptDigitLength(base, 3, codePage) == base.size() - 3;
}

