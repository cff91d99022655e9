// A Windows message box in the toolkit: the caption, the icon and the buttons
// its MB_ type names, modal, centred on its owner or the screen.
#pragma once

#include <FL/Fl_Window.H>

#include <string>

#include "platform/win32_types.h"

// The button the user chose (IDOK, IDCANCEL, IDYES ...). Escape and the close
// box answer as Cancel where the box has one, and as OK in a box with only
// OK; a Yes/No or Abort/Retry/Ignore box must be answered with a button.
int ShowMessageBox(Fl_Window* owner, const std::string& text, const std::string& caption,
                   UINT type);

// The answer of Escape and the close box for a box of this type, or 0 when
// they do nothing.
int MessageBoxEscapeAnswer(UINT type);
