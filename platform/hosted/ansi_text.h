// ANSI code page text to UTF-16 and back, with nothing lost on the way out:
// a byte that is no character of the code page becomes the lone surrogate
// U+DC00 + byte (both bytes of an unmapped double-byte pair), and that
// surrogate becomes the byte again on the way back.
// So any bytes survive a trip through UTF-16 unchanged.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

// clean, when given, is set false if any byte had to be carried as a surrogate.
std::u16string AnsiToUtf16(std::string_view bytes, const CodePage& codePage, bool* clean = nullptr);

// Characters the code page lacks become '?', as the ANSI calls of Windows
// show them.
std::string Utf16ToAnsi(std::u16string_view text, const CodePage& codePage);
