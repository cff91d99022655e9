#include "handoff/relocation.h"

#include <cstring>

#include "handoff/archiver_launch.h"
#include "handoff/file_name.h"
#include "resources/resource_ids.h"
#include "ui/folder_picker.h"

namespace {

constexpr const char* kPickerTitle = "Move file to folder:";
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kLaunchDirEntry = "LaunchDir";
// The longest path a MAX_PATH buffer holds with its terminator.
constexpr std::size_t kLongestPath = MAX_PATH - 1;
// How many numbered names are tried when the archive's own name is taken.
constexpr int kLastNumberedName = 999;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A drive root with its separator, as the folder picker returns it.
bool IsDriveRoot(const CString& folder) {
    return folder.size() == 3 && IsAsciiLetter(folder[0]) && folder[1] == ':' &&
           IsSeparator(folder[2]);
}

bool FolderPresent(Services& sys, const CString& folder) {
    // A bare upper-case drive such as "D:" is taken as present unasked.
    if (folder.size() == 2) {
        return folder[0] >= 'A' && folder[0] <= 'Z' && folder[1] == ':';
    }
    CFileStatus status;
    if (sys.shell.GetStatus(folder.c_str(), status)) {
        return (status.m_attribute & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    // A drive root has no directory entry for the status query to find. The
    // setup dialog accepts it through _stat, and so must the hand-off, or a
    // root picked there would bring the folder question at every download.
    if (IsDriveRoot(folder)) {
        struct _stat info = {};
        return sys.shell._stat(folder.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
    }
    return false;
}

// Asks for another folder. True with folder replaced by the user's choice.
bool PickFolder(CString& folder) {
    CFolderPicker picker(kPickerTitle, folder, nullptr);
    if (picker.Run() != IDOK) {
        return false;
    }
    folder = picker.GetPath();
    return true;
}

// The path with every component in its long form as the directory holds it,
// or false when some part of it cannot be found. *rootLength: the length of
// its root (the drive or the network share), kept as it was written.
bool LongPathName(Services& sys, const CString& path, CString& longPath, std::size_t* rootLength) {
    char full[MAX_PATH] = {};
    char* filePart = nullptr;
    const DWORD length = sys.shell.GetFullPathNameA(path.c_str(), MAX_PATH, full, &filePart);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    const CString text(full, length);
    std::size_t pos = 0;
    if (text.size() >= 2 && text[1] == ':') {
        pos = 2;
    } else if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        // \\server\share is the root of a network path.
        pos = text.find_first_of("\\/", 2);
        pos = pos == CString::npos ? text.size() : text.find_first_of("\\/", pos + 1);
        pos = pos == CString::npos ? text.size() : pos;
    } else {
        return false;
    }
    longPath = text.substr(0, pos);
    *rootLength = pos;
    CString prefix = longPath;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of("\\/", pos);
        if (start == CString::npos) {
            break;
        }
        std::size_t end = text.find_first_of("\\/", start);
        end = end == CString::npos ? text.size() : end;
        const CString component = text.substr(start, end - start);
        // A wildcard would let the search answer for some other file.
        if (component.find_first_of("*?") != CString::npos) {
            return false;
        }
        prefix += "\\" + component;
        WIN32_FIND_DATAA found;
        const HANDLE search = sys.shell.FindFirstFileA(prefix.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return false;
        }
        sys.shell.FindClose(search);
        found.cFileName[MAX_PATH - 1] = '\0';
        longPath += "\\";
        longPath += found.cFileName;
        pos = end;
    }
    return true;
}

}  // namespace

namespace {

// A path as the user knows it: on a desktop its host path.
CString ShownPath(const CString& path) {
    DesktopServices* desktop = AfxGetApp() != nullptr ? AfxGetApp()->Sys().desktop : nullptr;
    return desktop != nullptr ? desktop->ShownPath(path) : path;
}

}  // namespace

void TellFileLeft(UINT id, const CString& path) {
    CString text;
    AfxFormatString1(text, id, ShownPath(path).c_str());
    AfxMessageBox(text.c_str(), MB_OK);
}

bool NameTheSameFile(Services& sys, const CString& first, const CString& second) {
    if (sys.shell.IsSameFile(first.c_str(), second.c_str())) {
        return true;
    }
    // The second path first: on the hand-off it is the target, which is
    // mostly not there yet, and its search then ends at once.
    CString longFirst;
    CString longSecond;
    std::size_t firstRoot = 0;
    std::size_t secondRoot = 0;
    // The root as it was typed ("c:", "\\\\Server\\share") in any case; every
    // name after it as the directory holds it, which is one spelling for one
    // entry, so byte for byte.
    return LongPathName(sys, second, longSecond, &secondRoot) &&
           LongPathName(sys, first, longFirst, &firstRoot) &&
           sys.codePage._mbsicmp(longFirst.substr(0, firstRoot).c_str(),
                                 longSecond.substr(0, secondRoot).c_str()) == 0 &&
           longFirst.substr(firstRoot) == longSecond.substr(secondRoot);
}

namespace {

// Tells the user that the hand-off stopped short of saving the archive, and
// where it is. Always 0, the hand-off's result.
int NotSaved(UINT id, const CString& sourcePath) {
    TellFileLeft(id, sourcePath);
    return 0;
}

UINT ForRoad(UINT id, Road road);

// What a directory search says the path is: its attributes, or nothing.
bool FindAttributes(Services& sys, const CString& path, DWORD* attributes) {
    WIN32_FIND_DATAA found;
    const HANDLE search = sys.shell.FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    sys.shell.FindClose(search);
    *attributes = found.dwFileAttributes;
    return true;
}

// A folder, a link or a device under the archive's name is no file to
// replace: the shell would move the archive into the folder, or through the
// link, so the name counts as taken.
constexpr DWORD kNotAFile =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

}  // namespace

namespace {

// Makes a missing folder: on a desktop with the folders above it.
bool MakeFolder(Services& sys, const CString& folder, Road road) {
    return road == Road::kDesktop ? CreateFolderWithParents(sys.shell, folder, sys.codePage)
                                  : sys.shell.CreateDirectoryA(folder.c_str(), nullptr) != FALSE;
}

// What stands between a folder and the archive: the question to ask about
// it, and on a desktop the cause in words; question 0 when it can go there.
struct FolderCheck {
    UINT question = 0;
    CString cause;
};

// No Windows folder has a name HasCharRefusedInPath refuses (and a path with
// a quotation mark would reach the archiver cut in pieces), and a relative
// one would depend on where the program was started: such a folder is
// neither looked for nor made. On a desktop a folder that cannot take the
// file now (read-only, its disk full) is asked about before anything is
// moved, so that no question about a name is asked for a move that cannot
// happen.
FolderCheck CheckFolder(Services& sys, const CString& folder, const CString& sourcePath,
                        Road road) {
    FolderCheck check;
    if (HasCharRefusedInPath(folder, sys.codePage)) {
        check.question = IDS_FOLDER_NAME_REFUSED;
    } else if (!IsUsableFolderPath(folder, sys.codePage) ||
               (!FolderPresent(sys, folder) && !MakeFolder(sys, folder, road))) {
        check.question = IDS_CANNOT_CREATE_FOLDER;
    } else if (road == Road::kDesktop && sys.desktop != nullptr) {
        check.cause = sys.desktop->WhyFolderCannotTake(folder, sourcePath);
        check.question = check.cause.empty() ? 0 : IDS_FOLDER_CANNOT_TAKE;
    }
    return check;
}

int Ask(const FolderCheck& check, const CString& folder) {
    if (check.question != IDS_FOLDER_NAME_REFUSED && check.question != IDS_FOLDER_CANNOT_TAKE) {
        return AfxMessageBox(check.question, MB_YESNO);
    }
    CString text;
    AfxFormatString2(text, check.question, ShownPath(folder).c_str(), check.cause.c_str());
    return AfxMessageBox(text.c_str(), MB_YESNO);
}

// Asks about the folder, then for another, until the user picks one the
// archive can go into or gives up. Only a folder so checked is stored as
// LaunchDir, so that a pick that cannot be used does not come back at every
// hand-off. *check: what stands in the way of the last folder asked about.
bool AskForFolder(CWinApp& app, FolderCheck* check, CString& folder, const CString& sourcePath,
                  Road road) {
    Services& sys = app.Sys();
    CString picked = folder;
    while (check->question != 0) {
        if (Ask(*check, picked) != IDYES || !PickFolder(picked)) {
            folder = picked;
            return false;
        }
        *check = CheckFolder(sys, picked, sourcePath, road);
    }
    folder = picked;
    app.WriteProfileString(kSettingsSection, kLaunchDirEntry, folder.c_str());
    return true;
}

// A message of Navigator's road for a download left where it was, as the
// desktop's road says it: there the file lies in a temporary folder.
UINT ForRoad(UINT id, Road road) {
    if (road == Road::kNavigator) {
        return id;
    }
    switch (id) {
        case IDS_NO_FOLDER_NOT_SAVED:
            return IDS_AT_RISK_NO_FOLDER_NOT_SAVED;
        case IDS_MOVE_FAILED_NOT_SAVED:
            return IDS_AT_RISK_MOVE_FAILED_NOT_SAVED;
        case IDS_NO_FREE_NAME_NOT_SAVED:
            return IDS_AT_RISK_NO_FREE_NAME_NOT_SAVED;
        default:
            return id;
    }
}

// The folder could not take the file and the user picked no other: which
// folder, why, and where the file still is.
int FolderRefusedNotSaved(const FolderCheck& check, const CString& folder,
                          const CString& sourcePath) {
    CString text;
    AfxLoadString(IDS_FOLDER_CANNOT_TAKE_NOT_SAVED, text);
    const std::pair<const char*, CString> fills[] = {
        {"%1", ShownPath(folder)}, {"%2", check.cause}, {"%3", ShownPath(sourcePath)}};
    for (const auto& [mark, fill] : fills) {
        const std::size_t at = text.find(mark);
        if (at != CString::npos) {
            text.replace(at, 2, fill);
        }
    }
    AfxMessageBox(text.c_str(), MB_OK);
    return 0;
}

}  // namespace

CString FolderOf(const CString& path) {
    const std::size_t last = path.find_last_of("\\/");
    if (last == CString::npos) {
        return CString();
    }
    return last == 2 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, last);
}

