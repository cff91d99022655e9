// The program's string table as the program reads it: every id the table
// holds, each with its exact text, written out here rather than taken from
// the table itself, so that a changed text, a moved id or two strings sharing
// an id all show.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/afx.h"

namespace {

// Built once, on the first call, as a function-local static, and returned by reference. Because
// std::map orders by id, the 150-158 group written after 168 still compares equal to a table
// scanned in id order. The literal is kept apart from the resource data, so an edit to one shows
// up as a difference against the other.
const std::map<unsigned, std::string>& ExpectedStrings() {
    // Texts holding %1, %2 or %3 are templates for AfxFormatString1 and AfxFormatString2; "\n" is
    // a line break within a single message. Each text must match character for character,
    // including spacing such as the two spaces in 110.
    static const std::map<unsigned, std::string> strings = {
        {101, "&About Quilmera..."},
        {105, "Unable to launch Kestro. Please check that it is installed properly."},
        {106,
         "Quilmera registered as a Netscape Navigator 2.0+ viewer.\n"
         "Quilmera will use the folder you specified next time your click on a Kestro file.\n"
         "Close all running instances of Navigator for changes to take affect."},
        {107, "Netscape Navigator 2.0+ not installed. Please install it and try again."},
        {108, "Unable to install Quilmera as Navigator viewer."},
        {110,
         "Cannot create the folder you requested.  Please use the Browse button to select a "
         "folder."},
        {111, "Source and target paths are the same. Pick another one?"},
        {120,
         "Netscape Navigator deletes the archives you download when it closes. Once this helper "
         "is registered as Navigator's viewer for archives, it moves every archive you download "
         "into the folder shown here, under the name it had on the web, and opens it in "
         "Kestro.\n\n"
         "Browse: choose the folder for saved archives.\n"
         "Yes: create the folder if it is missing, remember it, and register the helper with "
         "Navigator.\n"
         "No: close this window and change nothing.\n\n"
         "To undo the registration later, run: Quilmera -uninstall"},
        {121,
         "The folder and the file name together make a path that is too long, so the archive "
         "was not saved. It was left where it is:\n%1"},
        {122, "The path of the downloaded file is too long. The file was left where it is."},
        {123,
         "The archive was not saved, because there is no folder for saved archives to put it in. "
         "It was left where it is:\n%1\nIf Navigator downloaded it, Navigator deletes it when it "
         "closes: move it elsewhere to keep it."},
        {124, "There is no file to save at:\n%1"},
        {125,
         "Only a file can be saved, and this is a folder, a link or a device. It was left as it "
         "is:\n%1"},
        {126,
         "The archive could not be moved into the folder for saved archives, so it was not saved. "
         "It was left where it is:\n%1\nIf Navigator downloaded it, Navigator deletes it when it "
         "closes: move it elsewhere to keep it."},
        {127,
         "Every name the archive could have in the folder for saved archives is taken, so it was "
         "not saved. It was left where it is:\n%1\nIf Navigator downloaded it, Navigator deletes "
         "it when it closes: move it elsewhere to keep it."},
        {128,
         "The folder for saved archives could not be read from the registry, so the archive was "
         "not saved. It was left where it is:\n%1\nIf Navigator downloaded it, Navigator deletes "
         "it when it closes: move it elsewhere to keep it."},
        {129,
         "The archive was not saved by this run: while it was being moved, another program moved "
         "or deleted it, and it is no longer at:\n%1"},
        {130,
         "The folder cannot hold saved archives, because Windows does not allow its name (no < > "
         "\" | ? * and no colon but the drive's):\n%1\nPick another one?"},
        {140,
         "Quilmera is set up. Archives that your browser downloads into a temporary folder and "
         "opens with Quilmera are saved in:\n%1\nand opened in %2. Every other archive opens "
         "where it lies."},
        {141,
         "Quilmera is set up: archives that your browser downloads into a temporary folder and "
         "opens with Quilmera are saved in:\n%1\nbut there is no archive manager to open them. "
         "Install one (such as "
         "file-roller, engrampa, ark or xarchiver) and Quilmera uses it."},
        {142,
         "The folder for saved archives is now:\n%1\nbut Quilmera could not make itself the "
         "desktop's application for archives: %2"},
        {143,
         "The archive was saved as:\n%1\nbut no archive manager could be started to open it. "
         "Open it from that folder, or install an archive manager."},
        {144,
         "The download was saved as:\n%1\nIt is not an archive, so it was not opened; its "
         "folder is shown instead."},
        {160,
         "Quilmera was asked to open this file again by the program it had just opened it with, "
         "so it opened nothing this time:\n%1\nThe desktop's application for this type of "
         "archive leads back to Quilmera. Choose an archive manager as the application for it, "
         "then run Quilmera once from the menu."},
        {161, "The download was saved as:\n%1\nIt is not an archive, so it was not opened."},
        {162, "This file is not an archive, so it was not opened. It was left where it is:\n%1"},
        {163,
         "The archive cannot be saved in the folder for saved archives:\n%1\nbecause %2.\nPick "
         "another folder?"},
        {164,
         "The archive was not saved, because the folder for saved archives cannot take it:\n%1\n"
         "because %2. It was left where it is:\n%3\nIt lies in a temporary folder, which the "
         "browser or the system empties: move it elsewhere to keep it."},
        {165,
         "The archive was not saved, because there is no folder for saved archives to put it in. "
         "It was left where it is:\n%1\nIt lies in a temporary folder, which the browser or the "
         "system empties: move it elsewhere to keep it."},
        {166,
         "The archive could not be moved into the folder for saved archives, so it was not saved. "
         "It was left where it is:\n%1\nIt lies in a temporary folder, which the browser or the "
         "system empties: move it elsewhere to keep it."},
        {167,
         "Every name the archive could have in the folder for saved archives is taken, so it was "
         "not saved. It was left where it is:\n%1\nIt lies in a temporary folder, which the "
         "browser or the system empties: move it elsewhere to keep it."},
        {168,
         "The folder for saved archives could not be read from the registry, so the archive was "
         "not saved. It was left where it is:\n%1\nIt lies in a temporary folder, which the "
         "browser or the system empties: move it elsewhere to keep it."},
        {150, "Quilmera Setup"},
        {151,
         "Welcome to Quilmera!\nIt keeps the archives you download from the Internet and opens "
         "them."},
        {152,
         "Browsers download an archive you open with another program into a temporary folder, "
         "and may delete it from there WITHOUT WARNING, for instance when they close."},
        {153, "What Yes does:"},
        {154,
         "Archives that browsers download into a temporary folder and open with Quilmera are "
         "kept in the folder shown below.\nQuilmera becomes the desktop's application for zip, "
         "gzip, bzip2, xz, zstd, lzip, compress, tar and its compressed forms, 7-Zip, RAR, "
         "cabinet, LHA, BinHex, uuencode and Kestro archives.\n%1"},
        {155,
         "Kept archives open from there in %1; other archives open where they are, in %1 too."},
        {156,
         "Archives open in the desktop's archive manager, the kept ones from there and other "
         "ones where they are, but none is installed: install one (such as file-roller, "
         "engrampa, ark or xarchiver)."},
        {157, "Make Quilmera the desktop's application for these archives?"},
        {158, "Folder for saved archives:"},
    };
    // Every test gets the same map object.
    return strings;
}

// Scans every 16-bit id and compares the loaded set with the expected one. This catches an added
// id, a missing id and a changed text.
TEST(StringTable, EveryIdHasItsOwnText) {
    std::map<unsigned, std::string> found;
    // The loop variable is unsigned, so id <= 0xFFFF can turn false; a 16-bit counter would wrap
    // to 0 and never end the loop.
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        // A fresh CString per id, so a failed load leaves no text over from the id before.
        CString text;
        // Only ids for which AfxLoadString reports success enter the map; all others are left out,
        // not stored as empty.
        if (AfxLoadString(id, text)) {
            found[id] = text;
        }
    }
    // A map comparison checks both the key sets and every text, so an id present on only one side
    // fails here.
    EXPECT_EQ(found, ExpectedStrings());
}

// Substitution is a single pass: a placeholder inside an argument is copied as it is and not
// expanded again.
TEST(StringTable, AFormattedMessageTakesItsTextOnce) {
    CString text;
    // The argument holds %1 itself; the result keeps it literally, as "C:\Temp\%1.zip", instead of
    // substituting the path into itself.
    AfxFormatString1(text, 124, "C:\\Temp\\%1.zip");
    EXPECT_EQ(text, "There is no file to save at:\nC:\\Temp\\%1.zip");
    // 9999 is not in the table, so the result is empty. It overwrites the previous text, so a
    // failed format never leaves an old message behind.
    AfxFormatString1(text, 9999, "x");
    EXPECT_EQ(text, "");
    // Two texts, each taken once, whatever they hold.
    AfxFormatString2(text, 140, "/home/you/Downloads/%2", "Archive Manager %1");
    // The first argument holds %2 and the second holds %1; each is placed once into string 140,
    // and neither is filled in again from the other.
    EXPECT_EQ(text,
              "Quilmera is set up. Archives that your browser downloads into a temporary folder "
              "and opens with Quilmera are saved in:\n/home/you/Downloads/%2\nand opened in "
              "Archive Manager %1. Every other archive opens where it lies.");
}

}  // namespace
