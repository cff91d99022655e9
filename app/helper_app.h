// The application object of Quilmera.
#pragma once

#include "framework/afx.h"

class CHelperApp : public CWinApp {
public:
    CHelperApp();
    ~CHelperApp() override;

    // The whole run: names the settings key, reads the saved-archives folder
    // and runs the one mode the command line asks for. Always FALSE.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // Setup mode: the setup dialog, then registration with Navigator.
    void RunSetup(CString& launchDir);

private:
    // The setup's one message where the desktop, not Navigator, is the road.
    void TellDesktopSetUp(DesktopServices& desktop, DesktopServices::SetUpResult result,
                          const CString& folder, const CString& archiveManager,
                          const CString& problem);

public:
    // Whether the setup dialog was answered Yes in this run: only then may
    // the setup have stored anything.
    bool SetupAnsweredYes() const { return m_setupAnsweredYes; }

private:
    bool m_setupAnsweredYes = false;
    // The exit status of unregistration (1 when the registry could not be
    // opened) or of the download hand-off; 0 in setup mode.
    int m_exitStatus = 0;
};

// Whether the command line (the program name cut off) asks for the silent
// unregistration: "-uninstall" in any case of A to Z, and nothing else.
bool IsUninstallCommand(const char* commandTail);

inline constexpr const char* kRegistryCompany = "Ostrella";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kLaunchDirEntry = "LaunchDir";
inline constexpr const char* kDefaultLaunchDir = "C:\\Download";
