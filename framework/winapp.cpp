#include <utility>
#include <vector>

#include "framework/afx.h"
#include "resources/string_table.h"

namespace {

CWinApp* g_currentApp = nullptr;

constexpr const char* kSoftware = "Software";

}  // namespace

CWinApp* AfxGetApp() {
    return g_currentApp;
}

CWinApp::CWinApp(const char* appName) {
    if (appName != nullptr) {
        m_constructorAppName = appName;
    }
    g_currentApp = this;
}

CWinApp::~CWinApp() {
    if (g_currentApp == this) {
        g_currentApp = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

// There is no recent-file list or preview setting to save.
int CWinApp::ExitInstance() {
    return static_cast<int>(m_lastMessageWParam);
}

void CWinApp::OnHelp() {}

BOOL CWinApp::Enable3dControlsStatic() {
    return TRUE;
}

void CWinApp::SetRegistryKey(const char* company) {
    m_pszRegistryKey = company != nullptr ? company : "";
    m_pszProfileName = m_pszAppName;
}

LONG CWinApp::OpenSectionKey(const char* section, HKEY* sectionKey) {
    RegistryStore& reg = Sys().registry;
    const REGSAM rights = KEY_READ | KEY_WRITE;
    HKEY key = nullptr;
    LONG status = reg.RegOpenKeyExA(HKEY_CURRENT_USER, kSoftware, 0, rights, &key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    for (const CString* name : {&m_pszRegistryKey, &m_pszProfileName}) {
        HKEY below = nullptr;
        status = reg.RegCreateKeyExA(key, name->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     rights, nullptr, &below, nullptr);
        reg.RegCloseKey(key);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        key = below;
    }
    status = reg.RegCreateKeyExA(key, section, 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr,
                                 sectionKey, nullptr);
    reg.RegCloseKey(key);
    return status;
}

CString CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue,
                                  LONG* status) {
    const CString fallback = defaultValue != nullptr ? defaultValue : "";
    LONG ignored = ERROR_SUCCESS;
    LONG& outcome = status != nullptr ? *status : ignored;
    // Without a registry key the settings would live in an INI file, which
    // this program never uses.
    if (m_pszRegistryKey.empty()) {
        outcome = ERROR_FILE_NOT_FOUND;
        return fallback;
    }
    RegistryStore& reg = Sys().registry;
    // Read only: a setting that was never written is its default without
    // making its key, so that a run which only reads never waits for the
    // registry's write lock.
    HKEY key = nullptr;
    const CString path = CString(kSoftware) + "\\" + m_pszRegistryKey + "\\" + m_pszProfileName +
                         "\\" + (section != nullptr ? section : "");
    outcome = reg.RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    if (outcome != ERROR_SUCCESS) {
        return fallback;
    }
    CString result = fallback;
    // Another instance may write the value between the size query and the
    // read; one that grew meanwhile is asked for again, so the text is the
    // old or the new value whole, never the default while a value is there.
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        outcome = reg.RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size);
        if (outcome != ERROR_SUCCESS) {
            break;
        }
        std::vector<BYTE> data(static_cast<std::size_t>(size) + 1, 0);
        outcome = reg.RegQueryValueExA(key, entry, nullptr, &type, data.data(), &size);
        if (outcome == ERROR_SUCCESS) {
            // Text up to the first NUL, whatever the value's type.
            result.assign(reinterpret_cast<const char*>(data.data()));
            break;
        }
        if (outcome != ERROR_MORE_DATA) {
            break;
        }
    }
    reg.RegCloseKey(key);
    return result;
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    if (m_pszRegistryKey.empty()) {
        return FALSE;
    }
    RegistryStore& reg = Sys().registry;
    HKEY key = nullptr;
    if (OpenSectionKey(section, &key) != ERROR_SUCCESS) {
        return FALSE;
    }
    LONG status = ERROR_SUCCESS;
    if (value == nullptr) {
        status = reg.RegDeleteValueA(key, entry);
    } else {
        const CString text(value);
        status =
            reg.RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>(text.size() + 1));
    }
    reg.RegCloseKey(key);
    return status == ERROR_SUCCESS ? TRUE : FALSE;
}

int AfxWinMain(CWinApp& app, Services& services, const char* commandLineText) {
    app.m_services = &services;
    ShellServices& shell = services.shell;
    shell.SetErrorMode(shell.SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    // The names come from the program's own path. Only a dot in the last
    // component starts an extension: a hosted path such as
    // Z:\home\me\.local\bin\Quilmera has a dot in a folder name.
    char modulePath[MAX_PATH] = {};
    shell.GetModuleFileNameA(app.m_hInstance, modulePath, MAX_PATH);
    CString path(modulePath);
    const std::size_t nameStart = path.find_last_of("\\/:");
    const std::size_t baseStart = nameStart == CString::npos ? 0 : nameStart + 1;
    std::size_t dot = path.rfind('.');
    if (dot == CString::npos || dot < baseStart) {
        dot = path.size();
    }
    app.m_pszExeName = path.substr(baseStart, dot - baseStart);
    app.m_pszHelpFilePath = path.substr(0, dot) + ".HLP";
    CString title;
    if (!app.m_constructorAppName.empty()) {
        app.m_pszAppName = app.m_constructorAppName;
    } else if (AfxLoadString(AFX_IDS_APP_TITLE, title)) {
        app.m_pszAppName = title;
    } else {
        app.m_pszAppName = app.m_pszExeName;
    }
    app.m_pszProfileName = app.m_pszExeName + ".INI";
    app.m_lpCmdLine = commandLineText != nullptr ? commandLineText : "";

    // The program runs no message loop of its own: whatever InitInstance
    // says, the run ends here.
    app.InitInstance();
    return app.ExitInstance();
}

BOOL AfxLoadString(UINT id, CString& text) {
    const char* found = FindStringResource(id);
    if (found == nullptr) {
        text.clear();
        return FALSE;
    }
    text = found;
    return TRUE;
}

int AfxMessageBox(UINT idPrompt, UINT type, UINT helpId) {
    CString text;
    AfxLoadString(idPrompt, text);
    return AfxMessageBox(text.c_str(), type, helpId);
}

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 0;
    }
    const UINT buttons = type & MB_TYPEMASK;
    if ((type & MB_ICONMASK) == 0 && (buttons == MB_OK || buttons == MB_OKCANCEL ||
                                      buttons == MB_YESNO || buttons == MB_YESNOCANCEL)) {
        type |= MB_ICONEXCLAMATION;
    }
    UserInterface& ui = app->Sys().ui;
    return ui.MessageBoxA(ui.GetActiveWindow(), text != nullptr ? text : "",
                          app->m_pszAppName.c_str(), type);
}

void AfxFormatString2(CString& result, UINT id, const char* text1, const char* text2) {
    CString format;
    AfxLoadString(id, format);
    const CString inserts[2] = {text1 != nullptr ? text1 : "", text2 != nullptr ? text2 : ""};
    result.clear();
    // One pass from left to right, so a "%1" inside an inserted text stays.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == '1' || format[i + 1] == '2')) {
            result += inserts[format[i + 1] - '1'];
            ++i;
        } else {
            result += format[i];
        }
    }
}

void AfxFormatString1(CString& result, UINT id, const char* text1) {
    AfxFormatString2(result, id, text1, "%2");
}
