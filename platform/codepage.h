// The ANSI code page that byte strings are in. Decides which bytes lead a
// double-byte character and how text is compared and lower-cased.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

    // Lower-cases in place as Windows' CharLowerA does: every letter that has
    // a lower case in this code page (in 1252 also 0xC0-0xDE and Š Œ Ž Ÿ; in
    // a double-byte code page also its full-width, Greek and Cyrillic letters;
    // in UTF-8 every letter of the basic plane whose lower case has as many
    // bytes). Never touches the trail byte of a double-byte character. In any
    // other single-byte code page only A-Z.
    char* CharLowerA(char* text) const;

    // The form in which Windows compares file names and registry key and
    // value names: each character as its upper case (as CharUpperA has it,
    // so 0xE4 and 0xC4 are one letter in 1252 while 0xDF and 0xB5 have no
    // other), then A-Z as a-z. Two names are one name exactly when their
    // forms are equal. Not the run time's comparison: _mbsicmp above folds
    // only A-Z, as it does on Windows.
    std::string FoldName(std::string_view name) const;
    // FoldName(name) == folded, where folded is a FoldName form, without
    // folding name when its first characters already tell (a folder search
    // sets a name against every entry of the folder).
    bool FoldsTo(std::string_view name, std::string_view folded) const;
    // Every name whose FoldName form is folded, the names Windows takes as
    // one, made one at a time and none of them kept: visit is called with
    // each (while it returns true) when there are at most limit of them.
    // True when every one was visited, false when they are more than limit
    // (visit then never called) or visit returned false. Finding a missing
    // name in a large folder so costs a look for each rather than a read of
    // every entry.
    bool ForEachNameWithForm(std::string_view folded, std::size_t limit,
                             const std::function<bool(const std::string&)>& visit) const;

private:
    std::string MapCase(std::string_view text, bool upper, bool fold) const;

    UINT acp_;
};
