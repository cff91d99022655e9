// Opening a moved archive in the Kestro archiver.
#pragma once

#include "framework/afx.h"

// The archiver's program path, taken from the open command that its
// installation registered; empty when no archiver is found.
CString FindArchiverPath(Services& sys);

// Starts the archiver on archivePath with folder as its working directory.
// 1 when it started; 0 after telling the user it could not.
int LaunchArchiver(CWinApp& app, const CString& archivePath, const CString& folder);
