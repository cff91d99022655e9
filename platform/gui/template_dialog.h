// A modal dialog drawn from its template: every control at its dialog-unit
// position in the dialog font, the user's actions reported to the dialog's
// procedure as the messages a Windows dialog receives.
#pragma once

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/dialog_units.h"
#include "platform/user_interface.h"

class DialogFrame;
class Fl_Widget;

class TemplateDialog : public DialogWindow {
public:
    // owner: the window the dialog is centred on and modal to, or null.
    TemplateDialog(const DialogTemplate& dialog, DialogProcedure& procedure, Fl_Window* owner);
    ~TemplateDialog() override;

    TemplateDialog(const TemplateDialog&) = delete;
    TemplateDialog& operator=(const TemplateDialog&) = delete;

    // WM_INITDIALOG, the modal run until the procedure ends it, WM_DESTROY.
    int Run();
    Fl_Window* Window() const;

    HWND Handle() const override;
    void SetItemText(int id, const std::string& text) override;
    std::string GetItemText(int id) const override;
    void SetFocus(int id) override;
    void SetIcon(UINT which, HICON icon) override;
    bool IsIconic() const override;
    RECT GetClientRect() const override;
    void DrawIcon(int x, int y, HICON icon) override;
    void End(int result) override;

private:
    friend class DialogFrame;

    void Build();
    LRESULT Send(UINT message, WPARAM wParam);
    // Keys the dialog manager handles; true when the key was one of them.
    bool HandleKey();
    void ShowSystemMenu(int x, int y);
    void Paint();
    void WindowClosed();
    Fl_Widget* Item(int id) const;
    int IdOf(const Fl_Widget* widget) const;
    // The button Enter presses: the focused push button, else the
    // template's default one.
    Fl_Widget* CurrentDefault() const;
    void FocusItem(Fl_Widget* widget);

    const DialogTemplate& dialog_;
    DialogProcedure& procedure_;
    Fl_Window* owner_;
    const DialogFont& font_;
    std::unique_ptr<DialogFrame> frame_;
    std::vector<Fl_Widget*> widgets_;  // one per template item; the frame owns them
    std::vector<std::string> texts_;   // as the program set them
    std::vector<std::unique_ptr<Fl_RGB_Image>> images_;
    std::unique_ptr<Fl_RGB_Image> icons_[2];  // ICON_SMALL, ICON_BIG
    Fl_Widget* defaultButton_ = nullptr;
    Fl_Widget* focus_ = nullptr;
    bool painting_ = false;
    bool ended_ = false;
    int result_ = IDCANCEL;
};
