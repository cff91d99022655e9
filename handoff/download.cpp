#include "handoff/download.h"

#include "handoff/archive_suffix.h"
#include "handoff/archiver_launch.h"
#include "handoff/file_name.h"
#include "handoff/relocation.h"
#include "handoff/url_name.h"
#include "resources/resource_ids.h"

namespace {

int Refuse(UINT id, const char* path) {
    TellFileLeft(id, path);
    return kHandoffNotSaved;
}

// A file that needs no saving is opened where it lies, under the name it
// has, as the desktop's archive manager would have opened it without
// Quilmera: never moved, renamed or asked about.
int OpenWhereItLies(CWinApp& app, const CString& path, const CString& folder) {
    DesktopServices& desktop = *app.Sys().desktop;
    if (!desktop.IsArchive(path)) {
        return Refuse(IDS_NOT_AN_ARCHIVE_LEFT, path.c_str());
    }
    return LaunchArchiver(app, path, folder) == 1 ? kHandoffOpened : kHandoffNotOpened;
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
    // An archive manager, a wrapper or a stale default that hands the file
    // this run is about to open straight back would go round for ever.
    DesktopServices* desktop = sys.desktop;
    if (desktop != nullptr && desktop->ReachedFromOwnOpening(fullPath)) {
        TellFileLeft(IDS_OPENED_FROM_OWN_OPENING, fullPath);
        return kHandoffNotOpened;
    }

    CString urlName;
    CString originUrl;
    // A URL that names a script ("download.php?file=kit.zip") keeps its stem
    // and takes the archive's suffix the file was handed over with, so that
    // the saved archive is one to the desktop too; where the content can be
    // looked at, only if it is an archive (a page is not named .zip).
    const bool fromNavigator = LookUpUrlName(sys.registry, fullPath, urlName, sys.codePage);
    if (fromNavigator || (sys.shell.GetOriginUrl(fullPath, &originUrl) &&
                          OriginUrlFileName(originUrl, urlName, sys.codePage))) {
        if (desktop == nullptr || desktop->IsArchive(fullPath)) {
            KeepArchiveSuffix(urlName, fileName);
        }
        fileName = urlName;
    } else if (!MakeValidFileName(fileName, sys.codePage)) {
        fileName.insert(fileName.begin(), kNameReplacement);
    }

    // On a desktop, where every archive the user opens comes here, only a
    // download that a browser or the system is going to delete is saved;
    // Navigator hands over nothing else.
    const Road road = desktop != nullptr && !fromNavigator ? Road::kDesktop : Road::kNavigator;
    if (road == Road::kDesktop) {
        if (folderKnown && LiesInFolder(sys, fullPath, folder)) {
            return OpenWhereItLies(app, fullPath, folder);
        }
        if (!desktop->IsAtRisk(fullPath)) {
            return OpenWhereItLies(app, fullPath, FolderOf(fullPath));
        }
        // Saved under a name of its archive type, so that nothing that goes
        // by names (a file manager, xdg-open) ever takes it for a page, a
        // script or a desktop entry.
        EndWithTypeSuffix(fileName, desktop->ArchiveSuffixes(fullPath));
    }

    if (!folderKnown) {
        return Refuse(
            road == Road::kDesktop ? IDS_AT_RISK_SETTINGS_UNREADABLE : IDS_SETTINGS_UNREADABLE,
            fullPath);
    }

    CString savedAs;
    if (RelocateAndOpen(app, fullPath, fileName, folder, &savedAs, road) == 1) {
        return kHandoffOpened;
    }
    return savedAs.empty() ? kHandoffNotSaved : kHandoffNotOpened;
}
