// Opening a moved archive in the Kestro archiver.
#pragma once

#include "framework/afx.h"
#include "handoff/archiver_path.h"

// Starts the archiver on archivePath with folder as its working directory.
// 1 when it started; 0 after telling the user it could not.
int LaunchArchiver(CWinApp& app, const CString& archivePath, const CString& folder);
