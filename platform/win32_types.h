// Win32 types, constants and records that the program's logic speaks in.
// Written from the documented values; the hosted platform gives them meaning on
// Linux and a Win32 build would map them one to one onto the real API.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using HRESULT = std::int32_t;
using REGSAM = DWORD;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;

// BOOL is an int and results are tested against 0, since Win32 calls may report success with any
// non-zero value, not just TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque pointers, as in Win32.
struct HKEY__;
using HKEY = HKEY__*;
// Each handle kind points to its own tag struct, so an HWND cannot be passed where an HKEY is
// wanted without a cast.
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
// HICON__ gets its members where it is defined: Win32Dialog reads its width, height and pixels to
// make a system icon.
struct HICON__;
using HICON = HICON__*;
using HANDLE = void*;

// All bits are set, which is distinct from null, so a failed FindFirstFileA is tested against this
// value and not against nullptr.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(std::intptr_t{-1});

// Predefined registry roots.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
// The roots are fixed values with the high bit set and are used as HKEYs without being opened
// first.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});

// System error codes.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_INVALID_FUNCTION = 1;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_READ_FAULT = 30;
inline constexpr LONG ERROR_GEN_FAILURE = 31;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;
inline constexpr LONG ERROR_FILE_EXISTS = 80;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
// RegQueryValueExA answers with this when data is too small for the value, after setting *dataSize
// to the size it needs.
inline constexpr LONG ERROR_MORE_DATA = 234;
// This ends an enumeration by index: the first index past the last subkey or value gets this code.
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_DIRECTORY = 267;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_CANCELLED = 1223;

// Registry value types.
inline constexpr DWORD REG_NONE = 0;
// The value type says how to read the data bytes: REG_DWORD is four little-endian bytes and REG_SZ
// is a null-terminated string.
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Registry access rights and options.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
// KEY_READ contains KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS, since 0x20019 & 0x9 is 0x9;
// KEY_WRITE contains KEY_SET_VALUE and KEY_CREATE_SUB_KEY, since 0x20006 & 0x6 is 0x6.
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
// RegCreateKeyExA reports through *disposition whether the key was new or already there.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The count includes the terminating null, so GetStatus rejects a full-name length of 260 or more.
inline constexpr DWORD MAX_PATH = 260;

// Message boxes.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
// The masks split one type value into its fields: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is
// 0x124, and 0x124 & MB_TYPEMASK gives back MB_YESNO.
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;

// Dialog and message box results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Process error mode.
inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
// These are passed to SetErrorMode so the system's critical-error and file-open boxes do not
// appear.
inline constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// File attributes.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
// GetStatus clears this bit from the attributes it reports.
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// The low half comes first, and UnixTime in win32_shell.cpp rebuilds the count as high << 32 |
// low.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // The two arrays must keep the sizes of w32::FindData's, which FindFirstFileA checks with
    // static_assert before copying.
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// The framework's file status record (CFile::GetStatus).
struct CFileStatus {
    // m_ctime, m_atime and m_mtime are seconds since 1970 as GetStatus converts them, and
    // m_szFullName is empty when the full name did not fit.
    std::int64_t m_ctime;
    std::int64_t m_atime;
    std::int64_t m_mtime;
    LONG m_size;
    BYTE m_attribute;
    BYTE m_padding;
    char m_szFullName[MAX_PATH];
};

// The C run time's _stat record. The time fields carry a trailing underscore
// because the host's <sys/stat.h> defines st_atime and friends as macros.
inline constexpr unsigned short _S_IFMT = 0xF000;
// The file type is a field rather than single flags, so it is tested as (st_mode & _S_IFMT) ==
// _S_IFDIR.
inline constexpr unsigned short _S_IFDIR = 0x4000;
inline constexpr unsigned short _S_IFREG = 0x8000;
inline constexpr unsigned short _S_IREAD = 0x0100;
inline constexpr unsigned short _S_IWRITE = 0x0080;
inline constexpr unsigned short _S_IEXEC = 0x0040;

struct _stat {
    unsigned int st_dev;
    unsigned short st_ino;
    unsigned short st_mode;
    short st_nlink;
    short st_uid;
    short st_gid;
    unsigned int st_rdev;
    LONG st_size;
    std::int64_t st_atime_;
    std::int64_t st_mtime_;
    std::int64_t st_ctime_;
};

// Shell file operations.
inline constexpr UINT FO_MOVE = 0x1;
inline constexpr UINT FO_COPY = 0x2;
inline constexpr UINT FO_DELETE = 0x3;
inline constexpr UINT FO_RENAME = 0x4;
inline constexpr WORD FOF_MULTIDESTFILES = 0x0001;
inline constexpr WORD FOF_SILENT = 0x0004;
inline constexpr WORD FOF_RENAMEONCOLLISION = 0x0008;
inline constexpr WORD FOF_NOCONFIRMATION = 0x0010;
inline constexpr WORD FOF_ALLOWUNDO = 0x0040;
inline constexpr WORD FOF_NOERRORUI = 0x0400;

// pFrom and pTo are lists of names, each ended by a null with one more null after the last, as the
// shell reads them; Win32Shell writes fAnyOperationsAborted back after the call.
struct SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    const char* pFrom;
    const char* pTo;
    WORD fFlags;
    BOOL fAnyOperationsAborted;
    void* hNameMappings;
    const char* lpszProgressTitle;
};

// ShellExecute.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
// ShellExecuteA reports failure as a value of 32 or less, such as these, and any larger value
// means success.
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_PNF = 3;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_OOM = 8;
inline constexpr int SE_ERR_SHARE = 26;
inline constexpr int SE_ERR_NOASSOC = 31;

// Browse for folder. An item identifier list is opaque to the program.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);
// The callback's first LPARAM is the message's argument and the second is the lParam from
// BROWSEINFOA.
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
// The folder dialog's callback: BFFM_INITIALIZED reaches it once the dialog
// is up; it answers with BFFM_SETSELECTIONA (wParam TRUE, lParam a path).
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT BFFM_INITIALIZED = 1;
// WM_USER + 102 is 0x0466.
inline constexpr UINT BFFM_SETSELECTIONA = WM_USER + 102;

// pszDisplayName must point to at least MAX_PATH chars, because the shell writes the chosen
// folder's name there.
struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    char* pszDisplayName;
    const char* lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

// The shell's task allocator, reduced to what the program calls.
class IMalloc {
public:
    virtual void Free(void* block) = 0;
    virtual ULONG Release() = 0;

protected:
    // The destructor is protected and not virtual, so nothing deletes through an IMalloc and an
    // object ends by its own Release.
    ~IMalloc() = default;
};

inline constexpr HRESULT S_OK = 0;
// Failure codes have the high bit set, so E_FAIL is negative as an HRESULT while S_OK, which is 0,
// is not.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
