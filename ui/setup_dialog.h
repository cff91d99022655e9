// The setup dialog: explains what the helper does, shows the folder for
// saved archives (changed only through Browse) and asks whether to register.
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

    const AFX_MSGMAP* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnDestroy();
    void OnPaint();
    HICON OnQueryDragIcon();
    void OnBrowse();
};
