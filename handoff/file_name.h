// What makes a text usable as the name of a saved archive, and the names
// tried when that one is taken.
#pragma once

#include "framework/afx.h"
#include "platform/device_name.h"
#include "platform/folder_path.h"

// The character put in place of one that Windows refuses in a file name.
inline constexpr char kNameReplacement = '_';

// Makes name a valid file name in place: every character Windows refuses in
// a name (< > : " / \ | ? * and the control characters) becomes
// kNameReplacement (a double-byte character is one unit, whatever its trail
// byte looks like), and trailing dots and blanks, which Windows drops from a
// name, go. False when nothing usable is left: an empty name, one of only
// dots and blanks, or a device name (by the platform's own rule, which
// knows the code page's superscript digits: "COM¹.zip" is a device).
bool MakeValidFileName(CString& name, const CodePage& codePage);

// A file's own name as a download tool gives it, which may keep the URL's
// query ("tools.zip?mirror=1", as wget names it): the name before the "?"
// when that has an extension, as the URL's own name would be; else the name
// as it is.
CString WithoutQuery(const CString& name);

// The name to try when name is taken: "tools (2).zip" for number 2. The
// number goes before the extension, and before ".tar" of a compressed tar
// ("kit (2).tar.gz"); a name whose only dot starts it has no extension.
CString NumberedName(const CString& name, int number);
