/*
 * Checks folder texts against Windows path rules and makes a folder together with its missing
 * parents. The checks step through text by the code page's characters, so a double-byte character
 * is judged only by its lead byte. CreateFolderWithParents relies on IsUsableFolderPath to decide
 * which parents it may make.
 */
#include "platform/folder_path.h"

#include <string_view>

#include "platform/shell_services.h"

namespace {

// A double-byte character is one unit, whatever its trail byte looks like.
std::size_t CharLength(const std::string& text, std::size_t i, const CodePage& codePage) {
    // A lead byte at the very end counts as a single byte, so the loop never reads past the text.
    return codePage.IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

}  // namespace

bool HasCharRefusedInPath(const std::string& path, const CodePage& codePage) {
    for (std::size_t i = 0; i < path.size(); i += CharLength(path, i, codePage)) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 ||
            std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos) {
            return true;
        }
        // Only index 1, the drive's, may hold a colon: "C:\a:b" is refused at index 4.
        if (c == ':' && i != 1) {
            return true;
        }
    }
    return false;
}

bool IsFullPath(const std::string& path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const bool fromDrive =
        path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2]);
    const bool network =
        path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
    return fromDrive || network;
}

bool IsUsableFolderPath(const std::string& folder, const CodePage& codePage) {
    // Only an upper-case bare drive passes: "D:" does, "d:" does not.
    const bool bareDrive =
        folder.size() == 2 && folder[0] >= 'A' && folder[0] <= 'Z' && folder[1] == ':';
    return (bareDrive || IsFullPath(folder)) && !HasCharRefusedInPath(folder, codePage);
}

bool CreateFolderWithParents(ShellServices& shell, const std::string& folder,
                             const CodePage& codePage) {
    const std::size_t last = folder.find_last_of("\\/");
    const std::string parent = last == std::string::npos ? std::string() : folder.substr(0, last);
    struct _stat status {};
    // Down to "C:\x" or "\\server\share\x": the root above is never made.
    const bool parentMissing =
        parent.size() > 3 && IsUsableFolderPath(parent, codePage) &&
        !(shell._stat(parent.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0);
    // The recursion makes folders from the top down. For "C:\a\b" with only "C:\" present, "C:\a"
    // is made first, then "C:\a\b". "C:\" has size 3, which stops the climb. A parent that is not
    // a usable path is never made; only the folder itself is tried.
    if (parentMissing && !CreateFolderWithParents(shell, parent, codePage)) {
        return false;
    }
    return shell.CreateDirectoryA(folder.c_str(), nullptr) != FALSE;
}
