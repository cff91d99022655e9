/*
 * Builds an FLTK window from a dialog template and runs it modally, passing the user's actions to
 * the dialog procedure as Windows-style messages. Build makes one widget per template item,
 * converting dialog units to pixels through the dialog font. It fills widgets_ and texts_ in the
 * same order as dialog_.items, so a lookup by id or by widget uses the same index in all three.
 * Run sends WM_INITDIALOG, shows the window, and waits for events until End sets ended_ or the
 * window is hidden, then sends WM_DESTROY. DialogFrame passes keys, right clicks and painting back
 * to the dialog, and every message reaches the procedure through Send.
 */
#include "platform/gui/template_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/fl_draw.H>

#include <cstring>

#include "platform/gui/gui_text.h"
#include "platform/gui/icon_image.h"
#include "platform/gui/push_button.h"
#include "platform/gui/system_menu.h"

// The dialog's top-level window; hands what the dialog manager does to the
// dialog.
class DialogFrame : public Fl_Double_Window {
public:
    DialogFrame(TemplateDialog& dialog, int w, int h) : Fl_Double_Window(w, h), dialog_(dialog) {}

    int handle(int event) override {
        // A key the dialog manager uses stops here; any other key goes on to the window's own
        // handling, so the focused widget still gets it.
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && dialog_.HandleKey()) {
            return 1;
        }
        if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
            // A right click goes to the widgets first; the system menu opens at the click only
            // when no widget took it.
            if (Fl_Double_Window::handle(event) != 0) {
                return 1;
            }
            dialog_.ShowSystemMenu(Fl::event_x(), Fl::event_y());
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }

    void draw() override {
        Fl_Double_Window::draw();
        // The procedure paints after the widgets, so whatever it draws on WM_PAINT lies on top of
        // them.
        dialog_.Paint();
    }

private:
    TemplateDialog& dialog_;
};

// A static text control: like a Windows static without SS_NOPREFIX, it
// underlines the letter after '&'.
class StaticText : public Fl_Box {
public:
    StaticText(int x, int y, int w, int h) : Fl_Box(x, y, w, h) { set_flag(SHORTCUT_LABEL); }
};

namespace {

bool IsButton(const DialogItemTemplate& item) {
    return std::strcmp(item.windowClass, "BUTTON") == 0;
}

}  // namespace

TemplateDialog::TemplateDialog(const DialogTemplate& dialog, DialogProcedure& procedure,
                               Fl_Window* owner)
    : dialog_(dialog),
      procedure_(procedure),
      owner_(owner),
      font_(ChooseDialogFont(dialog.faceName != nullptr ? dialog.faceName : "", dialog.pointSize)) {
    Build();
}

TemplateDialog::~TemplateDialog() {
    if (frame_ != nullptr) {
        // The window is hidden before the unique_ptr deletes it along with its child widgets.
        frame_->hide();
    }
}

Fl_Window* TemplateDialog::Window() const {
    return frame_.get();
}

HWND TemplateDialog::Handle() const {
    // The frame's pointer itself serves as the window handle.
    return reinterpret_cast<HWND>(frame_.get());
}

