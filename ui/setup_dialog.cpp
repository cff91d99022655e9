#include "ui/setup_dialog.h"

#include "platform/folder_path.h"
#include "resources/resource_ids.h"
#include "ui/about_box.h"
#include "ui/folder_picker.h"

CSetupDialog::CSetupDialog(CWnd* pParent) : CDialog(IDD_SETUP_DIALOG, pParent) {
    m_hIcon = LoadIconA(AfxGetApp() != nullptr ? AfxGetApp()->m_hInstance : nullptr, IDR_MAINFRAME);
}

CSetupDialog::~CSetupDialog() = default;

const AFX_MSGMAP* CSetupDialog::GetMessageMap() const {
    static const AFX_MSGMAP_ENTRY entries[] = {
        MapSysCommand(&CSetupDialog::OnSysCommand),
        MapMessage(WM_DESTROY, &CSetupDialog::OnDestroy),
        MapMessage(WM_PAINT, &CSetupDialog::OnPaint),
        MapQueryDragIcon(&CSetupDialog::OnQueryDragIcon),
        MapCommand(IDC_BROWSE, &CSetupDialog::OnBrowse),
    };
    static const AFX_MSGMAP map{&CDialog::GetThisMessageMap, entries};
    return &map;
}

void CSetupDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_FOLDER, m_folder);
}

BOOL CSetupDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    CString about;
    AfxLoadString(IDS_ABOUTBOX, about);
    if (!about.empty()) {
        if (CMenu* menu = GetSystemMenu(FALSE)) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about.c_str());
        }
    }

    SetIcon(m_hIcon, TRUE);
    HINSTANCE instance = AfxGetApp() != nullptr ? AfxGetApp()->m_hInstance : nullptr;
    SetIcon(LoadImageA(instance, IDR_MAINFRAME, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR), FALSE);

    // The first focus is on Yes; FALSE keeps the dialog manager from moving it.
    GotoDlgCtrl(IDOK);
    return FALSE;
}

void CSetupDialog::OnSysCommand(UINT nID, LPARAM /*lParam*/) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutBox about;
        about.DoModal();
    } else {
        Default();
    }
}

void CSetupDialog::OnDestroy() {
    WinHelp(0, HELP_QUIT);
    Default();
}

// Minimised, the dialog shows its icon in the middle of its client area.
void CSetupDialog::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        const int x = (rect.right - rect.left - cxIcon + 1) / 2;
        const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HICON CSetupDialog::OnQueryDragIcon() {
    return m_hIcon;
}

void CSetupDialog::OnBrowse() {
    if (!UpdateData(TRUE)) {
        return;
    }
    CFolderPicker picker("Move file to folder:", m_folder, this);
    if (picker.Run() == IDOK) {
        m_folder = picker.GetPath();
        UpdateData(FALSE);
    }
}

// Yes: the folder must exist, made here when only its last part is missing;
// and it must be one the hand-off can use, so that a download never meets a
// folder the user was allowed to choose but cannot be saved in.
void CSetupDialog::OnOK() {
    Services& sys = AfxGetApp()->Sys();
    ShellServices& shell = sys.shell;
    struct _stat status {};
    const bool usable = IsUsableFolderPath(m_folder, sys.codePage);
    const bool isFolder =
        usable && shell._stat(m_folder.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
    if (!isFolder && (!usable || !shell.CreateDirectoryA(m_folder.c_str(), nullptr))) {
        AfxMessageBox(IDS_CANNOT_CREATE_FOLDER, MB_OK);
        return;
    }
    CDialog::OnOK();
}
