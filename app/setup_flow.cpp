#include "app/helper_app.h"
#include "navigator/registration.h"
#include "resources/resource_ids.h"
#include "ui/setup_dialog.h"

// Setup mode: the dialog; after Yes the folder is saved first, whatever the
// registration then does, and one message tells how it went.
void CHelperApp::RunSetup(CString& launchDir) {
    CSetupDialog dialog(nullptr);
    dialog.m_folder = launchDir;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    m_setupAnsweredYes = true;
    WriteProfileString(kSettingsSection, kLaunchDirEntry, dialog.m_folder.c_str());
    // On a desktop, browsers and file managers hand archives over through the
    // desktop's defaults, Navigator or not.
    DesktopServices* desktop = Sys().desktop;
    CString archiveManager;
    CString problem;
    const DesktopServices::SetUpResult desktopResult =
        desktop != nullptr ? desktop->SetUpDesktop(&archiveManager, &problem)
                           : DesktopServices::SetUpResult::kFailed;
    const int result = RegisterViewer(Sys());
    if (result == 0) {
        AfxMessageBox(IDS_REGISTERED, MB_ICONINFORMATION);
    } else if (result == 1 && desktop != nullptr) {
        // No Navigator is no failure where the desktop is the road.
        TellDesktopSetUp(*desktop, desktopResult, dialog.m_folder, archiveManager, problem);
    } else if (result == 1) {
        AfxMessageBox(IDS_NO_NAVIGATOR, MB_OK);
    } else {
        AfxMessageBox(IDS_REGISTER_FAILED, MB_OK);
    }
}

void CHelperApp::TellDesktopSetUp(DesktopServices& desktop, DesktopServices::SetUpResult result,
                                  const CString& folder, const CString& archiveManager,
                                  const CString& problem) {
    CString text;
    const CString shownFolder = desktop.ShownPath(folder);
    if (result == DesktopServices::SetUpResult::kDone) {
        AfxFormatString2(text, IDS_DESKTOP_SET_UP, shownFolder.c_str(), archiveManager.c_str());
        AfxMessageBox(text.c_str(), MB_ICONINFORMATION);
    } else if (result == DesktopServices::SetUpResult::kNoArchiveManager) {
        AfxFormatString1(text, IDS_DESKTOP_NO_ARCHIVE_MANAGER, shownFolder.c_str());
        AfxMessageBox(text.c_str(), MB_OK);
    } else {
        AfxFormatString2(text, IDS_DESKTOP_SETUP_FAILED, shownFolder.c_str(), problem.c_str());
        AfxMessageBox(text.c_str(), MB_OK);
    }
}
