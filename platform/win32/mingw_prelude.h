// Read first by every file of the Windows build but win32_api.cpp (-include).
// MinGW-w64's run-time headers spell _stat and _S_IFDIR and the like as
// macros, which would rename or break the program's own _stat record and
// constants. Its headers define them once each (include guards), so they are
// taken in here, dropped, and the program's names declared before any other
// header is read; the run time's _stat call is then the function below, over
// the program's record (GoogleTest calls it too).
#pragma once

#include <sys/stat.h>
#include <wchar.h>

#undef _stat
#undef _S_IFMT
#undef _S_IFDIR
#undef _S_IFREG
#undef _S_IREAD
#undef _S_IWRITE
#undef _S_IEXEC

#include "platform/win32_types.h"

int _stat(const char* path, struct _stat* buffer);
