// The download hand-off: from the path Navigator passes to a moved archive
// opened in the archiver.
#pragma once

#include "framework/afx.h"

// folder is the saved-archives folder read at start; the handed path is the
// application's command-line text.
void HandleDownload(CWinApp& app, CString folder);
