// The ANSI code page of the host's locale.
#pragma once

#include "platform/codepage.h"

// Reads LC_ALL, LC_CTYPE and LANG as the C library would. UTF-8 locales and
// the C locale give a code page without lead bytes; Shift_JIS (932), GBK (936),
// EUC-KR (949) and Big5 (950) give double-byte ones.
CodePage CodePageFromLocale();