void TemplateDialog::Build() {
    frame_ = std::make_unique<DialogFrame>(*this, font_.X(dialog_.cx), font_.Y(dialog_.cy));
    frame_->copy_label(ToUtf8(dialog_.caption != nullptr ? dialog_.caption : "").c_str());
    // The close box does not hide the window; it becomes SC_CLOSE, so the procedure decides
    // whether the dialog ends.
    frame_->callback([](Fl_Widget* /*window*/,
                        void* data) { static_cast<TemplateDialog*>(data)->WindowClosed(); },
                     this);
    // Between begin and end each new widget becomes a child of the frame, which owns it; widgets_
    // only keeps raw pointers.
    frame_->begin();
    for (const DialogItemTemplate& item : dialog_.items) {
        const int x = font_.X(item.x);
        const int y = font_.Y(item.y);
        const int w = font_.X(item.cx);
        const int h = font_.Y(item.cy);
        const std::string text = item.text != nullptr ? item.text : "";
        Fl_Widget* widget = nullptr;
        if (IsButton(item)) {
            auto* button = new PushButton(x, y, w, h);
            // Whether a button looks like the default is checked each time it is drawn, so the
            // look follows the focus as CurrentDefault does.
            button->DefaultWhen(
                [this](const PushButton* candidate) { return CurrentDefault() == candidate; });
            button->copy_label(AccessKeyLabel(text).c_str());
            button->callback(
                [](Fl_Widget* pressed, void* data) {
                    auto* self = static_cast<TemplateDialog*>(data);
                    // The item's id goes in the low word and BN_CLICKED in the high word.
                    self->Send(WM_COMMAND,
                               MAKEWPARAM(static_cast<unsigned>(self->IdOf(pressed)), BN_CLICKED));
                },
                this);
            // Only the first BS_DEFPUSHBUTTON becomes the default.
            if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && defaultButton_ == nullptr) {
                defaultButton_ = button;
            }
            widget = button;
        } else if (std::strcmp(item.windowClass, "EDIT") == 0) {
            // Fl_Output derives from Fl_Input, so later dynamic_casts find both kinds; GetItemText
            // uses ES_READONLY to tell them apart.
            Fl_Input* input = (item.style & ES_READONLY) != 0 ? new Fl_Output(x, y, w, h)
                                                              : new Fl_Input(x, y, w, h);
            input->box((item.style & WS_BORDER) != 0 ? FL_DOWN_BOX : FL_FLAT_BOX);
            if ((item.style & ES_READONLY) != 0) {
                input->color(FL_BACKGROUND_COLOR);
            }
            input->textfont(font_.face);
            input->textsize(font_.pixelSize);
            input->value(ToUtf8(text).c_str());
            widget = input;
        } else {
            auto* box = new StaticText(x, y, w, h);
            switch (item.style & SS_TYPEMASK) {
                case SS_BLACKRECT:
                    box->box(FL_FLAT_BOX);
                    box->color(FL_BLACK);
                    break;
                case SS_ICON:
                    // The icon is loaded at 32 pixels. images_ keeps the image alive because the
                    // box only holds a pointer to it. Without an icon, the box stays empty.
                    if (auto image = ImageFromIcon(procedure_.LoadIconResource(item.imageId, 32))) {
                        box->image(image.get());
                        box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
                        images_.push_back(std::move(image));
                    }
                    break;
                case SS_CENTER:
                    box->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
                    box->copy_label(AccessKeyLabel(text).c_str());
                    break;
                default:
                    box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
                    box->copy_label(AccessKeyLabel(text).c_str());
                    break;
            }
            widget = box;
        }
        widget->labelfont(font_.face);
        widget->labelsize(font_.pixelSize);
        // Only tab stops take the focus from the keyboard.
        if ((item.style & WS_TABSTOP) == 0) {
            widget->clear_visible_focus();
        }
        widgets_.push_back(widget);
        // This is the text before ToUtf8, kept so GetItemText can return it unchanged.
        texts_.push_back(text);
    }
    frame_->end();
}

LRESULT TemplateDialog::Send(UINT message, WPARAM wParam) {
    if (ended_ && message != WM_DESTROY) {
        return 0;  // what was queued behind the end goes nowhere
    }
    // lParam is always 0.
    return procedure_.Message(*this, message, wParam, 0);
}

int TemplateDialog::Run() {
    // A nonzero reply puts the focus on the first WS_TABSTOP item, or on none if no item has one.
    // A zero reply keeps whatever the procedure chose through SetFocus.
    const LRESULT focusFirst = Send(WM_INITDIALOG, 0);
    // If the procedure ends the dialog during WM_INITDIALOG, the window is never shown, but
    // WM_DESTROY is still sent.
    if (!ended_) {
        if (focusFirst != 0) {
            focus_ = nullptr;
            for (std::size_t i = 0; i < widgets_.size() && focus_ == nullptr; ++i) {
                if ((dialog_.items[i].style & WS_TABSTOP) != 0) {
                    focus_ = widgets_[i];
                }
            }
        }
        // Centred on the owner, or on the screen without one.
        int x = 0, y = 0, w = 0, h = 0;
        if (owner_ != nullptr && owner_->shown()) {
            x = owner_->x();
            y = owner_->y();
            w = owner_->w();
            h = owner_->h();
        } else {
            Fl::screen_work_area(x, y, w, h);
        }
        // Example: an owner at (100,100) that is 800x600 and a dialog of 300x200 give (100+250,
        // 100+200) = (350,300).
        frame_->position(x + (w - frame_->w()) / 2, y + (h - frame_->h()) / 2);
        frame_->set_modal();
        frame_->show();
        if (focus_ != nullptr) {
            focus_->take_focus();
        }
        // The loop also stops if the window is hidden by something other than End.
        while (!ended_ && frame_->shown()) {
            Fl::wait();
        }
    }
    Send(WM_DESTROY, 0);
    frame_->hide();
    // Flushing makes the hide take effect before the result is returned.
    Fl::flush();
    // This is IDCANCEL unless End gave another value.
    return result_;
}

bool TemplateDialog::HandleKey() {
    const int key = Fl::event_key();
    const int state = Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META);
    if ((key == FL_Enter || key == FL_KP_Enter) && state == 0) {
        Fl_Widget* target = CurrentDefault();
        // With no current default, Enter acts as IDOK.
        const int id = target != nullptr ? IdOf(target) : IDOK;
        // A disabled default still uses up the key but sends nothing.
        if (target == nullptr || target->active()) {
            Send(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED));
        }
        return true;
    }
    if (key == FL_Escape && state == 0) {
        Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        return true;
    }
    if (key == FL_F + 1 && state == 0) {
        Send(WM_HELP, 0);
        return true;
    }
    if (key == ' ' && state == FL_ALT) {
        // Alt+Space opens the menu at the window's top-left corner.
        ShowSystemMenu(0, 0);
        return true;
    }
    // Otherwise the shortcut of each system menu item is tried in order, and the first match wins.
    for (const DialogMenuItem& item : procedure_.SystemMenu()) {
        const int shortcut = ShortcutOfMenuItem(item);
        if (shortcut != 0 && Fl::test_shortcut(shortcut) != 0) {
            Send(WM_SYSCOMMAND, item.id);
            return true;
        }
    }
    return false;
}

