/*
 * Holds the program's three dialogs as constant DialogTemplate data in dialog units, which
 * BuildDialogTemplate turns into the dialog manager's form; FindDialogTemplate looks one up by id.
 * A template gives its id, style, extended style, position, size, caption, font size and face,
 * then its controls. Each control is given as style, extended style, position, size, control id,
 * class name, text and image id. Controls with id -1 are never addressed by code, and a static
 * with SS_ICON shows the image whose id it carries instead of text.
 */
#include "resources/dialog_templates.h"

#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "resources/version_info.h"

namespace {

// Every control is a visible child, and the other styles add to this.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// WS_GROUP starts a new group at every text.
constexpr DWORD kText = kChild | SS_LEFT | WS_GROUP;
// A black rectangle one unit high draws a horizontal rule.
constexpr DWORD kRule = kChild | SS_BLACKRECT;
// DS_SETFONT makes BuildDialogTemplate write the point size and face name that follow the caption.
constexpr DWORD kDialog =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The setup dialog. Controls are in tab and drawing order.
const DialogTemplate kSetupDialog = {
    IDD_SETUP_DIALOG,
    kDialog,
    0,
    0,
    0,
    199,
    196,
    "Kestro Netscape Helper",
    8,
    "MS Sans Serif",
    {
        {kText, 0, 36, 5, 156, 30, -1, "STATIC",
         "Welcome to the Kestro\u00AE Netscape Helper!\nThis program makes it easier to work "
         "with archives downloaded from the Internet.",
         0},
        {kRule, 0, 7, 35, 188, 1, -1, "STATIC", "", 0},
        {kText, 0, 7, 40, 185, 8, -1, "STATIC", "The Problem:", 0},
        {kText, 0, 14, 48, 178, 25, -1, "STATIC",
         "Netscape considers the archives you download as temporary files and will "
         "automatically delete them WITHOUT WARNING when you close Netscape.",
         0},
        {kText, 0, 7, 79, 185, 8, -1, "STATIC", "The Solution? Use the Kestro Netscape Helper:", 0},
        {kText, 0, 14, 87, 178, 27, -1, "STATIC",
         "Before opening archives, the helper will automatically move archives you download "
         "to a specified folder so they won't be deleted when you close Navigator.",
         0},
        {kRule, 0, 7, 116, 188, 1, -1, "STATIC", "", 0},
        {kText, 0, 7, 122, 185, 8, -1, "STATIC", "Folder for saved archives:", 0},
        {kChild | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 0, 7, 132, 146, 14,
         IDC_FOLDER, "EDIT", "", 0},
        {kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 157, 132, 38, 14, IDC_BROWSE, "BUTTON",
         "&Browse...", 0},
        {kRule, 0, 7, 152, 188, 1, -1, "STATIC", "", 0},
        {kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 80, 175, 50, 14, IDOK, "BUTTON", "&Yes", 0},
        {kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 142, 175, 50, 14, IDCANCEL, "BUTTON", "&No", 0},
        {kText, 0, 7, 160, 188, 8, -1, "STATIC",
         "Register the Kestro Netscape Helper with Netscape?", 0},
        {kChild | SS_ICON, 0, 7, 7, 18, 20, -1, "STATIC", "", IDR_MAINFRAME},
    },
};

// The setup where the desktop is the road: the setup dialog's controls, with
// room for what Yes does there (the archive types it takes over, the archive
// manager). The code sets the texts of the controls whose id is a string's;
// the caption is its string too.
constexpr short kProblemHeight = 33;          // four lines, where the template has three
constexpr short kSolutionHeight = 96;         // twelve lines, for a long archive manager's name
// Worked through: kDown is 33 - 25 = 8, kMoved is 8 + 96 - 27 = 77, and the dialog is 204 + 77 =
// 281 units high.
constexpr short kDown = kProblemHeight - 25;  // the solution moves down
// The problem text runs from 48 to 81, so the heading at 79 + 8 = 87 clears it; the solution runs
// from 95 to 191, and the rule at 116 + 77 = 193 sits just below it.
constexpr short kMoved = kDown + kSolutionHeight - 27;  // and all below it
// The buttons sit at 183 instead of 175, which leaves room for a question text two lines high at
// 160 + 77 = 237.
const DialogTemplate kSetupDesktopDialog = {
    IDD_SETUP_DESKTOP_DIALOG,
    kDialog,
    0,
    0,
    0,
    199,
    204 + kMoved,
    FindStringResource(IDS_SETUP_DESKTOP_TITLE),
    8,
    "MS Sans Serif",
    {
        {kText, 0, 36, 5, 156, 30, IDS_SETUP_DESKTOP_WELCOME, "STATIC", "", 0},
        {kRule, 0, 7, 35, 188, 1, -1, "STATIC", "", 0},
        {kText, 0, 7, 40, 185, 8, -1, "STATIC", "The Problem:", 0},
        {kText, 0, 14, 48, 178, kProblemHeight, IDS_SETUP_DESKTOP_PROBLEM, "STATIC", "", 0},
        {kText, 0, 7, 79 + kDown, 185, 8, IDS_SETUP_DESKTOP_HEADING, "STATIC", "", 0},
        {kText, 0, 14, 87 + kDown, 178, kSolutionHeight, IDS_SETUP_DESKTOP_SOLUTION, "STATIC", "",
         0},
        {kRule, 0, 7, 116 + kMoved, 188, 1, -1, "STATIC", "", 0},
        {kText, 0, 7, 122 + kMoved, 185, 8, -1, "STATIC", "Folder for saved archives:", 0},
        {kChild | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 0, 7, 132 + kMoved, 146, 14,
         IDC_FOLDER, "EDIT", "", 0},
        {kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 157, 132 + kMoved, 38, 14, IDC_BROWSE, "BUTTON",
         "&Browse...", 0},
        {kRule, 0, 7, 152 + kMoved, 188, 1, -1, "STATIC", "", 0},
        {kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 80, 183 + kMoved, 50, 14, IDOK, "BUTTON",
         "&Yes", 0},
        {kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 142, 183 + kMoved, 50, 14, IDCANCEL, "BUTTON",
         "&No", 0},
        {kText, 0, 7, 160 + kMoved, 188, 16, IDS_SETUP_DESKTOP_QUESTION, "STATIC", "", 0},
        {kChild | SS_ICON, 0, 7, 7, 18, 20, -1, "STATIC", "", IDR_MAINFRAME},
    },
};

// The About dialog: name, version, company and the icon.
const DialogTemplate kAboutDialog = {
    IDD_ABOUTBOX,
    kDialog,
    0,
    0,
    0,
    217,
    62,
    "About Quilmera",
    8,
    "MS Sans Serif",
    {
        {kChild | SS_ICON, 0, 11, 17, 20, 20, -1, "STATIC", "", IDR_MAINFRAME},
        {kText, 0, 40, 10, 130, 8, -1, "STATIC", "Quilmera Version " QUILMERA_VERSION_TEXT, 0},
        {kText, 0, 40, 22, 130, 8, -1, "STATIC", "Kestro Netscape Helper", 0},
        {kText, 0, 40, 34, 130, 8, -1, "STATIC", "Ostrella", 0},
        {kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, 178, 7, 32, 14, IDOK, "BUTTON", "OK",
         0},
    },
};

}  // namespace

// A linear search over the three templates; an unknown id gives null, and a found pointer refers
// to static data that lives as long as the program.
const DialogTemplate* FindDialogTemplate(unsigned id) {
    for (const DialogTemplate* dialog : {&kSetupDialog, &kSetupDesktopDialog, &kAboutDialog}) {
        if (dialog->id == id) {
            return dialog;
        }
    }
    return nullptr;
}
