// The user interface on Windows: the system's message boxes and folder
// dialog, and dialogs made by the dialog manager from the program's own
// templates (an in-memory DLGTEMPLATE built from resources/, so the template
// data stays the one source every front end draws from).
#pragma once

#include <string>
#include <vector>

#include "platform/user_interface.h"

class Win32Ui : public UserInterface {
public:
    int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
    HWND GetActiveWindow() override;
    bool BrowseForFolder(HWND owner, const std::string& title, const std::string& initialFolder,
                         std::string& chosen) override;
    int RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) override;
    // The shell's file operation shows its own progress: nothing to add.
    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                   const std::string& from,
                                                   const std::string& to) override;
};

// The code page of the template texts: the resources are compiled as
// Windows-1252, as a resource script of the program's own language would be.
inline constexpr UINT kTemplateCodePage = 1252;

// The dialog manager's in-memory form of a template: a DLGTEMPLATE, its
// controls each DWORD-aligned, texts in UTF-16, an SS_ICON control's text
// the ordinal of its icon. As 32-bit words, so that the start is aligned.
std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& dialog);
