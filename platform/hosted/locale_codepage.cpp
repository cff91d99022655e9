/*
 * Works out the host's ANSI code page from its locale. CharacterTypeLocale picks the locale name
 * the C library would use, and LocaleNameSettlesOnUtf8 answers from that name alone when it can.
 * Only when the name does not settle it does CodePageFromLocale load the locale, read its codeset,
 * and map a known codeset to 932, 936, 949, 950 or 1252.
 */
#include "platform/hosted/locale_codepage.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Only ASCII a–z change, so the result does not depend on whichever locale is loaded at the time.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

std::string_view CharacterTypeLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

bool LocaleNameSettlesOnUtf8(std::string_view locale) {
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return true;
    }
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    // The codeset runs from after the dot up to any '@' modifier: "en_US.utf8@euro" gives dot 5
    // and '@' at 10, so 4 characters, "utf8", which becomes "UTF8". Without '@', find gives npos
    // and substr stops at the end of the text.
    const std::string codeset =
        Upper(std::string(locale.substr(dot + 1, locale.find('@') - dot - 1)));
    return codeset == "UTF-8" || codeset == "UTF8";
}

CodePage CodePageFromLocale() {
    // Loading a locale reads the locale archive, which took a twentieth of a
    // hand-off: only a name that does not settle the answer is loaded.
    if (LocaleNameSettlesOnUtf8(CharacterTypeLocale())) {
        return CodePage(CP_UTF8);
    }
    // Only the character type is asked for, and the locale is put back.
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    // The text setlocale returns may be overwritten by the next setlocale call, so it is copied
    // before the locale is changed.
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
    // Any codeset not listed above also gives UTF-8.
    return CodePage(CP_UTF8);
}
