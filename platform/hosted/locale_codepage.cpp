#include "platform/hosted/locale_codepage.h"

#include <langinfo.h>

#include <clocale>
#include <string>

namespace {

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

CodePage CodePageFromLocale() {
    // Only the character type is asked for, and the locale is put back.
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = Upper(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, saved.c_str());

    if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932") {
        return CodePage(932);
    }
    if (codeset == "GBK" || codeset == "GB2312" || codeset == "CP936") {
        return CodePage(936);
    }
    if (codeset == "EUC-KR" || codeset == "CP949") {
        return CodePage(949);
    }
    if (codeset == "BIG5" || codeset == "BIG5-HKSCS" || codeset == "CP950") {
        return CodePage(950);
    }
    if (codeset == "ISO-8859-1" || codeset == "ISO-8859-15" || codeset == "CP1252") {
        return CodePage(1252);
    }
    return CodePage(CP_UTF8);
}
