// The download hand-off: from the path Navigator passes to a moved archive
// opened in the archiver.
#pragma once

#include "framework/afx.h"

// The process's exit status after a hand-off.
inline constexpr int kHandoffOpened = 0;     // saved in the folder and opened
inline constexpr int kHandoffNotSaved = 1;   // left where it was; the user was told
inline constexpr int kHandoffNotOpened = 2;  // saved, but the archiver did not start

// folder is the saved-archives folder read at start; the handed path is the
// application's command-line text. The handed file is never deleted: it is
// moved, or left where it was. folderKnown false means the setting could not
// be read (the registry is busy or damaged): the file is then left where it
// is, with a message. Returns one of the kHandoff statuses.
int HandleDownload(CWinApp& app, CString folder, bool folderKnown = true);
