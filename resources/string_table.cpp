/*
 * Holds the program's string table: constant texts keyed by resource id, looked up by linear
 * search. Several messages are built from shared macro pieces joined by string-literal
 * concatenation, so a beginning or an ending written once appears in many entries. A compile-time
 * check rejects the build if two entries share an id, which makes each lookup's answer independent
 * of table order. No formatting happens here: placeholders such as %1 and %2 stay in the text for
 * the caller to fill.
 */
#include "resources/string_table.h"

#include <iterator>

#include "resources/resource_ids.h"

namespace {

// Pairs a string id with its text; text points to a string literal, so it stays valid for the
// whole run and needs no freeing.
struct Entry {
    unsigned id;
    const char* text;
};

// What a download left where it was must know, said after each message that
// leaves one there.
#define kNavigatorDeletesIt                                                                       \
    "If Navigator downloaded it, Navigator deletes it when it closes: move it elsewhere to keep " \
    "it."

// The same for a download a desktop's browser left in a temporary folder.
#define kTemporaryFolderEmptied                                                        \
    "It lies in a temporary folder, which the browser or the system empties: move it " \
    "elsewhere to keep it."

// The beginnings of the messages of a download left where it was, shared by
// Navigator's road and the desktop's.
#define kNoFolderLeft                                                                         \
    "The archive was not saved, because there is no folder for saved archives to put it in. " \
    "It was left where it is:\n%1\n"
// Like kNoFolderLeft, it ends with a newline after the path, so the ending joined after it
// (kNavigatorDeletesIt or kTemporaryFolderEmptied) starts on its own line; the path goes where %1
// is.
#define kMoveFailedLeft                                                                        \
    "The archive could not be moved into the folder for saved archives, so it was not saved. " \
    "It was left where it is:\n%1\n"
// Joined with kNavigatorDeletesIt in IDS_NO_FREE_NAME_NOT_SAVED and with kTemporaryFolderEmptied
// in IDS_AT_RISK_NO_FREE_NAME_NOT_SAVED.
#define kNoFreeNameLeft                                                                       \
    "Every name the archive could have in the folder for saved archives is taken, so it was " \
    "not saved. It was left where it is:\n%1\n"
// Shared the same way by IDS_SETTINGS_UNREADABLE and IDS_AT_RISK_SETTINGS_UNREADABLE; changing
// this piece changes both messages at once.
#define kSettingsUnreadableLeft                                                              \
    "The folder for saved archives could not be read from the registry, so the archive was " \
    "not saved. It was left where it is:\n%1\n"

// Texts as the user has always seen them, typing slips included.
constexpr Entry kStrings[] = {
    {IDS_ABOUTBOX, "&About Quilmera..."},
    {IDS_LAUNCH_FAILED, "Unable to launch Kestro. Please check that it is installed properly."},
    {IDS_REGISTERED,
     "Quilmera registered as a Netscape Navigator 2.0+ viewer.\n"
     "Quilmera will use the folder you specified next time your click on a Kestro file.\n"
     "Close all running instances of Navigator for changes to take affect."},
    {IDS_NO_NAVIGATOR, "Netscape Navigator 2.0+ not installed. Please install it and try again."},
    {IDS_REGISTER_FAILED, "Unable to install Quilmera as Navigator viewer."},
    {IDS_CANNOT_CREATE_FOLDER,
     "Cannot create the folder you requested.  Please use the Browse button to select a "
     "folder."},
    {IDS_SAME_PATH, "Source and target paths are the same. Pick another one?"},
    {IDS_SETUP_HELP,
     "Netscape Navigator deletes the archives you download when it closes. Once this "
     "helper is registered as Navigator's viewer for archives, it moves every archive "
     "you download into the folder shown here, under the name it had on the web, and "
     "opens it in Kestro.\n\n"
     "Browse: choose the folder for saved archives.\n"
     "Yes: create the folder if it is missing, remember it, and register the helper "
     "with Navigator.\n"
     "No: close this window and change nothing.\n\n"
     "To undo the registration later, run: Quilmera -uninstall"},
    {IDS_TARGET_PATH_TOO_LONG,
     "The folder and the file name together make a path that is too long, so the archive was "
     "not saved. It was left where it is:\n%1"},
    {IDS_SOURCE_PATH_TOO_LONG,
     "The path of the downloaded file is too long. The file was left where it is."},
    {IDS_NO_FOLDER_NOT_SAVED, kNoFolderLeft kNavigatorDeletesIt},
    {IDS_NO_SUCH_FILE, "There is no file to save at:\n%1"},
    {IDS_NOT_A_FILE,
     "Only a file can be saved, and this is a folder, a link or a device. It was left as it "
     "is:\n%1"},
    {IDS_MOVE_FAILED_NOT_SAVED, kMoveFailedLeft kNavigatorDeletesIt},
    {IDS_NO_FREE_NAME_NOT_SAVED, kNoFreeNameLeft kNavigatorDeletesIt},
    {IDS_SETTINGS_UNREADABLE, kSettingsUnreadableLeft kNavigatorDeletesIt},
    {IDS_SOURCE_GONE,
     "The archive was not saved by this run: while it was being moved, another program moved or "
     "deleted it, and it is no longer at:\n%1"},
    {IDS_FOLDER_NAME_REFUSED,
     "The folder cannot hold saved archives, because Windows does not allow its name (no "
     "< > \" | ? * and no colon but the drive's):\n%1\nPick another one?"},
    {IDS_DESKTOP_SET_UP,
     "Quilmera is set up. Archives that your browser downloads into a temporary folder and "
     "opens with Quilmera are saved in:\n%1\nand opened in %2. Every other archive opens where "
     "it lies."},
    {IDS_DESKTOP_NO_ARCHIVE_MANAGER,
     "Quilmera is set up: archives that your browser downloads into a temporary folder and "
     "opens with Quilmera are saved in:\n%1\nbut there is no archive manager to open them. Install "
     "one (such as "
     "file-roller, engrampa, ark or xarchiver) and Quilmera uses it."},
    {IDS_DESKTOP_SETUP_FAILED,
     "The folder for saved archives is now:\n%1\nbut Quilmera could not make itself the "
     "desktop's application for archives: %2"},
    {IDS_SAVED_NOT_OPENED,
     "The archive was saved as:\n%1\nbut no archive manager could be started to open it. Open "
     "it from that folder, or install an archive manager."},
    {IDS_SAVED_NOT_AN_ARCHIVE,
     "The download was saved as:\n%1\nIt is not an archive, so it was not opened; its folder "
     "is shown instead."},
    {IDS_OPENED_FROM_OWN_OPENING,
     "Quilmera was asked to open this file again by the program it had just opened it with, so "
     "it opened nothing this time:\n%1\nThe desktop's application for this type of archive "
     "leads back to Quilmera. Choose an archive manager as the application for it, then run "
     "Quilmera once from the menu."},
    {IDS_SAVED_NOT_AN_ARCHIVE_NO_FILE_MANAGER,
     "The download was saved as:\n%1\nIt is not an archive, so it was not opened."},
    {IDS_NOT_AN_ARCHIVE_LEFT,
     "This file is not an archive, so it was not opened. It was left where it is:\n%1"},
    {IDS_FOLDER_CANNOT_TAKE,
     "The archive cannot be saved in the folder for saved archives:\n%1\nbecause %2.\nPick "
     "another folder?"},
    {IDS_FOLDER_CANNOT_TAKE_NOT_SAVED,
     "The archive was not saved, because the folder for saved archives cannot take it:\n%1\n"
     "because %2. It was left where it is:\n%3\n" kTemporaryFolderEmptied},
    {IDS_AT_RISK_NO_FOLDER_NOT_SAVED, kNoFolderLeft kTemporaryFolderEmptied},
    {IDS_AT_RISK_MOVE_FAILED_NOT_SAVED, kMoveFailedLeft kTemporaryFolderEmptied},
    {IDS_AT_RISK_NO_FREE_NAME_NOT_SAVED, kNoFreeNameLeft kTemporaryFolderEmptied},
    {IDS_AT_RISK_SETTINGS_UNREADABLE, kSettingsUnreadableLeft kTemporaryFolderEmptied},
    {IDS_SETUP_DESKTOP_TITLE, "Quilmera Setup"},
    {IDS_SETUP_DESKTOP_WELCOME,
     "Welcome to Quilmera!\nIt keeps the archives you download from the Internet and opens "
     "them."},
    {IDS_SETUP_DESKTOP_PROBLEM,
     "Browsers download an archive you open with another program into a temporary folder, and "
     "may delete it from there WITHOUT WARNING, for instance when they close."},
    {IDS_SETUP_DESKTOP_HEADING, "What Yes does:"},
    {IDS_SETUP_DESKTOP_SOLUTION,
     "Archives that browsers download into a temporary folder and open with Quilmera are kept "
     "in the folder shown below.\n"
     "Quilmera becomes the desktop's application for zip, gzip, bzip2, xz, zstd, lzip, compress, "
     "tar and its compressed forms, 7-Zip, RAR, cabinet, LHA, BinHex, uuencode and Kestro "
     "archives.\n%1"},
    {IDS_SETUP_DESKTOP_OPENED_IN,
     "Kept archives open from there in %1; other archives open where they are, in %1 too."},
    {IDS_SETUP_DESKTOP_NO_MANAGER,
     "Archives open in the desktop's archive manager, the kept ones from there and other ones "
     "where they are, but none is installed: install one (such as file-roller, engrampa, ark or "
     "xarchiver)."},
    {IDS_SETUP_DESKTOP_QUESTION, "Make Quilmera the desktop's application for these archives?"},
    {IDS_SETUP_DESKTOP_BROWSE_TITLE, "Folder for saved archives:"},
};

// One text per id: a repeated id would show one message in place of another.
constexpr bool IdsAreUnique() {
    // Compares each pair once, with j starting past i: n entries take n(n-1)/2 comparisons, all
    // done by the compiler, so the table's length costs nothing at run time.
    for (std::size_t i = 0; i < std::size(kStrings); ++i) {
        for (std::size_t j = i + 1; j < std::size(kStrings); ++j) {
            // Only ids within this table are compared; an id of another resource kind, such as the
            // icon's IDR_MAINFRAME, may equal a string id without tripping the check.
            if (kStrings[i].id == kStrings[j].id) {
                return false;
            }
        }
    }
    return true;
}
// IdsAreUnique is constexpr, so the whole scan runs during compilation and a false result stops
// the build with this message.
static_assert(IdsAreUnique(), "two strings share an id");

}  // namespace

// Scans in table order and returns the first match; with ids unique that is the only match, so the
// entries may be in any order. FindStringResource(IDS_SAME_PATH), id 111, returns the same-paths
// question. The pointer is to static storage, so callers may keep it.
const char* FindStringResource(unsigned id) {
    for (const Entry& entry : kStrings) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    // An id the table lacks, including a non-string id such as IDD_ABOUTBOX (100), gives null, so
    // a caller must check before using the text.
    return nullptr;
}
