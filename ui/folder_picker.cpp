#include "ui/folder_picker.h"

#include <algorithm>

namespace {

ShellServices& Shell() {
    return AfxGetApp()->Sys().shell;
}

// Text up to its first NUL, never past the end of its buffer.
CString BufferText(const char* buffer, std::size_t size) {
    return CString(buffer,
                   static_cast<std::size_t>(std::find(buffer, buffer + size, '\0') - buffer));
}

// Once the dialog is up, selects the folder it was given in lParam.
int StartAtFolder(HWND dialog, UINT message, LPARAM /*lParam*/, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        Shell().SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
    }
    return 0;
}

}  // namespace

CFolderPicker::CFolderPicker(const CString& title, const CString& initialFolder, CWnd* owner)
    : m_title(title), m_owner(owner) {
    CFileStatus status;
    if (!initialFolder.empty() && Shell().GetStatus(initialFolder.c_str(), status) &&
        status.m_attribute == FILE_ATTRIBUTE_DIRECTORY) {
        m_initialFolder = initialFolder;
    } else {
        char current[MAX_PATH] = {};
        Shell().GetCurrentDirectoryA(MAX_PATH, current);
        m_initialFolder = BufferText(current, MAX_PATH);
    }
}

int CFolderPicker::Run() {
    ShellServices& shell = Shell();
    char displayName[MAX_PATH] = {};
    BROWSEINFOA info = {};
    info.hwndOwner = m_owner != nullptr ? m_owner->GetSafeHwnd() : nullptr;
    info.pidlRoot = nullptr;  // the whole namespace, from the desktop down
    info.pszDisplayName = displayName;
    info.lpszTitle = m_title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    if (!m_initialFolder.empty()) {
        info.lpfn = StartAtFolder;
        info.lParam = reinterpret_cast<LPARAM>(m_initialFolder.c_str());
    }
    const LPITEMIDLIST chosen = shell.SHBrowseForFolderA(&info);
    m_displayName = BufferText(displayName, MAX_PATH);
    if (chosen == nullptr) {
        return IDCANCEL;
    }

    char path[MAX_PATH] = {};
    const BOOL converted = shell.SHGetPathFromIDListA(chosen, path);
    IMalloc* allocator = nullptr;
    if (shell.SHGetMalloc(&allocator) == S_OK && allocator != nullptr) {
        allocator->Free(chosen);
        allocator->Release();
    }
    // An item without a file-system path is no folder to move anything to.
    if (!converted) {
        return IDCANCEL;
    }
    m_path = BufferText(path, MAX_PATH);
    return IDOK;
}
