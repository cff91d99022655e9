// What the program shows the user, behind one seam: message boxes, the
// shell's folder dialog and the progress of a long file operation. The FLTK
// window front end, the console front end, the no-terminal fallback and the
// scripted front end of the tests all implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32_types.h"

// The progress display of a long file operation, open until destroyed.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // Returns false once the user has asked to cancel.
    virtual bool Update(std::uint64_t done, std::uint64_t total) = 0;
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

    // Shows the progress of a file operation from one path to another.
    virtual std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                           const std::string& from,
                                                           const std::string& to) = 0;
};
