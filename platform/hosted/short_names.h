// 8.3 short names. A long name's short name is made from the name: the first
// two characters of its 8.3 form (blanks and extra periods dropped, characters
// an 8.3 name cannot hold made "_", upper case), "~", a tag of five characters
// hashed from the name as Windows compares it, and the first three characters
// of the extension: "AV~K3Q7M.ZIP". The tag has 25 bits, so two names of a
// folder can meet in one (a pair is found in seconds), and a file can be named
// like one: as Windows does, a made name that is taken, by a real entry's name
// or by another entry's made name, is made again (the next attempt's tag,
// again from the name alone) until it is unique in its folder. Who keeps a
// contested candidate is decided by the byte order of the host names, so the
// same folder gives every entry the same made names on every run. A short
// name that is not contested stays its entry's whatever else comes and goes
// in the folder. A name that is already a valid 8.3 name (in any letter case)
// is its own short name and has no alternate one.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

// Whether name is a valid 8.3 name once upper-cased.
bool IsShortName(std::string_view name, const CodePage& codePage);

// The short name of name at an attempt (0 the first), or an empty text for a
// valid 8.3 name. Only MakeFolderNames knows which attempt an entry has.
std::string ShortNameOf(std::string_view name, const CodePage& codePage, unsigned attempt = 0);

// The name made for a host name that Windows cannot carry as it is (a "?" or
// trailing dot in it, a device name, or a twin in another letter case): the
// form of a short name, its tag hashed from the name's own bytes, so that
// names differing only in case get names of their own: "f.zip" beside "F.ZIP"
// is "F~Q1X3A.ZIP", "release.zip?mirror=1" "RE~7KD2M.ZIP".
// Later attempts as for ShortNameOf.
std::string HostOnlyName(std::string_view name, const CodePage& codePage, unsigned attempt = 0);

// The names made for one entry of a folder, each unique in it (folded) and
// equal to no real entry's name.
struct MadeNames {
    std::string shortName;  // empty: the name is its own 8.3 name
    // The name made for a name Windows cannot carry or a case twin; empty for
    // any other (and, where no attempt was free, for that one too).
    std::string madeName;
};

// The made names of every entry of a folder, keyed by name; the same for the
// same names in any order. kept holds the names the entries were given
// before (by this process): an entry keeps them where no real entry has taken
// them since, so that a name given out does not pass to another entry when
// its folder changes (Windows keeps a short name with its file).
std::map<std::string, MadeNames> MakeFolderNames(const std::vector<std::string>& names,
                                                 const CodePage& codePage,
                                                 const std::map<std::string, MadeNames>& kept = {});

// The short names of one folder's entries (see MakeFolderNames), keyed by
// long name; a name that is its own short name maps to an empty text.
std::map<std::string, std::string> MakeShortNames(const std::vector<std::string>& names,
                                                  const CodePage& codePage);
