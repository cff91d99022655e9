#include "handoff/download.h"

#include "handoff/relocation.h"
#include "handoff/url_name.h"
#include "resources/resource_ids.h"

void HandleDownload(CWinApp& app, CString folder) {
    Services& sys = app.Sys();

    // The command-line text as it stands, quotes and blanks included.
    char fullPath[MAX_PATH] = {};
    char* filePart = nullptr;
    const DWORD length =
        sys.shell.GetFullPathNameA(app.m_lpCmdLine.c_str(), MAX_PATH, fullPath, &filePart);
    if (length == 0 || length >= MAX_PATH) {
        // No full path was written, so there is nothing safe to look up, move
        // or delete: leave the file to the user.
        AfxMessageBox(IDS_SOURCE_PATH_TOO_LONG, MB_OK);
        return;
    }

    CString fileName = filePart != nullptr ? CString(filePart) : CString();
    WIN32_FIND_DATAA found;
    const HANDLE search = sys.shell.FindFirstFileA(fullPath, &found);
    if (search != INVALID_HANDLE_VALUE) {
        found.cFileName[MAX_PATH - 1] = '\0';
        fileName = found.cFileName;  // the long name, never the short one
        sys.shell.FindClose(search);
    }

    // The URL's last component wins over the file's own name.
    CString urlName;
    if (LookUpUrlName(sys.registry, fullPath, urlName)) {
        fileName = urlName;
    }

    bool keepSource = false;
    if (RelocateAndOpen(app, fullPath, fileName, folder, &keepSource) == 0 && !keepSource) {
        // Navigator would delete its temporary file when it closes; a
        // hand-off given up does it now. After a move this finds nothing.
        sys.shell.DeleteFileA(fullPath);
    }
}
