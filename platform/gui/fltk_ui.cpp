/*
 * Implements the user interface on FLTK and keeps a stack of the dialog windows that RunDialog has
 * running, innermost last. A handle given out is that Fl_Window's address cast to HWND. WindowOf
 * turns a handle back into a window only while it is still on the stack. Message boxes and the
 * folder chooser get their owner through WindowOf, and progress windows are owned by the innermost
 * dialog.
 */
#include "platform/gui/fltk_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <utility>

#include "platform/gui/folder_chooser.h"
#include "platform/gui/icon_image.h"
#include "platform/gui/message_box.h"
#include "platform/gui/progress_window.h"
#include "platform/gui/template_dialog.h"

// Keyboard focus is shown on widgets. The program icon is set before any window opens, because
// default icons only reach windows shown afterwards.
FltkUi::FltkUi(PathConverters converters) : converters_(std::move(converters)) {
    Fl::visible_focus(1);
    UseProgramIconByDefault();
}

FltkUi::~FltkUi() = default;

// The cast alone does not touch the window. The stack lookup then makes a handle of a dialog that
// has closed come back as null, never as a dangling window.
Fl_Window* FltkUi::WindowOf(HWND handle) const {
    auto* window = reinterpret_cast<Fl_Window*>(handle);
    return std::find(openDialogs_.begin(), openDialogs_.end(), window) != openDialogs_.end()
               ? window
               : nullptr;
}

// A null text becomes an empty message and a null caption becomes "Error".
int FltkUi::MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return ShowMessageBox(WindowOf(owner), text != nullptr ? text : "",
                          caption != nullptr ? caption : "Error", type);
}

HWND FltkUi::GetActiveWindow() {
    return openDialogs_.empty() ? nullptr : reinterpret_cast<HWND>(openDialogs_.back());
}

bool FltkUi::BrowseForFolder(HWND owner, const std::string& title, const std::string& initialFolder,
                             std::string& chosen) {
    return ChooseFolder(WindowOf(owner), converters_, title, initialFolder, chosen);
}

// The push comes before Run, so message boxes, nested dialogs and progress windows opened during
// Run find this window as active and as owner. The pop after Run restores the enclosing dialog.
int FltkUi::RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) {
    TemplateDialog window(dialog, procedure, WindowOf(owner));
    openDialogs_.push_back(window.Window());
    const int result = window.Run();
    openDialogs_.pop_back();
    return result;
}

std::unique_ptr<ProgressDisplay> FltkUi::BeginProgress(const std::string& title,
                                                       const std::string& from,
                                                       const std::string& to) {
    // With no dialog open, the progress window has no owner and is centred on the screen.
    return OpenProgressWindow(openDialogs_.empty() ? nullptr : openDialogs_.back(), title, from,
                              to);
}
