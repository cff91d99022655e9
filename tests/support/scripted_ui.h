// A user interface for tests: records what would be shown and answers from a
// script; an unscripted question gets its safe answer (No, Cancel, OK).
#pragma once

#include <deque>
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

    // Answers for the next message boxes, in order.
    void AnswerBoxes(std::initializer_list<int> answers);
    // The next folder dialogs: a path chooses it, nullopt cancels.
    void AnswerBrowse(std::initializer_list<std::optional<std::string>> answers);
    // Progress displays report a cancel after this many updates.
    void CancelProgressAfter(int updates) { cancelAfter_ = updates; }
    void SetActiveWindow(HWND window) { active_ = window; }

    int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
    HWND GetActiveWindow() override { return active_; }
    bool BrowseForFolder(HWND owner, const std::string& title, const std::string& initialFolder,
                         std::string& chosen) override;
    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                   const std::string& from,
                                                   const std::string& to) override;

    std::vector<Box> boxes;
    std::vector<Browse> browses;
    std::vector<Progress> progress;

private:
    std::deque<int> boxAnswers_;
    std::deque<std::optional<std::string>> browseAnswers_;
    HWND active_ = nullptr;
    int cancelAfter_ = -1;
};
