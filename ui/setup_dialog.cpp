#include "ui/setup_dialog.h"

#include "navigator/open_key.h"
#include "navigator/viewer_keys.h"
#include "platform/folder_path.h"
#include "resources/resource_ids.h"
#include "ui/about_box.h"
#include "ui/folder_picker.h"

namespace {

DesktopServices* Desktop() {
    return AfxGetApp() != nullptr ? AfxGetApp()->Sys().desktop : nullptr;
}

// The desktop is the road when there is one and Navigator is not installed,
// judged as the registration judges it; with Navigator, Yes registers with it
// and the dialog stays as Navigator's users have always seen it.
bool DesktopIsTheRoad() {
    if (Desktop() == nullptr) {
        return false;
    }
    RegistryStore& registry = AfxGetApp()->Sys().registry;
    OpenKey navigator(registry);
    return registry.RegOpenKeyA(HKEY_CURRENT_USER, kNavigatorKey, navigator.Receive()) !=
           ERROR_SUCCESS;
}

}  // namespace

CSetupDialog::CSetupDialog(CWnd* pParent) : CSetupDialog(pParent, DesktopIsTheRoad()) {}

CSetupDialog::CSetupDialog(CWnd* pParent, bool desktopRoad)
    : CDialog(desktopRoad ? IDD_SETUP_DESKTOP_DIALOG : IDD_SETUP_DIALOG, pParent),
      m_desktopRoad(desktopRoad) {
    // One help topic for the setup, whichever layout shows it.
    m_nIDHelp = IDD_SETUP_DIALOG;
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

// m_folder stays the Windows path the program works with; on a desktop the
// field shows its host path. A field that still shows what was put there
// gives m_folder back unchanged, so the stored name is the one chosen.
void CSetupDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DesktopServices* desktop = Desktop();
    if (desktop == nullptr) {
        DDX_Text(pDX, IDC_FOLDER, m_folder);
        return;
    }
    if (!pDX->m_bSaveAndValidate) {
        m_shownFolder = m_folder.empty() ? CString() : desktop->ShownPath(m_folder);
        DDX_Text(pDX, IDC_FOLDER, m_shownFolder);
        return;
    }
    CString shown;
    DDX_Text(pDX, IDC_FOLDER, shown);
    if (shown == m_shownFolder) {
        return;
    }
    // A text that names no Windows path stays as it is, for Yes to refuse.
    CString path;
    m_folder = desktop->PathFromShown(shown, &path) ? path : shown;
    m_shownFolder = shown;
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

    if (m_desktopRoad) {
        SetDesktopTexts();
    }

    SetIcon(m_hIcon, TRUE);
    HINSTANCE instance = AfxGetApp() != nullptr ? AfxGetApp()->m_hInstance : nullptr;
    SetIcon(LoadImageA(instance, IDR_MAINFRAME, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR), FALSE);

    // The first focus is on Yes; FALSE keeps the dialog manager from moving it.
    GotoDlgCtrl(IDOK);
    return FALSE;
}

// What Yes does on the desktop, naming the archive manager that opens the
// archives (or saying that there is none yet).
void CSetupDialog::SetDesktopTexts() {
    for (const UINT id : {IDS_SETUP_DESKTOP_WELCOME, IDS_SETUP_DESKTOP_PROBLEM,
                          IDS_SETUP_DESKTOP_HEADING, IDS_SETUP_DESKTOP_QUESTION}) {
        CString text;
        AfxLoadString(id, text);
        SetDlgItemText(static_cast<int>(id), text.c_str());
    }
    const CString manager = Desktop()->ArchiveManagerName();
    CString opened;
    if (manager.empty()) {
        AfxLoadString(IDS_SETUP_DESKTOP_NO_MANAGER, opened);
    } else {
        AfxFormatString1(opened, IDS_SETUP_DESKTOP_OPENED_IN, manager.c_str());
    }
    CString solution;
    AfxFormatString1(solution, IDS_SETUP_DESKTOP_SOLUTION, opened.c_str());
    SetDlgItemText(static_cast<int>(IDS_SETUP_DESKTOP_SOLUTION), solution.c_str());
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
    CString title = "Move file to folder:";
    if (m_desktopRoad) {
        AfxLoadString(IDS_SETUP_DESKTOP_BROWSE_TITLE, title);
    }
    CFolderPicker picker(title, m_folder, this);
    if (picker.Run() == IDOK) {
        m_folder = picker.GetPath();
        UpdateData(FALSE);
    }
}

// Yes: the folder must exist, made here when only its last part is missing
// (on a desktop, with the folders above it);
// and it must be one the hand-off can use, so that a download never meets a
// folder the user was allowed to choose but cannot be saved in.
void CSetupDialog::OnOK() {
    Services& sys = AfxGetApp()->Sys();
    ShellServices& shell = sys.shell;
    struct _stat status {};
    const bool usable = IsUsableFolderPath(m_folder, sys.codePage);
    const bool isFolder =
        usable && shell._stat(m_folder.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
    // A desktop's default folder may lie in a download folder not made yet.
    if (!isFolder && (!usable || !(sys.desktop != nullptr
                                       ? CreateFolderWithParents(shell, m_folder, sys.codePage)
                                       : shell.CreateDirectoryA(m_folder.c_str(), nullptr)))) {
        AfxMessageBox(IDS_CANNOT_CREATE_FOLDER, MB_OK);
        return;
    }
    CDialog::OnOK();
}
