// Navigator's helper-application keys and the fixed tables Quilmera writes
// there. Navigator 2.0 and later read these; the layout is theirs.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win32_types.h"

// All under HKEY_CURRENT_USER.
inline constexpr const char* kNavigatorKey = "Software\\Netscape\\Netscape Navigator";
inline constexpr const char* kViewersKey = "Software\\Netscape\\Netscape Navigator\\Viewers";
inline constexpr const char* kSuffixesKey = "Software\\Netscape\\Netscape Navigator\\Suffixes";
inline constexpr const char* kUrlResolutionKey =
    "Software\\Netscape\\Netscape Navigator\\Temporary File URL Resolution";

// The types Quilmera becomes the viewer of, in the order they are written.
inline constexpr const char* ViewerTypeList[] = {
    "application/x-zip-compressed",
    "application/x-gzip",
    "application/x-compress",
    "application/x-compressed",
    "application/x-tar",
    "application/mac-binhex40",
    "application/zip",
    "uuencode",
    "x-uue",
    "x-uuencode",
    "multipart/x-tar",
};

// The types added to Navigator's numbered list where it lacks them.
inline constexpr const char* ExtraTypeList[] = {
    "application/zip",
    "application/x-compressed",
    "multipart/x-tar",
};

// Our own type: a viewer value, a TYPEn entry and the one suffix list.
inline constexpr const char* OwnViewerType = "application/x-kestro";
inline constexpr const char* OwnTypeSuffixes =
    "zip,gz,tar,taz,tgz,Z,arj,arc,b64,bhx,hqx,lzh,uu,uue,xxe,tar.Z";

// TYPEn entries are read into a buffer of this many bytes.
inline constexpr DWORD kTypeBufferSize = 256;
// Room for "TYPE" and any int in decimal, with the terminator.
inline constexpr std::size_t kTypeNameSize = 16;

// MIME types are equal when their bytes are, once A-Z are folded to a-z.
// Nothing else is folded or trimmed, so lengths must match.
bool SameMimeType(std::string_view left, std::string_view right);

// "TYPE" and index in decimal, as Navigator names its list entries.
void FormatTypeName(int index, char (&name)[kTypeNameSize]);

// The text of a REG_SZ value as read: its bytes up to the first NUL.
std::string_view TextOfValue(const BYTE* data, DWORD size);
