/*
 * Turns the key names written after a tab in menu texts into toolkit shortcuts, and pops up a
 * dialog's system menu built from its items. The command id of each entry travels in its user
 * data, and the chosen one is returned.
 */
#include "platform/gui/system_menu.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Menu_Item.H>

#include <cctype>
#include <cstdlib>

#include "platform/gui/gui_text.h"

namespace {

// Compares case-insensitively against a word written in lower case, and never reads past the end
// of the text.
bool StartsWithWord(const std::string& text, std::size_t at, const char* word) {
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (at + i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

int ShortcutFromKeyName(const std::string& name) {
    int modifiers = 0;
    std::size_t at = 0;
    // Prefixes may come in any order and may repeat, so "Ctrl+Shift+S" collects FL_CTRL and
    // FL_SHIFT before the key.
    for (;;) {
        if (StartsWithWord(name, at, "alt+")) {
            modifiers |= FL_ALT;
            at += 4;
        } else if (StartsWithWord(name, at, "ctrl+")) {
            modifiers |= FL_CTRL;
            at += 5;
        } else if (StartsWithWord(name, at, "shift+")) {
            modifiers |= FL_SHIFT;
            at += 6;
        } else {
            break;
        }
    }
    const std::string key = name.substr(at);
    // A single letter or digit becomes its lower-case character, as in 's'.
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        return modifiers | std::tolower(static_cast<unsigned char>(key[0]));
    }
    // An F followed by one or two digits, from 1 to 24: "Alt+F4" gives FL_ALT | (FL_F + 4), while
    // "F0" and "F25" give 0.
    if (key.size() >= 2 && key.size() <= 3 && (key[0] == 'F' || key[0] == 'f') &&
        std::isdigit(static_cast<unsigned char>(key[1])) &&
        (key.size() == 2 || std::isdigit(static_cast<unsigned char>(key[2])))) {
        const int number = std::atoi(key.c_str() + 1);
        if (number >= 1 && number <= 24) {
            return modifiers | (FL_F + number);
        }
    }
    // Any other name, such as "Del" or an empty one, gives no shortcut.
    return 0;
}

int ShortcutOfMenuItem(const DialogMenuItem& item) {
    const std::size_t tab = item.text.find('\t');
    return tab == std::string::npos ? 0 : ShortcutFromKeyName(item.text.substr(tab + 1));
}

unsigned PopUpSystemMenu(const std::vector<DialogMenuItem>& items, int x, int y, int font,
                         int fontSize) {
    std::vector<std::string> labels;
    std::vector<Fl_Menu_Item> menu;
    labels.reserve(items.size());
    for (const DialogMenuItem& item : items) {
        // A separator puts a divider under the entry before it; a separator at the very top is
        // dropped.
        if ((item.flags & MF_SEPARATOR) != 0) {
            if (!menu.empty()) {
                menu.back().flags |= FL_MENU_DIVIDER;
            }
            continue;
        }
        labels.push_back(AccessKeyLabel(item.text.substr(0, item.text.find('\t'))));
        Fl_Menu_Item entry{};
        // Pointers into labels could move while it still grows, so the texts are set only after
        // every label exists.
        entry.text = nullptr;  // set below, once labels stops growing
        entry.shortcut_ = ShortcutOfMenuItem(item);
        // The command id rides in the entry's user data and is read back once an entry is chosen.
        entry.user_data_ = reinterpret_cast<void*>(static_cast<std::uintptr_t>(item.id));
        entry.labelfont_ = static_cast<Fl_Font>(font);
        entry.labelsize_ = static_cast<Fl_Fontsize>(fontSize);
        menu.push_back(entry);
    }
    if (menu.empty()) {
        return 0;
    }
    for (std::size_t i = 0; i < menu.size(); ++i) {
        menu[i].text = labels[i].c_str();
    }
    // An all-zero entry marks the end of the menu for the toolkit.
    menu.push_back(Fl_Menu_Item{});  // the end
    // popup gives null when the menu is dismissed without a choice.
    const Fl_Menu_Item* chosen = menu.front().popup(x, y);
    if (chosen == nullptr) {
        return 0;
    }
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(chosen->user_data_));
}
