/*
 * Runs framework dialogs on the platform's DialogWindow: DoModal looks up the template by id and
 * hands the dialog to ui.RunDialog, which calls Message for each message. Message records the
 * window and its handle, sends WM_INITDIALOG to OnInitDialog and everything else to Dispatch,
 * which walks the message maps and otherwise falls back to DefWindowProc. DefWindowProc turns
 * close and help requests into WM_COMMAND for IDCANCEL and ID_HELP, so they reach OnCancel and
 * OnHelp through the map. Members that act on the window do nothing while no window is attached,
 * that is, outside DoModal.
 */
#include "framework/dialog.h"

#include "resources/dialog_templates.h"
#include "resources/help_topics.h"
#include "resources/icons.h"
#include "resources/resource_ids.h"

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
    // A null text is stored as empty, and the append never fails.
    m_items.push_back(DialogMenuItem{flags, id, text != nullptr ? text : ""});
    return TRUE;
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    CDialog* dialog = pDX->m_pDlgWnd;
    // When saving, the control's text goes into value; otherwise value goes into the control.
    if (pDX->m_bSaveAndValidate) {
        value = dialog->GetDlgItemText(id);
    } else {
        dialog->SetDlgItemText(id, value.c_str());
    }
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    // Fails while the dialog has no window or when there is no icon to draw.
    if (m_window->m_window == nullptr || icon == nullptr) {
        return FALSE;
    }
    m_window->m_window->DrawIcon(x, y, icon);
    return TRUE;
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {
    ResetSystemMenu();
}

CDialog::~CDialog() = default;

const AFX_MSGMAP* CDialog::GetThisMessageMap() {
    // The three base entries handle the OK, Cancel and Help commands.
    static const AFX_MSGMAP_ENTRY entries[] = {
        MapCommand(IDOK, &CDialog::OnOK),
        MapCommand(IDCANCEL, &CDialog::OnCancel),
        MapCommand(ID_HELP, &CDialog::OnHelp),
    };
    // A null base-map function ends the chain in Dispatch.
    static const AFX_MSGMAP map{nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CDialog::GetMessageMap() const {
    return GetThisMessageMap();
}

// A dialog's system menu as the window manager would give it: a popup window
// without minimise and maximise boxes can only be closed.
void CDialog::ResetSystemMenu() {
    m_systemMenu.m_items = {DialogMenuItem{MF_STRING, SC_CLOSE, "&Close\tAlt+F4"}};
}

INT_PTR CDialog::DoModal() {
    const DialogTemplate* dialog = FindDialogTemplate(m_nIDTemplate);
    CWinApp* app = AfxGetApp();
    // Returns -1 without showing anything when the template id is unknown or there is no
    // application object.
    if (dialog == nullptr || app == nullptr) {
        return -1;
    }
    UserInterface& ui = app->Sys().ui;
    // With no parent given, the active window becomes the owner.
    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : ui.GetActiveWindow();
    ResetSystemMenu();
    const int result = ui.RunDialog(owner, *dialog, *this);
    // Cleared after the run, so calls on the dialog's members afterwards do nothing.
    m_window = nullptr;
    m_hWnd = nullptr;
    return result;
}

LRESULT CDialog::Message(DialogWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
    m_window = &window;
    m_hWnd = window.Handle();
    if (message == WM_INITDIALOG) {
        // WM_INITDIALOG bypasses the message map, and its result is the one OnInitDialog returns.
        return OnInitDialog();
    }
    return Dispatch(message, wParam, lParam);
}

std::vector<DialogMenuItem> CDialog::SystemMenu() const {
    return m_systemMenu.m_items;
}

HICON CDialog::LoadIconResource(WORD id, int size) {
    return ::LoadIconResource(id, size);
}

LRESULT CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handlers may send messages of their own; each gets its own Default().
    const auto saved = m_current;
    m_current = {message, wParam, lParam};
    LRESULT result = 0;
    bool handled = false;
    // The dialog's own map is searched first, then each base map in turn; the first matching entry
    // wins and ends the search.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr && !handled;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY& entry : map->entries) {
            if (entry.nMessage != message) {
                continue;
            }
            // For WM_COMMAND, the notification code in HIWORD must match the entry's, and the id
            // in LOWORD must lie in nID..nLastID.
            if (message == WM_COMMAND &&
                (entry.nCode != HIWORD(wParam) || LOWORD(wParam) < entry.nID ||
                 LOWORD(wParam) > entry.nLastID)) {
                continue;
            }
            // The handler kind decides the call: a system-command handler gets wParam and lParam,
            // a query-icon handler's HICON becomes the result, and a void handler leaves the
            // result 0.
            if (entry.pfnSysCommand != nullptr) {
                (this->*entry.pfnSysCommand)(static_cast<UINT>(wParam), lParam);
            } else if (entry.pfnQueryIcon != nullptr) {
                result = reinterpret_cast<LRESULT>((this->*entry.pfnQueryIcon)());
            } else {
                (this->*entry.pfnVoid)();
            }
            handled = true;
            break;
        }
    }
    if (!handled) {
        result = DefWindowProc(message, wParam, lParam);
    }
    m_current = saved;
    return result;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of a system command are masked off before comparing it with
            // SC_CLOSE.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                SendMessage(WM_CLOSE);
            }
            return 0;
        case WM_CLOSE:
            // A dialog closes the way its Cancel button would.
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
            return 0;
        case WM_HELP:
            SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0));
            return 0;
        default:
            return 0;
    }
}

