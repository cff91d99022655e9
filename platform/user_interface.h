// What the program shows the user, behind one seam: message boxes, the
// shell's folder dialog and the progress of a long file operation. The FLTK
// window front end, the console front end, the no-terminal fallback and the
// scripted front end of the tests all implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_resources.h"
#include "platform/win32_types.h"

// The progress display of a long file operation, open until destroyed.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // Returns false once the user has asked to cancel.
    virtual bool Update(std::uint64_t done, std::uint64_t total) = 0;
};

// An entry of a dialog's system menu.
struct DialogMenuItem {
    UINT flags;  // MF_STRING or MF_SEPARATOR
    UINT id;     // the system command it sends
    std::string text;
};

// The window a front end made from a dialog template, as the dialog's own
// code reaches it. Valid from WM_INITDIALOG until the dialog's run ends.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;
    virtual HWND Handle() const = 0;
    virtual void SetItemText(int id, const std::string& text) = 0;
    virtual std::string GetItemText(int id) const = 0;
    virtual void SetFocus(int id) = 0;
    virtual void SetIcon(UINT which, HICON icon) = 0;  // ICON_BIG or ICON_SMALL
    virtual bool IsIconic() const = 0;
    virtual RECT GetClientRect() const = 0;
    // Only while the dialog handles WM_PAINT.
    virtual void DrawIcon(int x, int y, HICON icon) = 0;
    // Ends the modal run with this result once the current message returns.
    virtual void End(int result) = 0;
};

// The dialog's side, which holds all of its behaviour: the front end draws
// the template and reports what the user does as messages. Commands come as
// WM_COMMAND (a button: MAKEWPARAM(id, BN_CLICKED); Enter: the default
// button's id; Escape: IDCANCEL), system-menu entries and the window's close
// box as WM_SYSCOMMAND, F1 as WM_HELP.
class DialogProcedure {
public:
    virtual ~DialogProcedure() = default;
    virtual LRESULT Message(DialogWindow& window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The system menu as it stands now.
    virtual std::vector<DialogMenuItem> SystemMenu() const = 0;
    // An icon of the program's resources, for an SS_ICON control.
    virtual HICON LoadIconResource(WORD id, int size) = 0;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A message box: text, caption and a type made of MB_ flags (buttons and
    // icon). Returns the button chosen (IDOK, IDYES, IDNO ...).
    virtual int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) = 0;

    // The window that has the input focus in this process, or none.
    virtual HWND GetActiveWindow() = 0;

    // The shell's browse-for-folder dialog. On a choice, writes the Windows
    // path of an existing file-system folder to chosen and returns true;
    // returns false when the user cancels or closes it.
    virtual bool BrowseForFolder(HWND owner, const std::string& title,
                                 const std::string& initialFolder, std::string& chosen) = 0;

    // Runs a modal dialog made from a template, owned by owner (or none):
    // WM_INITDIALOG (a nonzero answer puts the focus on the first tab stop),
    // then the user's actions until the procedure ends it, then WM_DESTROY.
    // Returns the result the procedure ended it with, or -1 when the window
    // cannot be made.
    virtual int RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) = 0;

    // Shows the progress of a file operation from one path to another.
    virtual std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                           const std::string& from,
                                                           const std::string& to) = 0;
};
