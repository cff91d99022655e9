// The user interface when there is neither a display nor a terminal: every
// question takes its safe answer (No, Cancel, OK) and its text goes to
// standard error, so nothing waits for a user who is not there.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/user_interface.h"

// The button a message box of this type answers with when nobody can choose.
int SafeMessageBoxAnswer(UINT type);

class FallbackUi : public UserInterface {
public:
    explicit FallbackUi(std::FILE* out = stderr) : out_(out) {}

    int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
    HWND GetActiveWindow() override { return openDialogs_.empty() ? nullptr : openDialogs_.back(); }
    bool BrowseForFolder(HWND owner, const std::string& title, const std::string& initialFolder,
                         std::string& chosen) override;
    // Shows the dialog's texts and closes it as Cancel would.
    int RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) override;
    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                   const std::string& from,
                                                   const std::string& to) override;

private:
    std::FILE* out_;
    std::vector<HWND> openDialogs_;
};
