// Where the Kestro archiver is installed, as its registered open command says.
#pragma once

#include "framework/afx.h"

// The archiver's program path: the registered open command, lower-cased, up
// to and including its first "\kestro32.exe", without the opening quote of a
// quoted path. Empty when no archiver is found.
CString FindArchiverPath(RegistryStore& registry, const CodePage& codePage);

inline CString FindArchiverPath(Services& sys) {
    return FindArchiverPath(sys.registry, sys.codePage);
}
