// The ANSI code page of the host's locale.
#pragma once

#include <string_view>

#include "platform/codepage.h"

// Reads LC_ALL, LC_CTYPE and LANG as the C library would. UTF-8 locales and
// the C locale give a code page without lead bytes; Shift_JIS (932), GBK (936),
// EUC-KR (949) and Big5 (950) give double-byte ones.
CodePage CodePageFromLocale();

// The locale the C library takes for the character type: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty (empty: none).
std::string_view CharacterTypeLocale();

// Whether a locale's name alone settles the code page as UTF-8: the C locale,
// or a UTF-8 one, which gives a code page without lead bytes whether it is
// installed or not (a locale that is missing falls back to C).
bool LocaleNameSettlesOnUtf8(std::string_view locale);
