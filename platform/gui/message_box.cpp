/*
 * Shows a modal message box laid out in dialog units and waits for its answer. MessageWindow holds
 * the answer. Button callbacks, Enter, Escape and the close box set it, and 0 means none yet.
 * ShowMessageBox builds the icon, text and button row, then runs the toolkit until an answer
 * arrives or the window disappears. With no answer, it falls back to the escape answer, or else No
 * or Abort.
 */
#include "platform/gui/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <vector>

#include "platform/gui/dialog_units.h"
#include "platform/gui/gui_text.h"
#include "platform/gui/push_button.h"
#include "platform/message_box_buttons.h"

namespace {

// The four message icons, drawn: a red stop, a question, a warning triangle
// and an information mark.
class MessageIcon : public Fl_Widget {
public:
    // The fixed 32 by 32 size matches the 32 pixels the layout reserves for the icon.
    MessageIcon(int x, int y, UINT kind) : Fl_Widget(x, y, 32, 32), kind_(kind) {}

    void draw() override {
        const int cx = x();
        const int cy = y();
        // Any kind other than hand, question or exclamation, asterisk included, is drawn as the
        // blue information mark.
        const char* mark = "i";
        Fl_Color face = fl_rgb_color(0, 0, 160);
        Fl_Color ink = FL_WHITE;
        if (kind_ == MB_ICONEXCLAMATION) {
            fl_color(fl_rgb_color(255, 220, 0));
            fl_polygon(cx + 16, cy + 1, cx + 31, cy + 30, cx + 1, cy + 30);
            fl_color(FL_BLACK);
            fl_loop(cx + 16, cy + 1, cx + 31, cy + 30, cx + 1, cy + 30);
            mark = "!";
            ink = FL_BLACK;
        } else {
            if (kind_ == MB_ICONHAND) {
                face = fl_rgb_color(200, 0, 0);
                mark = "X";
            } else if (kind_ == MB_ICONQUESTION) {
                mark = "?";
            }
            fl_color(face);
            fl_pie(cx + 1, cy + 1, 30, 30, 0, 360);
            fl_color(FL_BLACK);
            fl_arc(cx + 1, cy + 1, 30, 30, 0, 360);
        }
        fl_color(ink);
        fl_font(FL_HELVETICA_BOLD, 20);
        // The "!" is moved down 4 pixels so it sits in the wider lower part of the triangle rather
        // than at the box's centre.
        fl_draw(mark, cx, cy + (kind_ == MB_ICONEXCLAMATION ? 4 : 0), 32, 32, FL_ALIGN_CENTER,
                nullptr, 0);
    }

private:
    UINT kind_;
};

class MessageWindow : public Fl_Double_Window {
public:
    MessageWindow(int w, int h, UINT type) : Fl_Double_Window(w, h), type_(type) {}

    // Enter with no modifier answers for the focused push button, else for the default one, using
    // the button id kept as its argument. It is consumed even when neither exists, so it never
    // reaches other widgets.
    int handle(int event) override {
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            const int state = Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META);
            const int key = Fl::event_key();
            if ((key == FL_Enter || key == FL_KP_Enter) && state == 0) {
                PushButton* target = FocusedPushButton(this);
                if (target == nullptr) {
                    target = defaultButton;
                }
                if (target != nullptr) {
                    answer = static_cast<int>(target->argument());
                }
                return 1;
            }
            if (key == FL_Escape && state == 0) {
                Cancel();
                return 1;
            }
        }
        return Fl_Double_Window::handle(event);
    }

    void Cancel() {
        // Escape and the close box answer only where the type has an escape answer. A Yes/No box
        // simply stays open.
        if (const int escape = MessageBoxEscapeAnswer(type_); escape != 0) {
            answer = escape;
        }
    }

    PushButton* defaultButton = nullptr;
    // 0 means unanswered and keeps the wait loop in ShowMessageBox running, so no button id may be
    // 0.
    int answer = 0;

private:
    UINT type_;
};

}  // namespace

// The Cancel button wins whatever its position. Otherwise only an OK-only box answers, with IDOK,
// so MB_YESNO gives 0.
int MessageBoxEscapeAnswer(UINT type) {
    for (const MessageBoxButton& button : MessageBoxButtons(type)) {
        if (button.id == IDCANCEL) {
            return IDCANCEL;
        }
    }
    return (type & MB_TYPEMASK) == MB_OK ? IDOK : 0;
}

