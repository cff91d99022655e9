// Modal dialogs of our framework: CDialog on a template from the resources,
// its message map, data exchange and system menu. The front end in use draws
// the window and reports what the user does; everything a dialog decides
// happens here and in the classes built on it.
#pragma once

#include <span>
#include <vector>

#include "framework/afx.h"

class CDialog;

// One entry of a message map. Exactly one handler pointer is set, the one
// whose signature the message calls for.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;    // WM_COMMAND: the notification code
    UINT nID;      // WM_COMMAND: the first control or command id
    UINT nLastID;  // and the last
    void (CDialog::*pfnVoid)();
    void (CDialog::*pfnSysCommand)(UINT, LPARAM);
    HICON (CDialog::*pfnQueryIcon)();
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    std::span<const AFX_MSGMAP_ENTRY> entries;
};

// Entries for the message map of a class T derived from CDialog.
template <class T>
AFX_MSGMAP_ENTRY MapCommand(UINT id, void (T::*handler)()) {
    return {WM_COMMAND, BN_CLICKED, id, id, static_cast<void (CDialog::*)()>(handler),
            nullptr,    nullptr};
}
template <class T>
AFX_MSGMAP_ENTRY MapMessage(UINT message, void (T::*handler)()) {
    return {message, 0, 0, 0, static_cast<void (CDialog::*)()>(handler), nullptr, nullptr};
}
template <class T>
AFX_MSGMAP_ENTRY MapSysCommand(void (T::*handler)(UINT, LPARAM)) {
    return {WM_SYSCOMMAND, 0, 0, 0, nullptr, static_cast<void (CDialog::*)(UINT, LPARAM)>(handler),
            nullptr};
}
template <class T>
AFX_MSGMAP_ENTRY MapQueryDragIcon(HICON (T::*handler)()) {
    return {
        WM_QUERYDRAGICON, 0, 0, 0, nullptr, nullptr, static_cast<HICON (CDialog::*)()>(handler)};
}

// A menu; here, the system menu of a dialog.
class CMenu {
public:
    BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
    const std::vector<DialogMenuItem>& Items() const { return m_items; }

private:
    friend class CDialog;
    std::vector<DialogMenuItem> m_items;
};

// The state of one UpdateData pass.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;  // TRUE: controls to fields
    CDialog* m_pDlgWnd;
};

// Exchanges the text of control id with value.
void DDX_Text(CDataExchange* pDX, int id, CString& value);

using HDC = struct HDC__*;

// The drawing context of a WM_PAINT.
class CPaintDC {
public:
    explicit CPaintDC(CDialog* window) : m_window(window) {}
    HDC GetSafeHdc() const { return reinterpret_cast<HDC>(m_window); }
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    CDialog* m_window;
};

class CDialog : public CWnd, private DialogProcedure {
public:
    // pParentWnd null: the window active when DoModal starts owns the dialog.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog: IDOK or IDCANCEL as its handlers end it, -1 when the
    // template is missing or the window cannot be made.
    virtual INT_PTR DoModal();

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void EndDialog(int nResult);
    // The system menu; with bRevert it is put back as it was and null is
    // returned.
    CMenu* GetSystemMenu(BOOL bRevert);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const;
    void GetClientRect(RECT* rect) const;
    void SetDlgItemText(int id, const char* text);
    CString GetDlgItemText(int id) const;
    void GotoDlgCtrl(int id);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The Help command: the help text of the context, or with HELP_QUIT
    // the end of any help shown; nothing here outlives the box.
    void WinHelp(DWORD dwData, UINT nCmd);

    UINT m_nIDHelp;

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();

    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void OnHelp();
    void OnPaint();
    // The default handling of the message being handled.
    LRESULT Default();

private:
    friend class CPaintDC;
    friend void DDX_Text(CDataExchange* pDX, int id, CString& value);

    LRESULT Message(DialogWindow& window, UINT message, WPARAM wParam, LPARAM lParam) override;
    std::vector<DialogMenuItem> SystemMenu() const override;
    HICON LoadIconResource(WORD id, int size) override;

    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void ResetSystemMenu();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    DialogWindow* m_window = nullptr;
    CMenu m_systemMenu;
    struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{};
};

// Icons of the program's own resources, shared and never destroyed.
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0;
HICON LoadIconA(HINSTANCE instance, UINT id);
HICON LoadImageA(HINSTANCE instance, UINT id, UINT type, int cx, int cy, UINT flags);

inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
