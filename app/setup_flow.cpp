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
    WriteProfileString(kSettingsSection, kLaunchDirEntry, dialog.m_folder.c_str());
    const int result = RegisterViewer(Sys());
    if (result == 0) {
        AfxMessageBox(IDS_REGISTERED, MB_ICONINFORMATION);
    } else if (result == 1) {
        AfxMessageBox(IDS_NO_NAVIGATOR, MB_OK);
    } else {
        AfxMessageBox(IDS_REGISTER_FAILED, MB_OK);
    }
}
