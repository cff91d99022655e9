#include "handoff/archiver_launch.h"

#include "handoff/file_name.h"
#include "resources/resource_ids.h"

namespace {

// Message 105; on a desktop, which knows where the archive is, that it was
// saved and where.
void TellNotOpened(Services& sys, const CString& archivePath) {
    if (sys.desktop == nullptr) {
        AfxMessageBox(IDS_LAUNCH_FAILED, MB_OK);
        return;
    }
    CString text;
    AfxFormatString1(text, IDS_SAVED_NOT_OPENED, sys.desktop->ShownPath(archivePath).c_str());
    AfxMessageBox(text.c_str(), MB_OK);
}

}  // namespace

int LaunchArchiver(CWinApp& app, const CString& archivePath, const CString& folder) {
    Services& sys = app.Sys();
    // A desktop's archive manager hands what it cannot read to the
    // application for its type (a web page to the browser, a script or a
    // desktop entry to whatever runs it): only an archive is opened, and
    // anything else is shown where it was saved.
    if (sys.desktop != nullptr && !sys.desktop->IsArchive(archivePath)) {
        // The folder is shown only where a file manager can show it; the
        // message says which.
        const bool shown = sys.desktop->HasFileManager();
        CString text;
        AfxFormatString1(
            text, shown ? IDS_SAVED_NOT_AN_ARCHIVE : IDS_SAVED_NOT_AN_ARCHIVE_NO_FILE_MANAGER,
            sys.desktop->ShownPath(archivePath).c_str());
        if (shown) {
            sys.desktop->ShowFolder(folder);
        }
        AfxMessageBox(text.c_str(), MB_OK);
        return 0;
    }
    // Quoted whether or not the path holds blanks.
    const CString parameters = "\"" + archivePath + "\"";
    const CString program = FindArchiverPath(sys);
    // A program named without its folder would be looked for wherever this
    // program was started: not the archiver the installation registered.
    if (program.empty() || !IsFullPath(program)) {
        TellNotOpened(sys, archivePath);
        return 0;
    }
    // Started as its own archiver, this program would be handed the archive
    // it has just saved, and ask where to save it again: no archiver at all.
    char self[MAX_PATH] = {};
    const DWORD selfLength = sys.shell.GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (selfLength > 0 && selfLength < MAX_PATH && sys.shell.IsSameFile(program.c_str(), self)) {
        TellNotOpened(sys, archivePath);
        return 0;
    }
    // Whatever the archiver starts in turn (a wrapper, xdg-open) and hands
    // this file back to Quilmera is known as a round of this run.
    if (sys.desktop != nullptr) {
        sys.desktop->MarkOpening(archivePath);
    }
    const HINSTANCE started = sys.shell.ShellExecuteA(
        nullptr, "open", program.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(started) > 32) {
        return 1;
    }
    TellNotOpened(sys, archivePath);
    return 0;
}
