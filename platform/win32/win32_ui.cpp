/*
 * Implements UserInterface with the w32 layer. Message boxes and the active window pass straight
 * through. BrowseForFolder runs the shell's folder dialog, preselects a folder through
 * SelectInitialFolder when one is given, and frees the item list it gets back. RunDialog first
 * serialises a DialogTemplate into the dialog manager's in-memory form with TemplateWriter. It
 * then runs that form modally with a Win32Dialog, which relays messages to the program's
 * DialogProcedure and keeps the system icons it made until it is destroyed; BeginProgress returns
 * a display that shows nothing.
 */
#include "platform/win32/win32_ui.h"

#include <cstring>
#include <map>
#include <new>

#include "platform/win32/win32_api.h"

namespace {

// Appends little-endian bytes strictly in sequence and never writes in place, so fields must be
// emitted in exactly the template's layout order.
class TemplateWriter {
public:
    // The low byte goes first: 0x1234 is stored as 0x34 then 0x12.
    void Word(WORD value) {
        bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Dword(DWORD value) {
        Word(static_cast<WORD>(value & 0xFFFF));
        Word(static_cast<WORD>(value >> 16));
    }
    void Short(short value) { Word(static_cast<WORD>(value)); }
    // Converted from kTemplateCodePage to UTF-16 with one WORD per code unit, then ended by a 0
    // WORD; a null text writes only that 0.
    void Text(const char* text) {
        for (char16_t c : w32::Widen(text != nullptr ? text : "", kTemplateCodePage)) {
            Word(static_cast<WORD>(c));
        }
        Word(0);
    }
    void AlignToDword() {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }
    // The final padding makes the byte count a multiple of 4, so the memcpy fills the last word
    // completely; 18 bytes become 20 bytes and 5 words.
    std::vector<std::uint32_t> Words() {
        AlignToDword();
        std::vector<std::uint32_t> words(bytes_.size() / 4);
        std::memcpy(words.data(), bytes_.data(), bytes_.size());
        return words;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// The predefined window classes by their atoms.
WORD ClassAtom(const char* windowClass) {
    // Names compare case-sensitively, and anything other than exactly BUTTON or EDIT, null
    // included, becomes the static class.
    const std::string name = windowClass != nullptr ? windowClass : "";
    if (name == "BUTTON") {
        return 0x0080;
    }
    if (name == "EDIT") {
        return 0x0081;
    }
    return 0x0082;  // STATIC
}

class NoProgress : public ProgressDisplay {
public:
    bool Update(std::uint64_t /*done*/, std::uint64_t /*total*/) override { return true; }
};

// The window the dialog manager made, as the dialog's code reaches it, and
// the messages it receives, passed to the dialog's procedure.
class Win32Dialog : public DialogWindow, public w32::DialogHandler {
public:
    explicit Win32Dialog(DialogProcedure& procedure) : procedure_(procedure) {}
    // The window is gone by now: the icons it showed can go too.
    ~Win32Dialog() override {
        for (const auto& entry : icons_) {
            w32::DestroyIcon(entry.second);
        }
    }
    Win32Dialog(const Win32Dialog&) = delete;
    Win32Dialog& operator=(const Win32Dialog&) = delete;

    HWND Handle() const override { return static_cast<HWND>(window_); }
    void SetItemText(int id, const std::string& text) override {
        w32::SetDlgItemTextA(window_, id, text.c_str());
    }
    std::string GetItemText(int id) const override { return w32::GetDlgItemTextA(window_, id); }
    void SetFocus(int id) override { w32::FocusDlgItem(window_, id); }
    void SetIcon(UINT which, HICON icon) override {
        w32::SetWindowIcon(window_, which, NativeIcon(icon));
    }
    bool IsIconic() const override { return w32::IsIconic(window_); }
    RECT GetClientRect() const override {
        std::int32_t area[4] = {};
        w32::GetClientRect(window_, area);
        return RECT{area[0], area[1], area[2], area[3]};
    }
    void DrawIcon(int x, int y, HICON icon) override {
        w32::DrawIcon(window_, x, y, NativeIcon(icon));
    }
    void End(int result) override { w32::EndDialog(window_, result); }

    std::intptr_t OnMessage(w32::Handle window, unsigned message, std::uintptr_t wParam,
                            std::intptr_t lParam, bool* handled) override;

private:
    // The system's icon for one of the program's images, made once.
    w32::Handle NativeIcon(HICON icon) {
        // The map is keyed by the program's HICON, so asking again for the same image returns the
        // same system icon; all of them live until the destructor.
        if (icon == nullptr) {
            return nullptr;
        }
        auto found = icons_.find(icon);
        if (found == icons_.end()) {
            found = icons_
                        .emplace(icon, w32::CreateIconFromPixels(icon->width, icon->height,
                                                                 icon->pixels.data()))
                        .first;
        }
        return found->second;
    }
    // The entries the program added to the system menu; the window's own
    // (Move, Close ...) are already there.
    void AddSystemMenuEntries();
    bool IsOwnMenuCommand(unsigned command) const;

    DialogProcedure& procedure_;
    w32::Handle window_ = nullptr;
    std::map<HICON, w32::Handle> icons_;
};

std::intptr_t Win32Dialog::OnMessage(w32::Handle window, unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam, bool* handled) {
    // The handle is recorded on every message, so the DialogWindow methods reach the real window
    // from the first message on.
    window_ = window;
    switch (message) {
        case WM_INITDIALOG: {
            // The procedure's answer to WM_INITDIALOG goes back as is and tells the dialog manager
            // whether to set default focus; the menu entries are added only after the procedure
            // has run.
            const LRESULT focus = procedure_.Message(*this, message, wParam, lParam);
            AddSystemMenuEntries();
            *handled = true;
            return focus;
        }
        case WM_COMMAND:
        case WM_HELP:
            // The procedure's own return is discarded; these messages always count as handled.
            procedure_.Message(*this, message, wParam, lParam);
            *handled = true;
            return TRUE;
        // The low four bits of a system command belong to the system, so only the masked value is
        // compared: wParam 0xF062 compares as 0xF060.
        case WM_SYSCOMMAND:
            // Closing and the program's own entries are the dialog's; moving,
            // the keyboard menu and the rest stay with the window manager.
            if ((wParam & 0xFFF0) == SC_CLOSE || IsOwnMenuCommand(wParam & 0xFFF0)) {
                procedure_.Message(*this, message, wParam, lParam);
                *handled = true;
                return TRUE;
            }
            return FALSE;
        case WM_QUERYDRAGICON:
            *handled = true;
            // The procedure returns one of the program's HICONs, which is turned into a cached
            // system icon for the window manager.
            return reinterpret_cast<std::intptr_t>(NativeIcon(
                reinterpret_cast<HICON>(procedure_.Message(*this, message, wParam, lParam))));
        case WM_DESTROY:
            // The message is passed on but not marked handled, so the dialog manager's own
            // handling still runs.
            procedure_.Message(*this, message, wParam, lParam);
            return FALSE;
        default:
            // WM_PAINT included: the dialog manager draws the controls, and a
            // minimised window is never painted on Windows 4.0 and later.
            return FALSE;
    }
}

bool Win32Dialog::IsOwnMenuCommand(unsigned command) const {
    for (const DialogMenuItem& item : procedure_.SystemMenu()) {
        // Item ids are compared with their low four bits cleared, so an id of 0x0011 answers to
        // command 0x0010; ids at or above SC_SIZE never count as the program's.
        if (item.flags != MF_SEPARATOR && item.id < SC_SIZE && (item.id & 0xFFF0) == command) {
            return true;
        }
    }
    return false;
}

void Win32Dialog::AddSystemMenuEntries() {
    // Separators only set a flag, and one is emitted before the next added item: separator,
    // separator, A, separator gives one separator then A, with the trailing one dropped. An item
    // at or above SC_SIZE is skipped and leaves the flag pending.
    bool separator = false;
    for (const DialogMenuItem& item : procedure_.SystemMenu()) {
        if (item.flags == MF_SEPARATOR) {
            separator = true;
        } else if (item.id < SC_SIZE) {
            if (separator) {
                w32::AppendSystemMenu(window_, 0, nullptr);
                separator = false;
            }
            w32::AppendSystemMenu(window_, item.id, item.text.c_str());
        }
    }
}

}  // namespace

std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& dialog) {
    TemplateWriter out;
    out.Dword(dialog.style);
    out.Dword(dialog.exStyle);
    // The control count is written up front, and it matches because the loop below emits every
    // entry of items.
    out.Word(static_cast<WORD>(dialog.items.size()));
    out.Short(dialog.x);
    out.Short(dialog.y);
    out.Short(dialog.cx);
    out.Short(dialog.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(dialog.caption);
    // The point size and face name follow the caption only under DS_SETFONT, which is how the
    // dialog manager reads them.
    if ((dialog.style & DS_SETFONT) != 0) {
        out.Word(dialog.pointSize);
        out.Text(dialog.faceName);
    }
    for (const DialogItemTemplate& item : dialog.items) {
        // Each control starts on a DWORD boundary, because the header's texts can leave the writer
        // at any even offset.
        out.AlignToDword();
        out.Dword(item.style);
        out.Dword(item.exStyle);
        out.Short(item.x);
        out.Short(item.y);
        out.Short(item.cx);
        out.Short(item.cy);
        out.Word(static_cast<WORD>(item.id));
        // 0xFFFF says the class is given as an atom in the next word rather than as a name.
        out.Word(0xFFFF);
        out.Word(ClassAtom(item.windowClass));
        // A static icon carries 0xFFFF and then an ordinal in place of text, so the dialog manager
        // loads the image that imageId names.
        if ((item.style & SS_TYPEMASK) == SS_ICON && ClassAtom(item.windowClass) == 0x0082) {
            out.Word(0xFFFF);
            out.Word(item.imageId);
        } else {
            out.Text(item.text);
        }
        out.Word(0);  // no creation data
    }
    return out.Words();
}

int Win32Ui::MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return w32::MessageBoxA(owner, text, caption, type);
}

HWND Win32Ui::GetActiveWindow() {
    return static_cast<HWND>(w32::GetActiveWindow());
}

namespace {

int SelectInitialFolder(w32::Handle window, unsigned message, std::intptr_t /*lParam*/,
                        std::intptr_t data) {
    if (message == BFFM_INITIALIZED) {
        // TRUE means lParam is a path string; data is initialFolder's c_str passed by
        // BrowseForFolder.
        w32::SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    }
    return 0;
}

}  // namespace

bool Win32Ui::BrowseForFolder(HWND owner, const std::string& title,
                              const std::string& initialFolder, std::string& chosen) {
    char displayName[MAX_PATH] = {};
    // The callback is set only for a non-empty initialFolder; its string stays alive because the
    // folder dialog returns before this method does.
    const w32::Handle list = w32::SHBrowseForFolderA(
        owner, displayName, title.c_str(), BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS,
        initialFolder.empty() ? nullptr : SelectInitialFolder,
        reinterpret_cast<std::intptr_t>(initialFolder.c_str()));
    if (list == nullptr) {
        return false;
    }
    char path[MAX_PATH] = {};
    const bool converted = w32::SHGetPathFromIDListA(list, path) != 0;
    // The item list is freed through the shell's allocator whether or not the path conversion
    // worked.
    if (const w32::Handle allocator = w32::SHGetMalloc()) {
        w32::MallocFree(allocator, list);
        w32::MallocRelease(allocator);
    }
    // chosen is left untouched when the list has no file-system path.
    if (converted) {
        chosen = path;
    }
    return converted;
}

int Win32Ui::RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) {
    const std::vector<std::uint32_t> bytes = BuildDialogTemplate(dialog);
    Win32Dialog window(procedure);
    return static_cast<int>(w32::RunDialogIndirect(bytes.data(), owner, window));
}

std::unique_ptr<ProgressDisplay> Win32Ui::BeginProgress(const std::string& /*title*/,
                                                        const std::string& /*from*/,
                                                        const std::string& /*to*/) {
    // With nothrow, an allocation failure returns an empty pointer instead of throwing.
    return std::unique_ptr<ProgressDisplay>(new (std::nothrow) NoProgress);
}
