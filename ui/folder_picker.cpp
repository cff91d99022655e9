#include "ui/folder_picker.h"

// Placeholder until the folder dialog lands: every question is cancelled.
CFolderPicker::CFolderPicker(const CString& title, const CString& initialFolder, CWnd* owner)
    : m_title(title), m_initialFolder(initialFolder), m_owner(owner) {}

int CFolderPicker::Run() { return IDCANCEL; }
