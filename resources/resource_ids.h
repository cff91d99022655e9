// Resource identifiers shared by the code and the resource data.
#pragma once

inline constexpr unsigned IDD_ABOUTBOX = 100;
inline constexpr unsigned IDS_ABOUTBOX = 101;
inline constexpr unsigned IDD_SETUP_DIALOG = 102;
inline constexpr unsigned IDS_LAUNCH_FAILED = 105;
inline constexpr unsigned IDS_REGISTERED = 106;
inline constexpr unsigned IDS_NO_NAVIGATOR = 107;
inline constexpr unsigned IDS_REGISTER_FAILED = 108;
inline constexpr unsigned IDS_CANNOT_CREATE_FOLDER = 110;
inline constexpr unsigned IDS_SAME_PATH = 111;
inline constexpr unsigned IDS_TARGET_PATH_TOO_LONG = 121;
inline constexpr unsigned IDS_SOURCE_PATH_TOO_LONG = 122;
inline constexpr unsigned IDS_NO_FOLDER_NOT_SAVED = 123;
inline constexpr unsigned IDS_NO_SUCH_FILE = 124;
inline constexpr unsigned IDS_NOT_A_FILE = 125;
inline constexpr unsigned IDS_MOVE_FAILED_NOT_SAVED = 126;
inline constexpr unsigned IDS_NO_FREE_NAME_NOT_SAVED = 127;
inline constexpr unsigned IDS_SETTINGS_UNREADABLE = 128;
inline constexpr unsigned IDS_SOURCE_GONE = 129;
inline constexpr unsigned IDS_FOLDER_NAME_REFUSED = 130;
inline constexpr unsigned IDR_MAINFRAME = 128;
// The Linux desktop's own messages (never shown on Windows).
inline constexpr unsigned IDS_DESKTOP_SET_UP = 140;
inline constexpr unsigned IDS_DESKTOP_NO_ARCHIVE_MANAGER = 141;
inline constexpr unsigned IDS_DESKTOP_SETUP_FAILED = 142;
inline constexpr unsigned IDS_SAVED_NOT_OPENED = 143;
inline constexpr unsigned IDS_SAVED_NOT_AN_ARCHIVE = 144;
// The desktop's hand-off of a file it did not have to save.
inline constexpr unsigned IDS_OPENED_FROM_OWN_OPENING = 160;
inline constexpr unsigned IDS_SAVED_NOT_AN_ARCHIVE_NO_FILE_MANAGER = 161;
inline constexpr unsigned IDS_NOT_AN_ARCHIVE_LEFT = 162;
// The desktop's hand-off of a download at risk that could not be saved: the
// file lies in a temporary folder, which no Navigator empties.
inline constexpr unsigned IDS_FOLDER_CANNOT_TAKE = 163;
inline constexpr unsigned IDS_FOLDER_CANNOT_TAKE_NOT_SAVED = 164;
inline constexpr unsigned IDS_AT_RISK_NO_FOLDER_NOT_SAVED = 165;
inline constexpr unsigned IDS_AT_RISK_MOVE_FAILED_NOT_SAVED = 166;
inline constexpr unsigned IDS_AT_RISK_NO_FREE_NAME_NOT_SAVED = 167;
inline constexpr unsigned IDS_AT_RISK_SETTINGS_UNREADABLE = 168;
// The setup in the desktop's words, where the desktop is the road (no
// Navigator): its own layout, whose texts are these strings. A control that
// shows one of them has the string's id as its own.
inline constexpr unsigned IDS_SETUP_DESKTOP_TITLE = 150;
inline constexpr unsigned IDS_SETUP_DESKTOP_WELCOME = 151;
inline constexpr unsigned IDS_SETUP_DESKTOP_PROBLEM = 152;
inline constexpr unsigned IDS_SETUP_DESKTOP_HEADING = 153;
inline constexpr unsigned IDS_SETUP_DESKTOP_SOLUTION = 154;   // %1: what opens the archives
inline constexpr unsigned IDS_SETUP_DESKTOP_OPENED_IN = 155;  // %1: the archive manager
inline constexpr unsigned IDS_SETUP_DESKTOP_NO_MANAGER = 156;
inline constexpr unsigned IDS_SETUP_DESKTOP_QUESTION = 157;
inline constexpr unsigned IDS_SETUP_DESKTOP_BROWSE_TITLE = 158;
inline constexpr unsigned IDD_SETUP_DESKTOP_DIALOG = 159;

inline constexpr int IDC_FOLDER = 1012;
inline constexpr int IDC_BROWSE = 1009;
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// The setup dialog's help (F1; the text has an id of its own, as every
// string does), and the help context of a dialog: the
// framework's base for resources plus the dialog's template id.
inline constexpr unsigned IDS_SETUP_HELP = 120;
inline constexpr unsigned HID_BASE_RESOURCE = 0x20000;
