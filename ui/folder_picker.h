// Lets the user choose a folder in the shell's folder dialog.
#pragma once

#include "framework/afx.h"

class CFolderPicker {
public:
    // title and initialFolder are copied; owner may be null and is not owned.
    // The initial folder is kept only when it names a plain folder (no
    // attribute besides the directory bit); otherwise the current directory
    // takes its place.
    CFolderPicker(const CString& title, const CString& initialFolder, CWnd* owner);

    // Shows the dialog modally, opened at the initial folder: IDOK with the
    // chosen folder's path in GetPath(), or IDCANCEL when the user chose
    // nothing (GetPath() then stays as it was).
    int Run();

    const CString& GetPath() const { return m_path; }
    const CString& GetInitialFolder() const { return m_initialFolder; }
    const CString& GetDisplayName() const { return m_displayName; }

private:
    CString m_title;
    CString m_initialFolder;
    CWnd* m_owner;
    CString m_displayName;
    CString m_path;
};
