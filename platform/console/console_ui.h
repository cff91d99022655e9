// The user interface on a terminal: dialogs as text with their choices'
// access keys, message boxes as questions, the folder chooser as a typed
// path, progress as a line that updates.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/path_converters.h"
#include "platform/user_interface.h"

class ConsoleUi : public UserInterface {
public:
    // width: the columns texts are wrapped to; 0 asks the terminal.
    ConsoleUi(std::FILE* in, std::FILE* out, PathConverters converters, int width = 0);

    int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
    HWND GetActiveWindow() override { return openDialogs_.empty() ? nullptr : openDialogs_.back(); }
    bool BrowseForFolder(HWND owner, const std::string& title, const std::string& initialFolder,
                         std::string& chosen) override;
    int RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) override;
    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                   const std::string& from,
                                                   const std::string& to) override;

private:
    // One line without its end; false at the end of input.
    bool ReadLine(std::string* line);
    bool OfferToMake(const std::string& hostFolder);
    void Write(const std::string& text);

    std::FILE* in_;
    std::FILE* out_;
    PathConverters converters_;
    int width_;
    std::vector<HWND> openDialogs_;
};
