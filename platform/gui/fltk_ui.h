// The user interface in windows, on the FLTK toolkit: dialogs drawn from
// their templates, message boxes, the folder chooser and the progress of a
// long move.
#pragma once

#include <vector>

#include "platform/path_converters.h"
#include "platform/user_interface.h"

class Fl_Window;

class FltkUi : public UserInterface {
public:
    explicit FltkUi(PathConverters converters);
    ~FltkUi() override;

    int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
    HWND GetActiveWindow() override;
    bool BrowseForFolder(HWND owner, const std::string& title, const std::string& initialFolder,
                         std::string& chosen) override;
    int RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) override;
    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                   const std::string& from,
                                                   const std::string& to) override;

private:
    // The window behind a handle this front end gave out, or null for none or
    // a handle that is no longer open.
    Fl_Window* WindowOf(HWND handle) const;

    PathConverters converters_;
    std::vector<Fl_Window*> openDialogs_;  // innermost last
};
