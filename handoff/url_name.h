// The name a downloaded file had at the end of its URL, as Navigator recorded
// the URL for its temporary file.
#pragma once

#include "framework/afx.h"

// The name that the stored URL value gives: data holds the bytes of a REG_SZ
// value as read (size of them stored). The text up to its first NUL counts,
// and only when it has 1 to 259 characters; its query and fragment are cut,
// and the name is what follows the last "/" or "\" before them, made a valid
// file name (see MakeValidFileName). False, and name untouched, when the URL
// names nothing usable: it ends in a separator, or its last component is ".",
// "..", a device name or nothing but characters Windows drops.
bool UrlFileName(const char* data, DWORD size, CString& name,
                 const CodePage& codePage = CodePage());

// Looks up the URL that Navigator recorded for the temporary file fullPath and
// takes the name from it. False when there is no usable URL.
bool LookUpUrlName(RegistryStore& registry, const char* fullPath, CString& name,
                   const CodePage& codePage = CodePage());

// The name that a download's recorded origin URL gives, cut and checked as
// UrlFileName does. Only an absolute URL with an authority ("scheme://...")
// counts: "data:" and the like carry no file name. The query and fragment are
// cut, and only the last component counts against the length limit, so a
// long signed query or a deep path does not lose the name.
bool OriginUrlFileName(const CString& url, CString& name, const CodePage& codePage = CodePage());
