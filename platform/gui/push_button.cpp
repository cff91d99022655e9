/*
 * Makes a push button that reacts only to the left mouse button and draws a black frame while its
 * predicate names it as the button Enter would press. FocusedPushButton finds the push button
 * holding the focus in a given window, which that predicate uses.
 */
#include "platform/gui/push_button.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

int PushButton::handle(int event) {
    if ((event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) &&
        Fl::event_button() != FL_LEFT_MOUSE) {
        return 0;  // the right button is the window's: it opens the menu
    }
    const int used = Fl_Button::handle(event);
    // Focus moving between buttons changes which one is framed, so the whole window is redrawn,
    // not only this button.
    if ((event == FL_FOCUS || event == FL_UNFOCUS) && window() != nullptr) {
        window()->redraw();  // the default frame follows the focus
    }
    return used;
}

void PushButton::draw() {
    Fl_Button::draw();
    if (isDefault_ && isDefault_(this)) {
        fl_color(FL_BLACK);
        fl_rect(x(), y(), w(), h());
    }
}

PushButton* FocusedPushButton(const Fl_Window* window) {
    Fl_Widget* focus = Fl::focus();
    // Gives null when the focus is in another window, or when the focused widget is not a
    // PushButton.
    if (focus == nullptr || focus->window() != window) {
        return nullptr;
    }
    return dynamic_cast<PushButton*>(focus);
}
