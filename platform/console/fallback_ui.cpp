#include "platform/console/fallback_ui.h"

namespace {

class SilentProgress : public ProgressDisplay {
public:
    bool Update(std::uint64_t /*done*/, std::uint64_t /*total*/) override { return true; }
};

}  // namespace

int SafeMessageBoxAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_YESNO:
            return IDNO;
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDOK;
    }
}

int FallbackUi::MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT type) {
    std::fprintf(out_, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    std::fflush(out_);
    return SafeMessageBoxAnswer(type);
}

bool FallbackUi::BrowseForFolder(HWND /*owner*/, const std::string& title,
                                 const std::string& /*initialFolder*/, std::string& /*chosen*/) {
    std::fprintf(out_, "%s (no display or terminal to choose a folder on: cancelled)\n",
                 title.c_str());
    std::fflush(out_);
    return false;
}

std::unique_ptr<ProgressDisplay> FallbackUi::BeginProgress(const std::string& /*title*/,
                                                           const std::string& /*from*/,
                                                           const std::string& /*to*/) {
    return std::make_unique<SilentProgress>();
}
