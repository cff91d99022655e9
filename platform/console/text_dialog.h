// A dialog drawn as text, for the console and for the run without a terminal:
// the template's texts in order, the edit boxes' contents, and the buttons
// and system-menu entries as choices with their access keys.
#pragma once

#include <string>
#include <vector>

#include "platform/user_interface.h"

class TextDialogWindow : public DialogWindow {
public:
    struct Choice {
        char key;      // upper case; 0 when the label has no access key
        UINT message;  // WM_COMMAND or WM_SYSCOMMAND
        WPARAM wParam;
        std::string label;  // "[B]rowse..."
        bool isDefault;
    };

    TextDialogWindow(const DialogTemplate& dialog, HWND handle);

    HWND Handle() const override { return handle_; }
    void SetItemText(int id, const std::string& text) override;
    std::string GetItemText(int id) const override;
    void SetFocus(int id) override { focus_ = id; }
    void SetIcon(UINT /*which*/, HICON /*icon*/) override {}
    bool IsIconic() const override { return false; }
    RECT GetClientRect() const override;
    void DrawIcon(int /*x*/, int /*y*/, HICON /*icon*/) override {}
    void End(int result) override;

    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    // The whole dialog, wrapped to width columns.
    std::string Render(int width);
    // Only the texts that changed since the last rendering.
    std::string RenderChanges(int width);
    // Buttons in tab order, then the system menu's entries.
    std::vector<Choice> Choices(const std::vector<DialogMenuItem>& systemMenu) const;
    static std::string ChoiceLine(const std::vector<Choice>& choices);

private:
    std::string RenderItem(std::size_t index, int width) const;

    const DialogTemplate& dialog_;
    HWND handle_;
    std::vector<std::string> texts_;  // one per template item
    std::vector<std::string> shown_;
    int focus_ = 0;
    bool ended_ = false;
    int result_ = 0;
};

// "&Browse..." as "[B]rowse...", with its key; a tab and what follows it
// (an accelerator's name) is dropped.
std::string AccessKeyLabel(const std::string& text, char* key);

// Breaks text into lines of at most width columns at blanks, each line
// starting with indent; "\n" in the text always breaks.
std::string WrapText(const std::string& text, int width, const std::string& indent);
