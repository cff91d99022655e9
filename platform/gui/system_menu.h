// A dialog's system menu as a pop-up menu: its entries as the dialog built
// them, with the key named after a tab ("&Close\tAlt+F4") as the entry's
// shortcut.
#pragma once

#include <string>
#include <vector>

#include "platform/user_interface.h"

// The toolkit's shortcut for a key name such as "Alt+F4" or "Ctrl+S"; 0 when
// the name is not understood.
int ShortcutFromKeyName(const std::string& name);

// The entry's shortcut, from the key name after its tab, or 0.
int ShortcutOfMenuItem(const DialogMenuItem& item);

// Pops the menu up with its top left corner at x, y in the current window
// and returns the system command chosen, or 0 when the menu was dismissed.
unsigned PopUpSystemMenu(const std::vector<DialogMenuItem>& items, int x, int y, int font,
                         int fontSize);
