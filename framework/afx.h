// Our small application framework: the application object, its start-up and
// profile settings, and message boxes by string id.
#pragma once

#include <string>

#include "platform/services.h"

using CString = std::string;

inline constexpr UINT ID_HELP = 0xE146;

// A window of the framework. The dialog classes build on it.
class CWnd {
public:
    virtual ~CWnd() = default;
    HWND GetSafeHwnd() const { return m_hWnd; }

    HWND m_hWnd = nullptr;
};
inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000;

class CWinApp {
public:
    // Records the object as the current application; appName, when given,
    // overrides the name taken from the string table or the executable.
    explicit CWinApp(const char* appName = nullptr);
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The Help command: shows the help file named by m_pszHelpFilePath.
    virtual void OnHelp();

    // Keeps settings under HKEY_CURRENT_USER\Software\<company>\<application>.
    void SetRegistryKey(const char* company);
    // The entry's text, or defaultValue when there is none. status, when
    // given, tells which: ERROR_SUCCESS (read), ERROR_FILE_NOT_FOUND (no such
    // entry), or the registry's failure, when defaultValue says nothing of
    // what is stored.
    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultValue = nullptr, LONG* status = nullptr);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    // Dialogs on this platform already look three-dimensional.
    BOOL Enable3dControlsStatic();

    Services& Sys() const { return *m_services; }

    HINSTANCE m_hInstance = nullptr;
    CString m_lpCmdLine;
    CString m_pszExeName;
    CString m_pszAppName;
    CString m_pszHelpFilePath;
    CString m_pszRegistryKey;
    CString m_pszProfileName;
    // The wParam of the last message the framework's own pump retrieved.
    WPARAM m_lastMessageWParam = 0;

private:
    friend int AfxWinMain(CWinApp& app, Services& services, const char* commandLineText);
    // Opens (creating where missing) Software\<key>\<app>\<section> with read
    // and write rights; every intermediate key is closed again.
    LONG OpenSectionKey(const char* section, HKEY* sectionKey);

    Services* m_services = nullptr;
    CString m_constructorAppName;
};

// The current application object, or null outside its lifetime.
CWinApp* AfxGetApp();

// The framework's WinMain: error mode, names, InitInstance, and ExitInstance,
// whose result it returns as the exit status. commandLineText is the command
// line with the program name already cut off.
int AfxWinMain(CWinApp& app, Services& services, const char* commandLineText);

// Shows string idPrompt with the application name as caption, owned by the
// active window if any. An exclamation icon is added when the type names no
// icon and its buttons are OK, OK/Cancel, Yes/No or Yes/No/Cancel.
int AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
// The same for a text made at run time (see AfxFormatString1).
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);

// String id with every "%1" in it replaced by text1. The result is empty
// when there is no such string.
void AfxFormatString1(CString& result, UINT id, const char* text1);
// The same with every "%2" replaced by text2.
void AfxFormatString2(CString& result, UINT id, const char* text1, const char* text2);

// Copies string id into text; false (and text emptied) when there is none.
BOOL AfxLoadString(UINT id, CString& text);
