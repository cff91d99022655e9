// 8.3 short names, made by Windows' documented rule: the first valid
// characters of the name (blanks and extra periods dropped, characters an
// 8.3 name cannot hold made "_"), "~" and a number, then the first three
// characters of the extension, all in upper case. A name that is already a
// valid 8.3 name (in any letter case) is its own short name and has no
// alternate one.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

// Whether name is a valid 8.3 name once upper-cased.
bool IsShortName(std::string_view name, const CodePage& codePage);

// The short names of one folder's entries, keyed by long name; a name that is
// its own short name maps to an empty text. The numbers go to the long names
// in byte order, each taking the lowest one no other name of the folder
// holds, so the result depends only on the set of names.
std::map<std::string, std::string> MakeShortNames(const std::vector<std::string>& names,
                                                  const CodePage& codePage);
