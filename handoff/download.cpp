#include "handoff/download.h"

#include "handoff/archive_suffix.h"
#include "handoff/file_name.h"
#include "handoff/relocation.h"
#include "handoff/url_name.h"
#include "resources/resource_ids.h"

namespace {

int Refuse(UINT id, const char* path) {
    TellFileLeft(id, path);
    return kHandoffNotSaved;
}

}  // namespace

int HandleDownload(CWinApp& app, CString folder, bool folderKnown) {
    Services& sys = app.Sys();

    // The command-line text as it stands, quotes and blanks included.
    char fullPath[MAX_PATH] = {};
    char* filePart = nullptr;
    const DWORD length =
        sys.shell.GetFullPathNameA(app.m_lpCmdLine.c_str(), MAX_PATH, fullPath, &filePart);
    if (length == 0 || length >= MAX_PATH) {
        // No full path was written, so there is nothing safe to look up or
        // move: leave the file to the user.
        AfxMessageBox(IDS_SOURCE_PATH_TOO_LONG, MB_OK);
        return kHandoffNotSaved;
    }

    // Only one existing regular file is handed over: a wildcard would let
    // the search (and the shell's move) take other files, and a folder, a
    // link or a device is not a download.
    WIN32_FIND_DATAA found;
    const CString path(fullPath);
    const HANDLE search = path.find_first_of("*?") == CString::npos
                              ? sys.shell.FindFirstFileA(fullPath, &found)
                              : INVALID_HANDLE_VALUE;
    if (search == INVALID_HANDLE_VALUE) {
        return Refuse(IDS_NO_SUCH_FILE, fullPath);
    }
    sys.shell.FindClose(search);
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return Refuse(IDS_NOT_A_FILE, fullPath);
    }
    found.cFileName[MAX_PATH - 1] = '\0';
    CString fileName = found.cFileName;  // the long name, never the short one
    // A file whose own name no Windows name carries is known here by a name
    // made for it; it is saved under its own name, made valid below.
    std::string nativeName;
    if (sys.shell.GetNativeName(fullPath, &nativeName)) {
        fileName = WithoutQuery(nativeName);
    }

    // The URL's last component wins over the file's own name, which must be
    // a name Windows takes as well. Without Navigator's record, the URL a
    // browser or download tool kept with the file serves the same way.
    CString urlName;
    CString originUrl;
    // A URL that names a script ("download.php?file=kit.zip") keeps its stem
    // and takes the archive's suffix the file was handed over with, so that
    // the saved archive is one to the desktop too; where the content can be
    // looked at, only if it is an archive (a page is not named .zip).
    if (LookUpUrlName(sys.registry, fullPath, urlName, sys.codePage) ||
        (sys.shell.GetOriginUrl(fullPath, &originUrl) &&
         OriginUrlFileName(originUrl, urlName, sys.codePage))) {
        if (sys.desktop == nullptr || sys.desktop->IsArchive(fullPath)) {
            KeepArchiveSuffix(urlName, fileName);
        }
        fileName = urlName;
    } else if (!MakeValidFileName(fileName, sys.codePage)) {
        fileName.insert(fileName.begin(), kNameReplacement);
    }

    if (!folderKnown) {
        return Refuse(IDS_SETTINGS_UNREADABLE, fullPath);
    }

    CString savedAs;
    if (RelocateAndOpen(app, fullPath, fileName, folder, &savedAs) == 1) {
        return kHandoffOpened;
    }
    return savedAs.empty() ? kHandoffNotSaved : kHandoffNotOpened;
}
