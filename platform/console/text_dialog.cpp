/*
 * Renders a dialog template as plain text and holds the state a dialog procedure changes: one text
 * per template item, indexed like dialog_.items and found by control id. Render draws the whole
 * dialog and remembers what it drew. RenderChanges then draws only the items whose text changed
 * since. Choices lists the buttons and system-menu entries that a text front end offers as keys.
 */
#include "platform/console/text_dialog.h"

#include <cctype>
#include <cstring>

namespace {

bool IsClass(const DialogItemTemplate& item, const char* name) {
    return std::strcmp(item.windowClass, name) == 0;
}

// Continuation bytes of UTF-8 take no column of their own.
int Columns(const std::string& text) {
    // A byte that is not a UTF-8 continuation byte (10xxxxxx) counts as one column, so the two
    // bytes of a UTF-8 "é" give one column.
    int columns = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            ++columns;
        }
    }
    return columns;
}

}  // namespace

std::string AccessKeyLabel(const std::string& text, char* key) {
    std::string label;
    *key = 0;
    // Only the part before a tab is shown: "&Open\tCtrl+O" gives "[O]pen" with key 'O'. "&&" gives
    // a literal "&", only the first single "&" marks the key, and a "&" at the very end stays as
    // it is.
    const std::string shown = text.substr(0, text.find('\t'));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '&' && i + 1 < shown.size()) {
            ++i;
            if (shown[i] != '&' && *key == 0) {
                *key = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[i])));
                label += '[';
                label += shown[i];
                label += ']';
                continue;
            }
        }
        label += shown[i];
    }
    return label;
}

std::string WrapText(const std::string& text, int width, const std::string& indent) {
    std::string out;
    std::size_t start = 0;
    // The "<=" makes the text after the last "\n" a paragraph too, so "" gives one indented empty
    // line and a trailing "\n" gives an extra one.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            std::size_t next = paragraph.find(' ', at);
            if (next == std::string::npos) {
                next = paragraph.size();
            }
            const std::string word = paragraph.substr(at, next - at);
            // A line breaks only when it already holds a word, so a word wider than width stands
            // alone. With width 10, "aaa bbb cccc" gives "aaa bbb" (3+1+3=7) and then "cccc",
            // since 7+1+4=12 is too wide.
            if (!line.empty() && Columns(indent) + Columns(line) + 1 + Columns(word) > width) {
                out += indent + line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            at = next + 1;
        }
        out += indent + line + "\n";
        start = end + 1;
    }
    return out;
}

TextDialogWindow::TextDialogWindow(const DialogTemplate& dialog, HWND handle)
    : dialog_(dialog), handle_(handle) {
    for (const DialogItemTemplate& item : dialog.items) {
        texts_.emplace_back(item.text);
    }
}

void TextDialogWindow::SetItemText(int id, const std::string& text) {
    for (std::size_t i = 0; i < dialog_.items.size(); ++i) {
        if (dialog_.items[i].id == id) {
            // Every item with this id is set; GetItemText returns the first match, or "" for an
            // unknown id.
            texts_[i] = text;
        }
    }
}

std::string TextDialogWindow::GetItemText(int id) const {
    for (std::size_t i = 0; i < dialog_.items.size(); ++i) {
        if (dialog_.items[i].id == id) {
            return texts_[i];
        }
    }
    return std::string();
}

RECT TextDialogWindow::GetClientRect() const {
    // Uses fixed base units of 6 by 13 pixels: cx 200 and cy 100 give 300 by 162 (1300/8,
    // truncated).
    return RECT{0, 0, dialog_.cx * 6 / 4, dialog_.cy * 13 / 8};
}

void TextDialogWindow::End(int result) {
    if (!ended_) {
        ended_ = true;
        result_ = result;
    }
}

std::string TextDialogWindow::RenderItem(std::size_t index, int width) const {
    const DialogItemTemplate& item = dialog_.items[index];
    // Texts set deeper in the dialog than the left margin stay indented.
    const std::string indent = item.x > 10 ? "  " : "";
    if (IsClass(item, "STATIC")) {
        // A black rectangle becomes a rule of width dashes and an icon has no text form. Buttons
        // render as "" because Choices presents them.
        switch (item.style & SS_TYPEMASK) {
            case SS_BLACKRECT:
                return std::string(static_cast<std::size_t>(width), '-') + "\n";
            case SS_ICON:
                return "";
            default:
                return texts_[index].empty() ? "" : WrapText(texts_[index], width, indent);
        }
    }
    if (IsClass(item, "EDIT")) {
        return indent + "  [" + texts_[index] + "]\n";
    }
    return "";
}

std::string TextDialogWindow::Render(int width) {
    std::string out = "\n== " + std::string(dialog_.caption) + " ==\n";
    for (std::size_t i = 0; i < dialog_.items.size(); ++i) {
        out += RenderItem(i, width);
    }
    shown_ = texts_;
    return out;
}

std::string TextDialogWindow::RenderChanges(int width) {
    std::string out;
    for (std::size_t i = 0; i < dialog_.items.size(); ++i) {
        // Before the first Render, shown_ is empty, so every item counts as changed.
        if (i >= shown_.size() || shown_[i] != texts_[i]) {
            // When an edit box changes, the static just before it is redrawn as its label.
            if (i > 0 && IsClass(dialog_.items[i], "EDIT") &&
                IsClass(dialog_.items[i - 1], "STATIC")) {
                out += RenderItem(i - 1, width);  // the edit box's label
            }
            out += RenderItem(i, width);
        }
    }
    shown_ = texts_;
    return out;
}

std::vector<TextDialogWindow::Choice> TextDialogWindow::Choices(
    const std::vector<DialogMenuItem>& systemMenu) const {
    std::vector<Choice> choices;
    for (std::size_t i = 0; i < dialog_.items.size(); ++i) {
        const DialogItemTemplate& item = dialog_.items[i];
        if (!IsClass(item, "BUTTON")) {
            continue;
        }
        Choice choice{};
        choice.label = AccessKeyLabel(texts_[i], &choice.key);
        choice.message = WM_COMMAND;
        choice.wParam = MAKEWPARAM(static_cast<unsigned>(item.id), BN_CLICKED);
        choice.isDefault = (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        choices.push_back(choice);
    }
    for (const DialogMenuItem& entry : systemMenu) {
        if (entry.flags & MF_SEPARATOR) {
            continue;
        }
        Choice choice{};
        choice.label = AccessKeyLabel(entry.text, &choice.key);
        choice.message = WM_SYSCOMMAND;
        // System-menu entries send WM_SYSCOMMAND with the entry's id, and none is the default.
        choice.wParam = entry.id;
        choices.push_back(choice);
    }
    return choices;
}

std::string TextDialogWindow::ChoiceLine(const std::vector<Choice>& choices) {
    std::string line;
    for (const Choice& choice : choices) {
        // For example, "[O]K (Enter)  [C]ancel".
        line += (line.empty() ? "" : "  ") + choice.label + (choice.isDefault ? " (Enter)" : "");
    }
    return line;
}
