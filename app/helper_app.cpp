#include "app/helper_app.h"

#include "handoff/download.h"
#include "navigator/unregistration.h"

namespace {

// The run time's _stricmp: A-Z equal a-z, every other byte as it is.
int AsciiCompareNoCase(const char* left, const char* right) {
    const auto fold = [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    };
    const auto* a = reinterpret_cast<const unsigned char*>(left);
    const auto* b = reinterpret_cast<const unsigned char*>(right);
    while (fold(*a) == fold(*b) && *a != 0) {
        ++a;
        ++b;
    }
    return static_cast<int>(fold(*a)) - static_cast<int>(fold(*b));
}

}  // namespace

bool IsUninstallCommand(const char* commandTail) {
    return AsciiCompareNoCase(commandTail, "-uninstall") == 0;
}

CHelperApp::CHelperApp() : CWinApp(nullptr) {}

CHelperApp::~CHelperApp() = default;

BOOL CHelperApp::InitInstance() {
    SetRegistryKey(kRegistryCompany);
    LONG launchDirStatus = ERROR_SUCCESS;
    CString launchDir =
        GetProfileString(kSettingsSection, kLaunchDirEntry, nullptr, &launchDirStatus);
    // Only a folder that was not read is the default. A desktop has a folder
    // its user sees for downloads, and the default is there; it is worked out
    // only then, since finding it reads the user's configuration.
    if (launchDirStatus != ERROR_SUCCESS) {
        DesktopServices* desktop = Sys().desktop;
        launchDir = desktop != nullptr ? desktop->DefaultLaunchDir() : kDefaultLaunchDir;
    }
    Enable3dControlsStatic();

    if (m_lpCmdLine.empty()) {
        RunSetup(launchDir);
    } else if (IsUninstallCommand(m_lpCmdLine.c_str())) {
        // Silent, but not to whoever ran it: a registry it could not open
        // at all is a failure of the run.
        m_exitStatus = UnregisterViewer(Sys()) == 0 ? 0 : 1;
        // On a desktop the set-up also made Quilmera the default for
        // archives: that is given back too, and what is left is said.
        DesktopServices* desktop = Sys().desktop;
        std::string problem;
        if (desktop != nullptr && !desktop->TearDownDesktop(&problem)) {
            AfxMessageBox(problem.c_str(), MB_OK | MB_ICONSTOP);
            m_exitStatus = 1;
        }
    } else {
        // A folder that could not be read is not the default: the user may
        // have chosen another, so nothing is saved anywhere they did not.
        const bool folderKnown =
            launchDirStatus == ERROR_SUCCESS || launchDirStatus == ERROR_FILE_NOT_FOUND;
        m_exitStatus = HandleDownload(*this, folderKnown ? launchDir : CString(), folderKnown);
    }
    return FALSE;
}

// A run that did not do its job must not look like one that did to whoever
// started the program.
int CHelperApp::ExitInstance() {
    const int status = CWinApp::ExitInstance();
    return m_exitStatus != 0 ? m_exitStatus : status;
}
