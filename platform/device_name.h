// The device names Windows finds in every folder. One rule for the whole
// program: the hosted layer refuses to make or resolve such a name, and the
// hand-off never gives a saved archive one.
#pragma once

#include <string_view>

#include "platform/codepage.h"

// Whether name stands for one of the devices Windows finds in every folder:
// AUX, CON, NUL, PRN, COM1-COM9, LPT1-LPT9 (the superscript digits 1, 2 and 3
// count as digits there, where the code page has them), CONIN$ and CONOUT$;
// in any case, alone or before an extension or a colon, with blanks before
// either ("con .txt"), never with one in front (" con" is a name).
bool IsDeviceName(std::string_view name, const CodePage& codePage);