LRESULT CDialog::Default() {
    // Uses the message being dispatched right now, which Dispatch restores after any nested send.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CDialog::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_window == nullptr) {
        return 0;
    }
    // WM_SETICON goes straight to the window and never through the message map; other messages are
    // dispatched at once, inside this call.
    if (message == WM_SETICON) {
        m_window->SetIcon(static_cast<UINT>(wParam), reinterpret_cast<HICON>(lParam));
        return 0;
    }
    return Dispatch(message, wParam, lParam);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    if (m_window == nullptr) {
        return FALSE;
    }
    // No validation result is checked, so whenever a window is attached OnOK goes on to end with
    // IDOK.
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::EndDialog(int nResult) {
    if (m_window != nullptr) {
        m_window->End(nResult);
    }
}

CMenu* CDialog::GetSystemMenu(BOOL bRevert) {
    // Reverting restores the close-only menu and returns null.
    if (bRevert) {
        ResetSystemMenu();
        return nullptr;
    }
    return &m_systemMenu;
}

HICON CDialog::SetIcon(HICON hIcon, BOOL bBigIcon) {
    // Always returns null instead of a previous icon.
    SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
    return nullptr;
}

BOOL CDialog::IsIconic() const {
    return m_window != nullptr && m_window->IsIconic() ? TRUE : FALSE;
}

void CDialog::GetClientRect(RECT* rect) const {
    *rect = m_window != nullptr ? m_window->GetClientRect() : RECT{0, 0, 0, 0};
}

void CDialog::SetDlgItemText(int id, const char* text) {
    if (m_window != nullptr) {
        m_window->SetItemText(id, text != nullptr ? text : "");
    }
}

CString CDialog::GetDlgItemText(int id) const {
    return m_window != nullptr ? m_window->GetItemText(id) : CString();
}

void CDialog::GotoDlgCtrl(int id) {
    if (m_window != nullptr) {
        m_window->SetFocus(id);
    }
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnHelp() {
    // A dialog's help context is HID_BASE_RESOURCE plus its help id.
    WinHelp(HID_BASE_RESOURCE + m_nIDHelp, HELP_CONTEXT);
}

void CDialog::OnPaint() {
    Default();
}

void CDialog::WinHelp(DWORD dwData, UINT nCmd) {
    CWinApp* app = AfxGetApp();
    // Only HELP_CONTEXT is handled; an unknown topic or a missing string shows nothing, and a
    // found topic appears in an information box captioned with the application name and " Help".
    if (nCmd != HELP_CONTEXT || app == nullptr) {
        return;
    }
    CString text;
    const unsigned topic = FindHelpTopic(dwData);
    if (topic == 0 || !AfxLoadString(topic, text)) {
        return;
    }
    const CString caption = app->m_pszAppName + " Help";
    app->Sys().ui.MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

HICON LoadIconA(HINSTANCE /*instance*/, UINT id) {
    // The size comes from SM_CXICON, which is 32 here.
    return LoadIconResource(id, GetSystemMetrics(SM_CXICON));
}

HICON LoadImageA(HINSTANCE /*instance*/, UINT id, UINT type, int cx, int /*cy*/, UINT /*flags*/) {
    // Only icons are loaded, at cx pixels; cy and the flags are ignored.
    if (type != IMAGE_ICON) {
        return nullptr;
    }
    return LoadIconResource(id, cx);
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        default:
            return 0;
    }
}
