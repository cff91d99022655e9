// The archive's suffix kept when the URL's name has none of an archive's.
#pragma once

#include <string>
#include <vector>

#include "framework/afx.h"

// The suffix of name that marks an archive (".zip", ".tar.gz", ".hqx" ...),
// in the letter case name has it; empty when its suffix is not an archive's.
CString ArchiveSuffix(const CString& name);

// A URL name whose suffix is not an archive's ("download.php", "get") takes
// the suffix of the handed file's name when that one is an archive's: the
// stem stays, the suffix is replaced ("download.zip", "get.zip"). Returns
// whether urlName changed.
bool KeepArchiveSuffix(CString& urlName, const CString& handedName);

// A name ends in a suffix of its content's archive type, so that whatever
// opens it by its name takes it for that archive and for nothing else: a zip
// named "page.html" becomes "page.html.zip". suffixes are the type's (the
// usual one first), compared without regard to the case of A-Z. Returns
// whether name changed.
bool EndWithTypeSuffix(CString& name, const std::vector<std::string>& suffixes);
