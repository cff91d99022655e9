// Moving a handed archive into the saved-archives folder, then opening it.
#pragma once

#include "framework/afx.h"

// Makes sure folder exists (or lets the user pick another), moves sourcePath
// to folder\fileName and starts the archiver on it. Every folder the user
// picks here is stored as LaunchDir at once. 1 when the archive was moved and
// the archiver started, else 0.
//
// keepSource, when given, is set to true when the file at sourcePath must be
// kept though the hand-off did not complete: it is the saved archive itself
// (it already lies in the folder under the target name), or the target path
// was too long to move it.
int RelocateAndOpen(CWinApp& app, const CString& sourcePath, const CString& fileName,
                    CString folder, bool* keepSource = nullptr);

// Moves sourcePath to targetPath with the shell, checks that the move really
// happened and starts the archiver with folder as its working directory.
// 1 when both succeeded, else 0. Shows no message of its own.
int MoveArchive(CWinApp& app, const CString& sourcePath, const CString& targetPath,
                const CString& folder);

// Whether the two paths name one existing file, however each is spelt: short
// or long names, letter case, doubled separators, or (when the platform can
// tell) links.
bool NameTheSameFile(Services& sys, const CString& first, const CString& second);