int ShowMessageBox(Fl_Window* owner, const std::string& text, const std::string& caption,
                   UINT type) {
    const DialogFont& font = ChooseDialogFont("MS Sans Serif", 8);
    const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
    const UINT icon = type & MB_ICONMASK;
    const bool hasIcon = icon == MB_ICONHAND || icon == MB_ICONQUESTION ||
                         icon == MB_ICONEXCLAMATION || icon == MB_ICONASTERISK;

    // Lay out: the icon at the left, the text beside it wrapped to at most
    // five eighths of the screen, the buttons centred underneath.
    const int margin = font.X(8);
    const int buttonW = font.X(50);
    const int buttonH = font.Y(14);
    const int gap = font.X(4);
    int screenX = 0, screenY = 0, screenW = 0, screenH = 0;
    Fl::screen_work_area(screenX, screenY, screenW, screenH);
    const std::string label = LiteralLabel(text);
    fl_font(font.face, font.pixelSize);
    // The wrap width is five eighths of the work area or 280 dialog units, whichever is less, but
    // never under 100 pixels. On a 1280 pixel wide screen where font.X(280) is 420, it is 420.
    int textW = std::max(100, std::min(screenW * 5 / 8, font.X(280)));
    int textH = 0;
    fl_measure(label.c_str(), textW, textH, 0);
    // The text starts one margin in, or after the 32 pixel icon and a second margin.
    const int textX = margin + (hasIcon ? 32 + margin : 0);
    const int bodyH = std::max(textH, hasIcon ? 32 : 0);
    // The button row is the buttons plus the gaps between them; three buttons take 3 * buttonW + 2
    // * gap.
    const int rowW =
        static_cast<int>(buttons.size()) * buttonW + (static_cast<int>(buttons.size()) - 1) * gap;
    // The window is as wide as the text row or the button row, whichever is wider.
    const int width = std::max(textX + textW + margin, rowW + 2 * margin);
    const int height = margin + bodyH + margin + buttonH + margin;

    MessageWindow window(width, height, type);
    window.copy_label(ToUtf8(caption).c_str());
    // The close box goes through Cancel, so it answers exactly as Escape does.
    window.callback([](Fl_Widget* w, void*) { static_cast<MessageWindow*>(w)->Cancel(); });
    window.begin();
    if (hasIcon) {
        new MessageIcon(margin, margin, icon);
    }
    // Text shorter than the icon is centred against it vertically.
    auto* body = new Fl_Box(textX, margin + (bodyH - textH) / 2, textW, textH);
    body->copy_label(label.c_str());
    body->labelfont(font.face);
    body->labelsize(font.pixelSize);
    body->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    const std::size_t defaultIndex = MessageBoxDefaultButton(type, buttons.size());
    int x = (width - rowW) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new PushButton(x, height - margin - buttonH, buttonW, buttonH);
        button->copy_label(buttons[i].label);
        button->labelfont(font.face);
        button->labelsize(font.pixelSize);
        button->argument(buttons[i].id);
        // Pressing writes the button's id into its window's answer, which ends the wait loop.
        button->callback([](Fl_Widget* pressed, void*) {
            static_cast<MessageWindow*>(pressed->window())->answer =
                static_cast<int>(pressed->argument());
        });
        MessageWindow* self = &window;
        // The black frame goes to the focused button, else to the default one. The window is a
        // local that outlives the loop, so the captured pointer stays valid while the box is
        // shown.
        button->DefaultWhen([self](const PushButton* candidate) {
            PushButton* focused = FocusedPushButton(self);
            return (focused != nullptr ? focused : self->defaultButton) == candidate;
        });
        if (i == defaultIndex) {
            window.defaultButton = button;
        }
        x += buttonW + gap;
    }
    window.end();

    // Centred on the owner while it is shown, otherwise on the screen's work area.
    int ox = screenX, oy = screenY, ow = screenW, oh = screenH;
    if (owner != nullptr && owner->shown()) {
        ox = owner->x();
        oy = owner->y();
        ow = owner->w();
        oh = owner->h();
    }
    window.position(ox + (ow - width) / 2, oy + (oh - height) / 2);
    window.set_modal();
    window.show();
    window.defaultButton->take_focus();
    // Ends when a button answers, or when the window is hidden without one.
    while (window.answer == 0 && window.shown()) {
        Fl::wait();
    }
    // Hiding and flushing take the box off the screen before the caller goes on.
    window.hide();
    Fl::flush();
    if (window.answer != 0) {
        return window.answer;
    }
    // Closed by other means than the user's choice: the safe answer.
    const int escape = MessageBoxEscapeAnswer(type);
    return escape != 0 ? escape : ((type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDABORT);
}
