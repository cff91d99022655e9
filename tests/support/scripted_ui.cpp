/*
 * Runs each dialog by passing messages straight into its DialogProcedure, through a ScriptedWindow
 * that writes whatever the procedure does into the dialog's record. RunDialog sends WM_INITDIALOG,
 * takes steps from the shared queue until the window is ended, and then sends WM_DESTROY. A step
 * that opens another dialog runs that dialog's whole loop inside its own call, on the same queue.
 * Boxes, folder choosers and progress displays are logged to the public vectors and answered from
 * their own queues.
 */
#include "tests/support/scripted_ui.h"

#include <utility>

#include "platform/console/fallback_ui.h"

namespace {

class ScriptedProgress : public ProgressDisplay {
public:
    // Keeps an index rather than a reference to its entry, because later BeginProgress calls push
    // onto the same vector and can move its elements.
    ScriptedProgress(std::vector<ScriptedUi::Progress>& log, std::size_t index, int cancelAfter)
        : log_(log), index_(index), cancelAfter_(cancelAfter) {}

    bool Update(std::uint64_t done, std::uint64_t total) override {
        ScriptedUi::Progress& entry = log_[index_];
        entry.lastDone = done;
        entry.lastTotal = total;
        ++entry.updates;
        // True means go on. With cancelAfter 3, the first two updates return true and the third
        // returns false. A negative limit never cancels.
        return cancelAfter_ < 0 || entry.updates < cancelAfter_;
    }

private:
    std::vector<ScriptedUi::Progress>& log_;
    std::size_t index_;
    int cancelAfter_;
};

class ScriptedWindow : public DialogWindow {
public:
    ScriptedWindow(ScriptedUi::Dialog& record, const DialogTemplate& dialog)
        : record_(record), dialog_(dialog) {}

    HWND Handle() const override { return record_.handle; }
    void SetItemText(int id, const std::string& text) override { record_.texts[id] = text; }
    std::string GetItemText(int id) const override {
        const auto found = record_.texts.find(id);
        return found != record_.texts.end() ? found->second : std::string();
    }
    void SetFocus(int id) override { record_.focus = id; }
    void SetIcon(UINT which, HICON icon) override {
        (which == ICON_BIG ? record_.bigIcon : record_.smallIcon) = icon;
    }
    bool IsIconic() const override { return record_.iconic; }
    // Dialog units at base units of 6 x 13 pixels.
    RECT GetClientRect() const override {
        // Converts dialog units to pixels, x by 6/4 and y by 13/8. A 200 by 100 template gives 300
        // by 162, because the division drops the half.
        return RECT{0, 0, dialog_.cx * 6 / 4, dialog_.cy * 13 / 8};
    }
    void DrawIcon(int x, int y, HICON icon) override { record_.drawnIcons.push_back({x, y, icon}); }
    void End(int result) override {
        // Only the first End counts, so a result the procedure already set is not replaced by a
        // later forced IDCANCEL.
        if (!ended) {
            ended = true;
            record_.result = result;
        }
    }

    bool ended = false;

private:
    ScriptedUi::Dialog& record_;
    const DialogTemplate& dialog_;
};

LRESULT Send(DialogWindow& window, DialogProcedure& procedure, UINT message, WPARAM wParam,
             LPARAM lParam = 0) {
    return procedure.Message(window, message, wParam, lParam);
}

}  // namespace

ScriptedUi::DialogStep ScriptedUi::Press(int id) {
    return {[id](DialogWindow& w, DialogProcedure& p) {
        Send(w, p, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED));
    }};
}

ScriptedUi::DialogStep ScriptedUi::Escape() {
    return Press(IDCANCEL);
}

ScriptedUi::DialogStep ScriptedUi::Close() {
    return SysCommand(SC_CLOSE);
}

ScriptedUi::DialogStep ScriptedUi::SysCommand(UINT id) {
    return {[id](DialogWindow& w, DialogProcedure& p) { Send(w, p, WM_SYSCOMMAND, id); }};
}

