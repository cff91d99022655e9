/*
 * Answers every user-interface request at once, without waiting for a user. Message boxes and
 * dialogs print their text to out_ and take the answer SafeMessageBoxAnswer gives, or Cancel. The
 * folder chooser is declined and progress is silent. RunDialog sends a dialog procedure the
 * messages a shown dialog would get, with TextDialogWindow rendering its texts.
 */
#include "platform/console/fallback_ui.h"

#include "platform/console/text_dialog.h"

namespace {

class SilentProgress : public ProgressDisplay {
public:
    bool Update(std::uint64_t /*done*/, std::uint64_t /*total*/) override { return true; }
};

}  // namespace

// Only the button-set bits count, so icon and default-button flags are ignored; MB_YESNOCANCEL
// answers IDCANCEL, not IDNO.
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

int FallbackUi::RunDialog(HWND /*owner*/, const DialogTemplate& dialog,
                          DialogProcedure& procedure) {
    // 0x100 plus the nesting depth gives each open dialog its own non-null handle. It is pushed
    // before WM_INITDIALOG so GetActiveWindow names it while the procedure sets up.
    const auto handle =
        reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x100 + openDialogs_.size()));
    TextDialogWindow window(dialog, handle);
    openDialogs_.push_back(handle);
    procedure.Message(window, WM_INITDIALOG, 0, 0);
    // Rendered after WM_INITDIALOG so that texts the procedure set there are printed.
    std::fprintf(out_, "%s(no display or terminal to answer on: closed as Cancel)\n",
                 window.Render(78).c_str());
    std::fflush(out_);
    procedure.Message(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // End keeps the first result, so a procedure that ended the dialog itself on the Cancel click
    // keeps its own result.
    window.End(IDCANCEL);
    procedure.Message(window, WM_DESTROY, 0, 0);
    openDialogs_.pop_back();
    return window.Result();
}
