#include "tests/support/scripted_ui.h"

#include "platform/console/fallback_ui.h"

namespace {

class ScriptedProgress : public ProgressDisplay {
public:
    ScriptedProgress(std::vector<ScriptedUi::Progress>& log, std::size_t index, int cancelAfter)
        : log_(log), index_(index), cancelAfter_(cancelAfter) {}

    bool Update(std::uint64_t done, std::uint64_t total) override {
        ScriptedUi::Progress& entry = log_[index_];
        entry.lastDone = done;
        entry.lastTotal = total;
        ++entry.updates;
        return cancelAfter_ < 0 || entry.updates < cancelAfter_;
    }

private:
    std::vector<ScriptedUi::Progress>& log_;
    std::size_t index_;
    int cancelAfter_;
};

}  // namespace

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
        return SafeMessageBoxAnswer(type);
    }
    const int answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    return answer;
}

bool ScriptedUi::BrowseForFolder(HWND owner, const std::string& title,
                                 const std::string& initialFolder, std::string& chosen) {
    browses.push_back(Browse{owner, title, initialFolder});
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
