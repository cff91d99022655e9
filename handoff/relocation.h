// Moving a handed archive into the saved-archives folder, then opening it.
#pragma once

#include "framework/afx.h"

// Makes sure folder exists (or lets the user pick another), moves sourcePath
// to folder\fileName and starts the archiver on it. Every folder the user
// picks here is stored as LaunchDir at once. 1 when the archive was moved and
// the archiver started, else 0.
//
// Nothing is ever deleted here, and nothing replaced without the user's
// Yes: when folder\fileName is taken and the user does not agree to replace
// it (or nobody can be asked), or it is a folder or a link, the archive is
// saved under the first free numbered name instead ("tools (2).zip"). When
// the archive was not saved, the user is told where it still is.
//
// savedAs, when given, receives the path the archive was moved to, or is
// emptied when it was not moved.
//
// road: a desktop's download at risk (kDesktop) is told, when it cannot be
// saved, that it lies in a temporary folder; a folder that cannot take it
// (read-only, full) is asked about before any move, and a missing folder is
// made with its missing parents.
enum class Road { kNavigator, kDesktop };
int RelocateAndOpen(CWinApp& app, const CString& sourcePath, const CString& fileName,
                    CString folder, CString* savedAs = nullptr, Road road = Road::kNavigator);

// How a move went, as far as the file goes.
enum class MoveState {
    kNotMoved,  // failed, cancelled, or not verified: the source is where it was
    kDeclined,  // the target was taken and the user did not agree to replace it
    kMoved,     // the source is gone and the target is there
};

// Moves sourcePath to targetPath with the shell, checks that the move really
// happened and starts the archiver with folder as its working directory.
// 1 when both succeeded, else 0. Shows no message of its own; state, when
// given, tells what became of the file.
int MoveArchive(CWinApp& app, const CString& sourcePath, const CString& targetPath,
                const CString& folder, MoveState* state = nullptr);

// Shows message id, whose "%1" is the path of a file the hand-off left
// where it was.
void TellFileLeft(UINT id, const CString& path);

// The folder a full path's last component lies in, a drive's root with its
// separator (C:\ for C:\a.zip); empty for a text with no separator.
CString FolderOf(const CString& path);

// Whether the file lies in folder itself (not below it): the folder that
// holds it is that folder, by identity where the platform can tell.
bool LiesInFolder(Services& sys, const CString& path, CString folder);

// Whether the two paths name one existing file, however each is spelt: short
// or long names, doubled separators, or (when the platform can tell) links.
// The names are compared as the directories hold them, so two folders whose
// names differ only in letter case (as a Linux file system can hold) are two.
bool NameTheSameFile(Services& sys, const CString& first, const CString& second);
