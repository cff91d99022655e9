// The setup dialog: explains what the helper does, shows the folder for
// saved archives (changed only through Browse) and asks whether to register.
// Where a desktop is the road (no Navigator), it says what Yes does there in
// the desktop's words; wherever there is a desktop, the folder is shown as
// the user knows it, a host path.
#pragma once

#include "framework/dialog.h"

class CSetupDialog : public CDialog {
public:
    explicit CSetupDialog(CWnd* pParent = nullptr);
    ~CSetupDialog() override;

    // Set by the caller before DoModal; after IDOK, a folder that exists.
    CString m_folder;

protected:
    HICON m_hIcon;
    // Whether the setup speaks the desktop's words (see above).
    bool m_desktopRoad;

    const AFX_MSGMAP* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnDestroy();
    void OnPaint();
    HICON OnQueryDragIcon();
    void OnBrowse();

private:
    CSetupDialog(CWnd* pParent, bool desktopRoad);
    void SetDesktopTexts();
    // The folder field's text as last set from m_folder.
    CString m_shownFolder;
};
