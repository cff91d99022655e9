// ANSI code page text to UTF-16 and back, with nothing lost on the way out:
// a byte of 0x80 or more that the code page does not map alone (a lead byte
// whose pair is no character, a stray UTF-8 byte) becomes the lone surrogate
// U+DC00 + byte, and that surrogate becomes the byte again on the way back.
// So any bytes survive a trip through UTF-16 unchanged, and an escape never
// stands for a byte that is a character on its own ('\\', '"', NUL ...).
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

// clean, when given, is set false if any byte had to be carried as a surrogate.
std::u16string AnsiToUtf16(std::string_view bytes, const CodePage& codePage, bool* clean = nullptr);

// Characters the code page lacks become '?', as the ANSI calls of Windows
// show them; so does a lone surrogate that is none of the escapes above.
std::string Utf16ToAnsi(std::u16string_view text, const CodePage& codePage);

// True when unit is one of the escapes AnsiToUtf16 makes in this code page.
bool IsAnsiEscape(char16_t unit, const CodePage& codePage);
