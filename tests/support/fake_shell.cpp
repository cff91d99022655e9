/*
 * Implements the fake shell over an in-memory map, entries_, that links a lookup key to an Entry.
 * Each path-taking call first turns its path into a key with Key, so different spellings of one
 * path meet at one entry. Aliases should be added before the paths that use them, because Key
 * applies the aliases that exist at the time of each call. Calls log their arguments in the public
 * record vectors and check the public settings so they can fail on demand. The folder dialog runs
 * through SHBrowseForFolderA, SendMessageA, SHGetPathFromIDListA and SHGetMalloc in that order.
 */
#include "tests/support/fake_shell.h"

#include <cstring>

#include "platform/registry_hive.h"

// The item list holds only the chosen path. SHBrowseForFolderA allocates it with new and
// FakeMalloc::Free deletes it, so idListsMade and idListsFreed can be compared.
struct ITEMIDLIST {
    std::string path;
};

namespace {

// Used only to look up entries_, so "" (a key with no "\") finds nothing. A root is its own
// parent: "c:\" cuts at 2 and gives "c:\".
std::string Parent(const std::string& key) {
    const std::size_t cut = key.rfind('\\');
    if (cut == std::string::npos) {
        return "";
    }
    // The parent of "c:\x" is the root "c:\".
    return cut == 2 ? key.substr(0, 3) : key.substr(0, cut);
}

// For "C:\a\b.txt" this gives "b.txt". A path ending in a separator gives "".
std::string LastComponent(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Checks the raw text rather than the key, so only three characters such as "C:\" or "c:/" count;
// "C:" does not.
bool IsDriveRoot(const std::string& path) {
    return path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Each Free adds to the shell's idListsFreed through a reference, so this allocator must not
// outlive the FakeShell. Release deletes it on the first call.
class FakeMalloc final : public IMalloc {
public:
    explicit FakeMalloc(int& freed) : freed_(freed) {}
    void Free(void* block) override {
        // The block must be an ITEMIDLIST made by SHBrowseForFolderA, since it is deleted as that
        // type.
        delete static_cast<ITEMIDLIST*>(block);
        ++freed_;
    }
    ULONG Release() override {
        delete this;
        return 0;
    }

private:
    int& freed_;
};

}  // namespace

// Paths on C: have a parent from the start. Other drive roots exist only after AddFolder adds
// them.
FakeShell::FakeShell(UserInterface& ui) : ui_(ui) {
    AddFolder("C:\\");
}

std::string FakeShell::Key(const std::string& path) const {
    // A relative path is taken against the current folder, as Windows takes
    // it: from the current drive's root for "\x", from the drive's current
    // folder for "C:x" (kept simple: the current folder when on that drive,
    // else the drive's root).
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    std::string full = path;
    const std::string current = currentDirectory;
    const std::string inFolder = current.back() == '\\' ? current : current + "\\";
    // A path that begins with two separators is kept as written and never gets the current folder
    // put in front.
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        // a network path
    } else if (path.size() >= 2 && path[1] == ':') {
        // Only "C:" and "C:x" are relative. With current folder "C:\work", "c:x" becomes
        // "C:\work\x" and "D:x" becomes "D:\x".
        if (path.size() == 2 || !separator(path[2])) {
            const bool sameDrive =
                FoldRegistryName(path.substr(0, 1)) == FoldRegistryName(current.substr(0, 1));
            full = (sameDrive ? inFolder : path.substr(0, 2) + "\\") + path.substr(2);
        }
    } else if (!path.empty() && separator(path[0])) {
        // The current drive is put in front, so "\x" with current folder "C:\work" becomes "C:\x".
        full = current.substr(0, 2) + path;
    } else {
        full = inFolder + path;
    }
    std::string key = FoldRegistryName(full);
    for (char& c : key) {
        if (c == '/') {
            c = '\\';
        }
    }
    // "c:\a\" and "c:\a" share one key, while the root "c:\" keeps its separator.
    if (key.size() > 3 && key.back() == '\\') {
        key.pop_back();
    }
    // Replace aliased prefixes by their long forms, one level after another
    // (C:\DOWNLO~1\SUBDIR~1 -> c:\download\subdir~1 -> c:\download\sub dir).
    for (std::size_t round = 0; round <= aliases_.size(); ++round) {
        // Rounds are capped at one more than the alias count, so aliases that lead back to each
        // other stop instead of looping.
        bool replaced = false;
        for (const auto& [alias, target] : aliases_) {
            // The alias must match the whole key or a prefix that ends at a "\". So "c:\downlo~1"
            // does not rewrite "c:\downlo~12".
            if (key == alias ||
                (key.size() > alias.size() && key.compare(0, alias.size(), alias) == 0 &&
                 key[alias.size()] == '\\')) {
                // The target is folded here because AddAlias stores it as given.
                key = FoldRegistryName(target) + key.substr(alias.size());
                replaced = true;
                // Starts again from the first alias, since the new key may begin with a different
                // one.
                break;
            }
        }
        if (!replaced) {
            break;
        }
    }
    return key;
}

void FakeShell::AddFolder(const std::string& path, DWORD attributes) {
    // Forces the directory bit on and replaces any entry with the same key. Unlike
    // CreateDirectoryA, it needs no parent.
    entries_[Key(path)] = Entry{path, attributes | FILE_ATTRIBUTE_DIRECTORY, ""};
}

void FakeShell::AddFile(const std::string& path, const std::string& content, DWORD attributes) {
    // Forces the directory bit off, so FindFirstFileA, _stat and DeleteFileA treat the entry as a
    // file.
    entries_[Key(path)] = Entry{path, attributes & ~FILE_ATTRIBUTE_DIRECTORY, content};
}

void FakeShell::AddAlias(const std::string& shortPath, const std::string& longPath) {
    aliases_[FoldRegistryName(shortPath)] = longPath;
}

const FakeShell::Entry* FakeShell::Find(const std::string& path) const {
    const auto it = entries_.find(Key(path));
    return it == entries_.end() ? nullptr : &it->second;
}

std::string FakeShell::ContentOf(const std::string& path) const {
    const Entry* entry = Find(path);
    return entry != nullptr ? entry->content : "(missing)";
}

bool FakeShell::Exists(const std::string& path) const {
    return Find(path) != nullptr;
}

UINT FakeShell::SetErrorMode(UINT mode) {
    const UINT previous = errorMode;
    errorMode = mode;
    return previous;
}

// Copies at most size-1 characters and always ends with a NUL. If the name was cut short it
// returns size; otherwise it returns the length. Example: a 40-character path with size 10 copies
// 9 characters and returns 10.
DWORD FakeShell::GetModuleFileNameA(HMODULE /*module*/, char* fileName, DWORD size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(modulePath.size(), size - 1);
    std::memcpy(fileName, modulePath.data(), n);
    fileName[n] = '\0';
    return n < modulePath.size() ? size : static_cast<DWORD>(n);
}

// Joins any path that does not begin with "X:\" or "X:/" onto currentDirectory as plain text. If
// the buffer is too small it returns the size needed with the NUL. Example: "a.txt" in "C:\work"
// gives "C:\work\a.txt" (13 characters), so bufferLength 10 returns 14.
DWORD FakeShell::GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer,
                                  char** filePart) {
    std::string path = fileName;
    const bool absolute = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (!absolute) {
        path = currentDirectory + (currentDirectory.back() == '\\' ? "" : "\\") + path;
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    if (path.size() + 1 > bufferLength) {
        return static_cast<DWORD>(path.size() + 1);
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    if (filePart != nullptr) {
        // filePart points into buffer just after the last "\". It is null when the path ends with
        // one.
        const std::size_t cut = path.rfind('\\');
        *filePart = cut + 1 < path.size() ? buffer + cut + 1 : nullptr;
    }
    return static_cast<DWORD>(path.size());
}

HANDLE FakeShell::FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) {
    const Entry* entry = Find(fileName);
    const std::string text = fileName;
    // A search names entries of a folder: never a root or a trailing "\".
    if (entry == nullptr || IsDriveRoot(text) || text.back() == '\\' || text.back() == '/') {
        // There is no wildcard matching; "*" is looked up as a literal name.
        lastError_ = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // The name comes from the stored path, so a search by alias or in another case reports the
    // spelling the entry was added with.
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = entry->attributes;
    const std::string name = LastComponent(entry->path);
    std::strncpy(findData->cFileName, name.c_str(), MAX_PATH - 1);
    findData->nFileSizeLow = static_cast<DWORD>(entry->content.size());
    // A fixed dummy handle that is not null. FindClose ignores it, so no search state is kept.
    return reinterpret_cast<HANDLE>(std::intptr_t{0x51});
}

BOOL FakeShell::FindClose(HANDLE /*findFile*/) {
    return TRUE;
}

BOOL FakeShell::GetStatus(const char* fileName, CFileStatus& status) {
    const std::string path = fileName;
    // Rejects empty text, a trailing separator or a drive root before any lookup.
    if (path.empty() || path.back() == '\\' || path.back() == '/' || IsDriveRoot(path)) {
        return FALSE;
    }
    const Entry* entry = Find(path);
    if (entry == nullptr) {
        return FALSE;
    }
    std::memset(&status, 0, sizeof status);
    status.m_attribute = static_cast<BYTE>(entry->attributes & 0x7F);
    status.m_size = static_cast<LONG>(entry->content.size());
    // Reports the stored long path, not fileName.
    std::strncpy(status.m_szFullName, entry->path.c_str(), MAX_PATH - 1);
    return TRUE;
}

int FakeShell::_stat(const char* path, struct _stat* buffer) {
    const std::string text = path;
    // Wildcards and a bare drive such as "C:" fail. Unlike GetStatus, "C:\" and a trailing
    // separator succeed, because Key maps them to an entry.
    if (text.find_first_of("*?") != std::string::npos || (text.size() == 2 && text[1] == ':')) {
        return -1;
    }
    const Entry* entry = Find(text);
    if (entry == nullptr) {
        return -1;
    }
    std::memset(buffer, 0, sizeof *buffer);
    buffer->st_mode = (entry->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? _S_IFDIR : _S_IFREG;
    buffer->st_size = static_cast<LONG>(entry->content.size());
    return 0;
}

// Checks run in this order: forced failure, then an existing entry of either kind, then a parent
// that must be a folder. So each call makes only one level.
BOOL FakeShell::CreateDirectoryA(const char* pathName, const void* /*securityAttributes*/) {
    if (createDirectoryFails) {
        lastError_ = static_cast<DWORD>(*createDirectoryFails);
        return FALSE;
    }
    const std::string key = Key(pathName);
    if (entries_.count(key) != 0) {
        lastError_ = ERROR_ALREADY_EXISTS;
        return FALSE;
    }
    const auto parent = entries_.find(Parent(key));
    if (parent == entries_.end() || (parent->second.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        lastError_ = ERROR_PATH_NOT_FOUND;
        return FALSE;
    }
    AddFolder(pathName);
    // Records the spelling that was passed in, not the key.
    createdFolders.push_back(pathName);
    return TRUE;
}

DWORD FakeShell::GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
    // Follows GetFullPathNameA: returns the size needed with the NUL if the buffer is too small,
    // otherwise the length.
    if (currentDirectory.size() + 1 > bufferLength) {
        return static_cast<DWORD>(currentDirectory.size() + 1);
    }
    std::memcpy(buffer, currentDirectory.c_str(), currentDirectory.size() + 1);
    return static_cast<DWORD>(currentDirectory.size());
}

BOOL FakeShell::DeleteFileA(const char* fileName) {
    // Every attempt is logged, including failed ones. Folders are refused.
    deletions.push_back(fileName);
    const auto it = entries_.find(Key(fileName));
    if (it == entries_.end() || (it->second.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        lastError_ = ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    entries_.erase(it);
    return TRUE;
}

int FakeShell::SHFileOperationA(SHFILEOPSTRUCTA* fileOp) {
    // Each list holds one path here.
    const std::string from = fileOp->pFrom != nullptr ? fileOp->pFrom : "";
    const std::string to = fileOp->pTo != nullptr ? fileOp->pTo : "";
    const auto list = [](const char* text) {
        std::string bytes;
        if (text == nullptr) {
            return bytes;
        }
        // A list ends with an empty entry: read entries until one is empty.
        while (*text != '\0') {
            const std::size_t n = std::strlen(text);
            bytes.append(text, n + 1);
            text += n + 1;
        }
        // Adds the closing empty entry: "a\0\0" is read as "a\0" and then this "\0".
        bytes.push_back('\0');
        return bytes;
    };
    // The call is recorded before any setting is checked, so failed and aborted moves still appear
    // in moves.
    moves.push_back(
        Move{from, to, fileOp->fFlags, fileOp->hwnd, list(fileOp->pFrom), list(fileOp->pTo)});
    fileOp->fAnyOperationsAborted = FALSE;
    // Runs before the outcome checks, so entries it adds or removes affect the move.
    if (beforeMove) {
        beforeMove(*this);
    }
    // The settings below are checked in this order, so moveFailsWith overrides moveAborted, and so
    // on.
    if (moveFailsWith) {
        return *moveFailsWith;
    }
    if (moveAborted) {
        fileOp->fAnyOperationsAborted = TRUE;
        return 0;
    }
    if (moveDoesNothing) {
        return 0;
    }
    if (moveLosesTarget) {
        entries_.erase(Key(from));
        return 0;
    }
    const std::string fromKey = Key(from);
    const std::string toKey = Key(to);
    const auto source = entries_.find(fromKey);
    if (source == entries_.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (fromKey == toKey) {
        return 0;  // the same file: nothing to do, nothing lost
    }
    // The target's folder must already exist, because a move never creates folders.
    if (entries_.count(Parent(toKey)) == 0) {
        return ERROR_PATH_NOT_FOUND;
    }
    // An existing target is replaced only when replaceAnswerYes is set. Otherwise the call reports
    // success with the aborted flag set.
    if (entries_.count(toKey) != 0 && !replaceAnswerYes) {
        fileOp->fAnyOperationsAborted = TRUE;
        return 0;
    }
    Entry moved = source->second;
    // The entry takes the target's spelling, so later lookups show the new name.
    moved.path = to;
    if (!moveLeavesSource) {
        entries_.erase(source);
    }
    entries_[toKey] = moved;
    return 0;
}

HINSTANCE FakeShell::ShellExecuteA(HWND /*hwnd*/, const char* operation, const char* file,
                                   const char* parameters, const char* directory, int showCmd) {
    executions.push_back(Execution{
        operation != nullptr ? operation : "", file != nullptr ? file : "",
        parameters != nullptr ? parameters : "", directory != nullptr ? directory : "", showCmd});
    // The test picks the value that is returned.
    return reinterpret_cast<HINSTANCE>(executeResult);
}

LPITEMIDLIST FakeShell::SHBrowseForFolderA(BROWSEINFOA* browseInfo) {
    std::string chosen;
    const std::string title = browseInfo->lpszTitle != nullptr ? browseInfo->lpszTitle : "";
    HWND owner = browseInfo->hwndOwner;
    // Cleared so that a previous dialog's selection does not carry over.
    browseSelection_.clear();
    if (browseInfo->lpfn != nullptr) {
        // browseDialog_ is set only while the callback runs, so SendMessageA can select a folder
        // only from inside it.
        browseDialog_ = reinterpret_cast<HWND>(std::intptr_t{0xB0});
        browseInfo->lpfn(browseDialog_, BFFM_INITIALIZED, 0, browseInfo->lParam);
        browseDialog_ = nullptr;
    }
    // The user interface gets the callback's selection as the initial folder. If it is cancelled,
    // the display name is emptied and null is returned.
    if (!ui_.BrowseForFolder(owner, title, browseSelection_, chosen)) {
        if (browseInfo->pszDisplayName != nullptr) {
            browseInfo->pszDisplayName[0] = '\0';
        }
        return nullptr;
    }
    if (browseInfo->pszDisplayName != nullptr) {
        const std::string display = LastComponent(chosen);
        std::strncpy(browseInfo->pszDisplayName, display.c_str(), MAX_PATH - 1);
        browseInfo->pszDisplayName[MAX_PATH - 1] = '\0';
    }
    ++idListsMade;
    // The caller frees this list through the allocator from SHGetMalloc.
    return new ITEMIDLIST{chosen};
}

BOOL FakeShell::SHGetPathFromIDListA(LPCITEMIDLIST idList, char* path) {
    // The path with its NUL must fit in MAX_PATH bytes, and the destination must have that much
    // room.
    if (idList == nullptr || idList->path.size() >= MAX_PATH) {
        return FALSE;
    }
    std::memcpy(path, idList->path.c_str(), idList->path.size() + 1);
    return TRUE;
}

HRESULT FakeShell::SHGetMalloc(IMalloc** allocator) {
    *allocator = new FakeMalloc(idListsFreed);
    return S_OK;
}

LRESULT FakeShell::SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam TRUE: lParam is a path (FALSE would mean an item list).
    if (window == nullptr || window != browseDialog_ || message != BFFM_SETSELECTIONA ||
        wParam == 0 || lParam == 0) {
        // Any other message, or a message to any other window, is ignored and returns 0.
        return 0;
    }
    browseSelection_ = reinterpret_cast<const char*>(lParam);
    return 1;
}

BOOL FakeShell::IsSameFile(const char* first, const char* second) {
    const std::string a = Key(first);
    const std::string b = Key(second);
    // Only listed pairs match, in either order and any spelling, and only if both paths exist.
    // Identical paths that are not listed give FALSE.
    for (const auto& [one, other] : sameFiles) {
        const std::string x = Key(one);
        const std::string y = Key(other);
        if ((a == x && b == y) || (a == y && b == x)) {
            return Exists(first) && Exists(second) ? TRUE : FALSE;
        }
    }
    return FALSE;
}

BOOL FakeShell::GetOriginUrl(const char* path, std::string* url) {
    for (const auto& [file, origin] : originUrls) {
        // Compares keys, so any spelling of a listed file matches. url is written only on success.
        if (Key(file) == Key(path) && Exists(path)) {
            *url = origin;
            return TRUE;
        }
    }
    return FALSE;
}
