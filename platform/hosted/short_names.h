// 8.3 short names. A long name's short name is made from the name alone: the
// first two characters of its 8.3 form (blanks and extra periods dropped,
// characters an 8.3 name cannot hold made "_", upper case), "~", a tag of five
// characters hashed from the name as Windows compares it, and the first three
// characters of the extension: "AV~K3Q7M.ZIP". So a short name, once given
// out, names the same file for as long as that file keeps its name, whatever
// else comes and goes in its folder (Windows keeps the short name it gave
// with the file; Wine hashes it from the name, as here). A name that is
// already a valid 8.3 name (in any letter case) is its own short name and has
// no alternate one. Two names of one folder can meet in one short name (25
// bits of tag make that about one in 30 million for a pair with the same
// first two characters and extension), or a file can be named like one: such
// a short name names neither (see DriveNamespace::FindEntry).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

// Whether name is a valid 8.3 name once upper-cased.
bool IsShortName(std::string_view name, const CodePage& codePage);

// The short name of name, or an empty text for a valid 8.3 name.
std::string ShortNameOf(std::string_view name, const CodePage& codePage);

// The name made for a host name that Windows cannot carry as it is (a "?" or
// trailing dot in it, a device name, or a twin in another letter case): the
// form of a short name, its tag hashed from the name's own bytes, so that
// names differing only in case get names of their own: "f.zip" beside "F.ZIP"
// is "F~Q1X3A.ZIP", "release.zip?mirror=1" "RE~7KD2M.ZIP".
std::string HostOnlyName(std::string_view name, const CodePage& codePage);

// The short names of one folder's entries, keyed by long name; a name that is
// its own short name maps to an empty text.
std::map<std::string, std::string> MakeShortNames(const std::vector<std::string>& names,
                                                  const CodePage& codePage);
