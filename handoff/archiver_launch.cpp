#include "handoff/archiver_launch.h"

#include "handoff/file_name.h"
#include "resources/resource_ids.h"

int LaunchArchiver(CWinApp& app, const CString& archivePath, const CString& folder) {
    Services& sys = app.Sys();
    // Quoted whether or not the path holds blanks.
    const CString parameters = "\"" + archivePath + "\"";
    const CString program = FindArchiverPath(sys);
    // A program named without its folder would be looked for wherever this
    // program was started: not the archiver the installation registered.
    if (program.empty() || !IsFullPath(program)) {
        AfxMessageBox(IDS_LAUNCH_FAILED, MB_OK);
        return 0;
    }
    // Started as its own archiver, this program would be handed the archive
    // it has just saved, and ask where to save it again: no archiver at all.
    char self[MAX_PATH] = {};
    const DWORD selfLength = sys.shell.GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (selfLength > 0 && selfLength < MAX_PATH && sys.shell.IsSameFile(program.c_str(), self)) {
        AfxMessageBox(IDS_LAUNCH_FAILED, MB_OK);
        return 0;
    }
    const HINSTANCE started = sys.shell.ShellExecuteA(
        nullptr, "open", program.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(started) > 32) {
        return 1;
    }
    AfxMessageBox(IDS_LAUNCH_FAILED, MB_OK);
    return 0;
}