bool LiesInFolder(Services& sys, const CString& path, CString folder) {
    if (folder.size() == 2) {
        folder += "\\";  // "D:" is the drive's root here
    }
    const CString holder = FolderOf(path);
    return !holder.empty() && NameTheSameFile(sys, holder, folder);
}

namespace {

// A file that already lies in the folder for saved archives is saved: it is
// opened there, under the name it has, never moved or renamed again (a
// program that hands saved archives back would otherwise have them renamed
// at every turn).
int OpenWhereItIs(CWinApp& app, const CString& path, const CString& folder, CString* savedAs) {
    if (savedAs != nullptr) {
        *savedAs = path;
    }
    return LaunchArchiver(app, path, folder);
}

}  // namespace

int RelocateAndOpen(CWinApp& app, const CString& sourcePath, const CString& fileName,
                    CString folder, CString* savedAs, Road road) {
    Services& sys = app.Sys();
    if (savedAs != nullptr) {
        savedAs->clear();
    }

    FolderCheck check = CheckFolder(sys, folder, sourcePath, road);
    if (check.question != 0 && !AskForFolder(app, &check, folder, sourcePath, road)) {
        return check.question == IDS_FOLDER_CANNOT_TAKE
                   ? FolderRefusedNotSaved(check, folder, sourcePath)
                   : NotSaved(ForRoad(IDS_NO_FOLDER_NOT_SAVED, road), sourcePath);
    }

    CString targetPath = folder + "\\" + fileName;
    // The same file under this or another spelling (a short name, a doubled
    // separator), which the shell could not move onto itself either. A text
    // that only folds to the same (another folder on a file system that
    // keeps letter case) names another file.
    while (NameTheSameFile(sys, sourcePath, targetPath)) {
        // The handed file already lies in the folder under its name: unless
        // the user picks another folder for it, it stays there, saved.
        FolderCheck same;
        same.question = IDS_SAME_PATH;
        CString picked = folder;
        if (!AskForFolder(app, &same, picked, sourcePath, road)) {
            if (same.question == IDS_FOLDER_CANNOT_TAKE) {
                return FolderRefusedNotSaved(same, picked, sourcePath);
            }
            return OpenWhereItIs(app, sourcePath, folder, savedAs);
        }
        folder = picked;
        targetPath = folder + "\\" + fileName;
    }
    if (LiesInFolder(sys, sourcePath, folder)) {
        return OpenWhereItIs(app, sourcePath, folder, savedAs);
    }

    // The archive's own name first, then numbered names while the name is
    // taken by something that is not a file, or by a file that the user
    // does not agree to replace (the shell asks), or by another hand-off that
    // got there first.
    for (int number = 1; number <= kLastNumberedName; ++number) {
        if (number > 1) {
            targetPath = folder + "\\" + NumberedName(fileName, number);
        }
        if (targetPath.size() > kLongestPath) {
            return NotSaved(IDS_TARGET_PATH_TOO_LONG, sourcePath);
        }
        DWORD attributes = 0;
        if (FindAttributes(sys, targetPath, &attributes) &&
            (number > 1 || (attributes & kNotAFile) != 0)) {
            continue;
        }
        MoveState state = MoveState::kNotMoved;
        const int result = MoveArchive(app, sourcePath, targetPath, folder, &state);
        if (state == MoveState::kDeclined) {
            continue;
        }
        if (state == MoveState::kNotMoved) {
            // Another program (another hand-off of the same file, say) may
            // have taken it meanwhile: "left where it is" would not be true.
            CFileStatus status;
            return NotSaved(sys.shell.GetStatus(sourcePath.c_str(), status)
                                ? ForRoad(IDS_MOVE_FAILED_NOT_SAVED, road)
                                : IDS_SOURCE_GONE,
                            sourcePath);
        }
        if (savedAs != nullptr) {
            *savedAs = targetPath;
        }
        return result;
    }
    return NotSaved(ForRoad(IDS_NO_FREE_NAME_NOT_SAVED, road), sourcePath);
}

