#include "handoff/download.h"

// Placeholder until the hand-off lands: does nothing with the file.
void HandleDownload(CWinApp& /*app*/, CString /*folder*/) {}
