// A user interface for tests: records what would be shown and answers from a
// script; an unscripted question gets its safe answer (No, Cancel, OK).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_interface.h"

class ScriptedUi : public UserInterface {
public:
    struct Box {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };
    struct Browse {
        HWND owner;
        std::string title;
        std::string initialFolder;
    };
    struct Progress {
        std::string title;
        std::string from;
        std::string to;
        std::uint64_t lastDone = 0;
        std::uint64_t lastTotal = 0;
        int updates = 0;
    };

    // What the user does in a dialog. The steps of ScriptDialogs are taken in
    // order by whichever dialog is in front (an About box opened by a step
    // takes the next ones); a dialog left open when they run out is closed
    // with Escape.
    struct DialogStep {
        std::function<void(DialogWindow&, DialogProcedure&)> act;
    };
    static DialogStep Press(int id);        // a button: WM_COMMAND BN_CLICKED
    static DialogStep Escape();             // WM_COMMAND IDCANCEL
    static DialogStep Close();              // the close box: WM_SYSCOMMAND SC_CLOSE
    static DialogStep SysCommand(UINT id);  // a system-menu entry
    static DialogStep Help();               // F1: WM_HELP
    static DialogStep Do(std::function<void(DialogWindow&, DialogProcedure&)> act);

    struct Dialog {
        WORD templateId = 0;
        HWND handle = nullptr;
        HWND owner = nullptr;
        LRESULT initResult = 0;
        std::map<int, std::string> textsAfterInit;
        std::map<int, std::string> texts;  // as the dialog left them
        std::vector<DialogMenuItem> systemMenu;
        HICON bigIcon = nullptr;
        HICON smallIcon = nullptr;
        int focus = 0;
        bool iconic = false;
        struct DrawnIcon {
            int x;
            int y;
            HICON icon;
        };
        std::vector<DrawnIcon> drawnIcons;
        int result = 0;
        bool destroyed = false;
    };

    void ScriptDialogs(std::initializer_list<DialogStep> steps);
    // RunDialog fails (-1) as when a window cannot be made.
    void FailDialogs(bool fail) { failDialogs_ = fail; }

    // Answers for the next message boxes, in order.
    void AnswerBoxes(std::initializer_list<int> answers);
    // The next folder dialogs: a path chooses it, nullopt cancels.
    void AnswerBrowse(std::initializer_list<std::optional<std::string>> answers);
    // Progress displays report a cancel after this many updates.
    void CancelProgressAfter(int updates) { cancelAfter_ = updates; }
    void SetActiveWindow(HWND window) { active_ = window; }

    int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
    HWND GetActiveWindow() override { return openDialogs_.empty() ? active_ : openDialogs_.back(); }
    bool BrowseForFolder(HWND owner, const std::string& title, const std::string& initialFolder,
                         std::string& chosen) override;
    int RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) override;
    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                   const std::string& from,
                                                   const std::string& to) override;

    std::vector<Box> boxes;
    std::vector<Browse> browses;
    std::vector<Progress> progress;
    std::deque<Dialog> dialogs;  // every dialog run, in the order opened

private:
    std::deque<DialogStep> dialogSteps_;
    std::vector<HWND> openDialogs_;
    bool failDialogs_ = false;
    std::deque<int> boxAnswers_;
    std::deque<std::optional<std::string>> browseAnswers_;
    HWND active_ = nullptr;
    int cancelAfter_ = -1;
};