void TemplateDialog::ShowSystemMenu(int x, int y) {
    const unsigned command =
        PopUpSystemMenu(procedure_.SystemMenu(), x, y, font_.face, font_.pixelSize);
    // Zero means the menu closed without a choice.
    if (command != 0) {
        Send(WM_SYSCOMMAND, command);
    }
}

// The window's close box, as the system menu's Close would.
void TemplateDialog::WindowClosed() {
    Send(WM_SYSCOMMAND, SC_CLOSE);
}

void TemplateDialog::Paint() {
    // DrawIcon draws only while this flag is set, that is, while WM_PAINT is being handled inside
    // draw().
    painting_ = true;
    Send(WM_PAINT, 0);
    painting_ = false;
}

int TemplateDialog::IdOf(const Fl_Widget* widget) const {
    // This is a linear search; a widget that is not an item gives 0.
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (widgets_[i] == widget) {
            return dialog_.items[i].id;
        }
    }
    return 0;
}

Fl_Widget* TemplateDialog::Item(int id) const {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        // When several items share an id, the first one wins, here and in SetItemText and
        // GetItemText.
        if (dialog_.items[i].id == id) {
            return widgets_[i];
        }
    }
    return nullptr;
}

Fl_Widget* TemplateDialog::CurrentDefault() const {
    Fl_Widget* focused = FocusedPushButton(frame_.get());
    // A focused push button takes precedence over the template's default.
    return focused != nullptr ? focused : defaultButton_;
}

void TemplateDialog::SetItemText(int id, const std::string& text) {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (dialog_.items[i].id != id) {
            continue;
        }
        // texts_ is also updated for edit boxes, so a read-only box returns exactly what was set.
        texts_[i] = text;
        Fl_Widget* widget = widgets_[i];
        if (auto* input = dynamic_cast<Fl_Input*>(widget)) {
            input->value(ToUtf8(text).c_str());
            // The cursor moves back to the start of the new text.
            input->position(0);
        } else {
            widget->copy_label(AccessKeyLabel(text).c_str());
        }
        widget->redraw();
        // Only the first matching item changes; an unknown id does nothing.
        return;
    }
}

std::string TemplateDialog::GetItemText(int id) const {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (dialog_.items[i].id != id) {
            continue;
        }
        // A box the user can type into holds what the user typed; any other
        // control holds what the program put there, byte for byte.
        const auto* input = dynamic_cast<const Fl_Input*>(widgets_[i]);
        if (input != nullptr && (dialog_.items[i].style & ES_READONLY) == 0) {
            return input->value();
        }
        return texts_[i];
    }
    return std::string();
}

void TemplateDialog::SetFocus(int id) {
    FocusItem(Item(id));
}

void TemplateDialog::FocusItem(Fl_Widget* widget) {
    if (widget == nullptr) {
        return;
    }
    // The focus is remembered even before the window is shown; Run gives it to the widget when
    // WM_INITDIALOG returned zero.
    focus_ = widget;
    if (frame_->shown()) {
        widget->take_focus();
    }
}

void TemplateDialog::SetIcon(UINT which, HICON icon) {
    // ICON_BIG goes to slot 1, and any other value goes to slot 0.
    icons_[which == ICON_BIG ? 1 : 0] = ImageFromIcon(icon);
    const Fl_RGB_Image* images[2];
    int count = 0;
    // The big icon is passed first, and an empty slot is left out, so count ranges from 0 to 2.
    for (const auto& image : {icons_[1].get(), icons_[0].get()}) {
        if (image != nullptr) {
            images[count++] = image;
        }
    }
    frame_->icons(images, count);
}

bool TemplateDialog::IsIconic() const {
    // Shown but not visible is how the window reads when minimized.
    return frame_->shown() && !frame_->visible();
}

RECT TemplateDialog::GetClientRect() const {
    // The client area is the whole frame, starting at its own origin.
    return RECT{0, 0, frame_->w(), frame_->h()};
}

void TemplateDialog::DrawIcon(int x, int y, HICON icon) {
    if (!painting_) {
        return;
    }
    // The image is converted again on each call and freed once drawn.
    if (auto image = ImageFromIcon(icon)) {
        image->draw(x, y);
    }
}

void TemplateDialog::End(int result) {
    // Run's loop notices ended_ once the current event returns, and Send drops every message after
    // this one except WM_DESTROY.
    ended_ = true;
    result_ = result;
}