int MoveArchive(CWinApp& app, const CString& sourcePath, const CString& targetPath,
                const CString& folder, MoveState* state) {
    ShellServices& shell = app.Sys().shell;
    MoveState ignored = MoveState::kNotMoved;
    MoveState& outcome = state != nullptr ? *state : ignored;
    outcome = MoveState::kNotMoved;
    if (sourcePath.size() > kLongestPath || targetPath.size() > kLongestPath) {
        return 0;
    }
    // Lists of one path each: the path, then a second NUL.
    char fromList[MAX_PATH + 1] = {};
    char toList[MAX_PATH + 1] = {};
    std::memcpy(fromList, sourcePath.data(), sourcePath.size());
    std::memcpy(toList, targetPath.data(), targetPath.size());

    SHFILEOPSTRUCTA operation;
    std::memset(&operation, 0, sizeof operation);
    operation.wFunc = FO_MOVE;
    operation.pFrom = fromList;
    operation.pTo = toList;
    if (shell.SHFileOperationA(&operation) != 0) {
        return 0;
    }
    CFileStatus status;
    if (operation.fAnyOperationsAborted) {
        // Told apart from a cancelled copy by what is left: both files.
        if (shell.GetStatus(sourcePath.c_str(), status) &&
            shell.GetStatus(targetPath.c_str(), status)) {
            outcome = MoveState::kDeclined;
        }
        return 0;
    }
    // The shell's word is not enough: the source must be gone and the target
    // be there.
    if (shell.GetStatus(sourcePath.c_str(), status)) {
        return 0;
    }
    if (!shell.GetStatus(targetPath.c_str(), status)) {
        return 0;
    }
    outcome = MoveState::kMoved;
    return LaunchArchiver(app, targetPath, folder);
}
