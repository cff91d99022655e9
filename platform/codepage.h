// The ANSI code page that byte strings are in. Decides which bytes lead a
// double-byte character and how text is compared and lower-cased.
#pragma once

#include "platform/win32_types.h"

inline constexpr UINT CP_UTF8 = 65001;

class CodePage {
public:
    // 932, 936, 949 and 950 are double-byte code pages; any other number is
    // treated as single-byte (UTF-8 included: its bytes never pair up the way
    // a double-byte code page's do, so it has no lead bytes).
    explicit CodePage(UINT acp = CP_UTF8) : acp_(acp) {}

    UINT Number() const { return acp_; }
    BOOL IsDBCSLeadByte(BYTE testChar) const;

    // Compares without regard to case: among single bytes A-Z equal a-z; in a
    // double-byte code page a two-byte character compares as one unit, and the
    // code page's full-width letters match across case too. Returns <0, 0, >0.
    int _mbsicmp(const char* left, const char* right) const;

    // Lower-cases in place A-Z, and the full-width letters of a double-byte
    // code page; never touches the trail byte of a double-byte character.
    char* CharLowerA(char* text) const;

private:
    UINT acp_;
};