ScriptedUi::DialogStep ScriptedUi::Help() {
    return {[](DialogWindow& w, DialogProcedure& p) { Send(w, p, WM_HELP, 0); }};
}

ScriptedUi::DialogStep ScriptedUi::Do(std::function<void(DialogWindow&, DialogProcedure&)> act) {
    return {std::move(act)};
}

void ScriptedUi::ScriptDialogs(std::initializer_list<DialogStep> steps) {
    dialogSteps_.insert(dialogSteps_.end(), steps.begin(), steps.end());
}

int ScriptedUi::RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) {
    if (failDialogs_) {
        return -1;
    }
    // dialogs is a deque, so this reference stays valid when a nested dialog appends its own
    // record.
    Dialog& record = dialogs.emplace_back();
    record.templateId = dialog.id;
    record.owner = owner;
    // Handles differ for each run: the first dialog gets 0x1001 and the second 0x1002.
    record.handle = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x1000 + dialogs.size()));
    for (const DialogItemTemplate& item : dialog.items) {
        if (item.id != -1) {
            record.texts[item.id] = item.text;
        }
    }
    ScriptedWindow window(record, dialog);
    openDialogs_.push_back(record.handle);

    record.initResult = Send(window, procedure, WM_INITDIALOG, 0);
    // A non-zero WM_INITDIALOG result lets the first item with WS_TABSTOP take the focus. A result
    // of zero leaves whatever focus the procedure set.
    if (record.initResult != 0) {
        for (const DialogItemTemplate& item : dialog.items) {
            if ((item.style & WS_TABSTOP) != 0) {
                record.focus = item.id;
                break;
            }
        }
    }
    record.textsAfterInit = record.texts;
    record.systemMenu = procedure.SystemMenu();

    while (!window.ended) {
        // With no steps left, the dialog gets Escape, and End(IDCANCEL) follows in case the
        // procedure ignored it, so the loop always stops.
        if (dialogSteps_.empty()) {
            Escape().act(window, procedure);
            window.End(IDCANCEL);
            break;
        }
        // The step is copied out before it runs, because a nested dialog inside it pops further
        // steps from the same queue.
        const DialogStep step = dialogSteps_.front();
        dialogSteps_.pop_front();
        step.act(window, procedure);
    }
    Send(window, procedure, WM_DESTROY, 0);
    record.destroyed = true;
    // The stack of open dialogs is what GetActiveWindow reads. Popping here hands the front back
    // to the owning dialog, or to active_.
    openDialogs_.pop_back();
    return record.result;
}

void ScriptedUi::AnswerBoxes(std::initializer_list<int> answers) {
    boxAnswers_.insert(boxAnswers_.end(), answers.begin(), answers.end());
}

void ScriptedUi::AnswerBrowse(std::initializer_list<std::optional<std::string>> answers) {
    browseAnswers_.insert(browseAnswers_.end(), answers.begin(), answers.end());
}

int ScriptedUi::MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    boxes.push_back(
        Box{owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type});
    if (boxAnswers_.empty()) {
        // An unscripted box gets the answer SafeMessageBoxAnswer chooses for its type.
        return SafeMessageBoxAnswer(type);
    }
    const int answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    return answer;
}

bool ScriptedUi::BrowseForFolder(HWND owner, const std::string& title,
                                 const std::string& initialFolder, std::string& chosen) {
    browses.push_back(Browse{owner, title, initialFolder});
    // An unscripted folder dialog acts as cancelled and leaves chosen as it was.
    if (browseAnswers_.empty()) {
        return false;
    }
    const std::optional<std::string> answer = browseAnswers_.front();
    browseAnswers_.pop_front();
    if (!answer) {
        return false;
    }
    chosen = *answer;
    return true;
}

std::unique_ptr<ProgressDisplay> ScriptedUi::BeginProgress(const std::string& title,
                                                           const std::string& from,
                                                           const std::string& to) {
    progress.push_back(Progress{title, from, to});
    return std::make_unique<ScriptedProgress>(progress, progress.size() - 1, cancelAfter_);
}
