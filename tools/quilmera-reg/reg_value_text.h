// Values as quilmera-reg shows them and reads them from /d.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_types.h"

// The data as one line of text: strings as text (an embedded NUL shows as \0,
// other control bytes as \xNN), REG_DWORD and REG_QWORD as 0x numbers, and
// everything else, or a number of the wrong size, as hex digits.
std::string ValueDataText(DWORD type, const std::vector<BYTE>& data);

// The bytes to store for /d text of the given type. On a mistake returns false
// and says what is wrong in error.
bool ValueDataFromText(DWORD type, const std::string& text, std::vector<BYTE>* data,
                       std::string* error);
