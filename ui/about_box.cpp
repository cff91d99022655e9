#include "ui/about_box.h"

#include "resources/resource_ids.h"

CAboutBox::CAboutBox() : CDialog(IDD_ABOUTBOX) {}

CAboutBox::~CAboutBox() = default;

// Nothing of its own: OK and Cancel close it through the base's map.
const AFX_MSGMAP* CAboutBox::GetMessageMap() const {
    static const AFX_MSGMAP map{&CDialog::GetThisMessageMap, {}};
    return &map;
}

void CAboutBox::DoDataExchange(CDataExchange* /*pDX*/) {}
