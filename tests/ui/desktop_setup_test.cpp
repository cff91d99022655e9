// The setup on a desktop: without Navigator the desktop is the road and its
// outcome is the one message; with Navigator the desktop is set up too, and
// the message is Navigator's, exactly as without a desktop.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/helper_app.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "tests/support/fake_shell.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

namespace {

// The two message types the rows expect. The Navigator row expects information even though its
// desktop setup fails, because on that road the message is Navigator's.
constexpr UINT kInformation = 0x00000040;  // MB_ICONINFORMATION
constexpr UINT kExclamation = 0x00000030;  // MB_ICONEXCLAMATION

// Two folders, each with its host path; any other path has none.
class FakeDesktop : public DesktopServices {
public:
    // Set by each row before the run and returned by SetUpDesktop, so one fake can stand for done,
    // no-archive-manager and failed outcomes.
    SetUpResult result = SetUpResult::kDone;
    // Counts calls to SetUpDesktop. The tests expect 1 after Yes on a desktop, and 0 after Cancel,
    // after a refused folder or with no desktop.
    int setUps = 0;
    // Returned by ArchiveManagerName. The road case with an empty name expects the solution text
    // to say that no archive manager is installed.
    std::string managerName = "Archive Manager";

    // The folder the dialog offers when no LaunchDir is stored. It is also the folder whose parent
    // Yes creates on a desktop.
    std::string DefaultLaunchDir() override { return "C:\\Downloads\\Archives"; }
    // Only the two folders the tests use have host paths. Any other path comes back with a visible
    // marker prefix, so a check that expected a host path for it fails with a readable mismatch.
    std::string ShownPath(const std::string& path) override {
        if (path == "C:\\Chosen") {
            return "/home/you/Chosen";
        }
        if (path == "C:\\Downloads\\Archives") {
            return "/home/you/Downloads/Archives";
        }
        return "(not a host path) " + path;
    }
    // Fills both out-strings whatever result it returns. The problem text shows up after the colon
    // only in the no-Navigator failure message.
    SetUpResult SetUpDesktop(std::string* archiveManager, std::string* problem) override {
        ++setUps;
        *archiveManager = "Archive Manager";
        *problem = "its desktop entry quilmera.desktop is not installed";
        return result;
    }
    // Another spelling of the chosen folder, so that a round trip through
    // the shown path would be seen in what is stored.
    bool PathFromShown(const std::string& shown, std::string* path) override {
        *path = "Z:" + shown;
        // Always succeeds with a "Z:" prefix. If the setup stored the path converted back from the
        // shown one, the stored value would be "Z:/home/you/Chosen" rather than "C:\Chosen".
        return true;
    }
    // The remaining services give fixed answers. Every path is at risk, every path has the suffix
    // ".zip", and no path is ever reached from its own opening.
    bool TearDownDesktop(std::string*) override { return true; }
    std::string ArchiveManagerName() override { return managerName; }
    bool IsAtRisk(const std::string&) override { return true; }
    std::vector<std::string> ArchiveSuffixes(const std::string&) override { return {".zip"}; }
    bool ReachedFromOwnOpening(const std::string&) override { return false; }
    void MarkOpening(const std::string&) override {}
    bool HasFileManager() override { return true; }
    void ShowFolder(const std::string&) override {}
};

// Navigator installed, as far as the setup looks: its key.
void InstallNavigator(RegistryStore& registry) {
    // An ASSERT inside a void helper returns only from the helper. The test goes on, so a failed
    // key creation shows as this failure plus later mismatches.
    HKEY key = nullptr;
    ASSERT_EQ(
        registry.RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator", &key),
        ERROR_SUCCESS);
    registry.RegCloseKey(key);
}

// The saved-archives folder stored, as the setup stores it.
void SetLaunchDir(RegistryStore& registry, const std::string& folder) {
    // Stores the folder under the settings key as REG_SZ. The size counts the terminating NUL, so
    // "C:\Downloads\Archives" is written as 22 bytes.
    HKEY key = nullptr;
    ASSERT_EQ(
        registry.RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Ostrella\\Quilmera\\Settings", &key),
        ERROR_SUCCESS);
    ASSERT_EQ(registry.RegSetValueExA(key, "LaunchDir", 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(folder.c_str()),
                                      static_cast<DWORD>(folder.size() + 1)),
              ERROR_SUCCESS);
    registry.RegCloseKey(key);
}

// One outcome per row: whether Navigator's key exists, what SetUpDesktop returns, and the single
// message's expected text and type.
struct Row {
    const char* label;
    bool navigator;
    DesktopServices::SetUpResult result;
    std::string text;
    UINT type;
};

// Each row runs the whole program on a desktop: Browse picks C:\Chosen, then OK. Every row expects
// exactly one desktop setup and exactly one message box, whichever road is taken.
TEST(DesktopSetup, OneMessageForNavigatorOrTheDesktop) {
    using Result = DesktopServices::SetUpResult;
    const Row rows[] = {
        {"no Navigator, set up", false, Result::kDone,
         "Quilmera is set up. Archives that your browser downloads into a temporary folder and "
         "opens with Quilmera are saved in:\n/home/you/Chosen\nand opened in Archive Manager. "
         "Every other archive opens where it lies.",
         kInformation},
        {"no Navigator, no archive manager", false, Result::kNoArchiveManager,
         "Quilmera is set up: archives that your browser downloads into a temporary folder and "
         "opens with Quilmera are saved in:\n/home/you/Chosen\nbut there is no archive manager to "
         "open them. Install one "
         "(such as file-roller, engrampa, ark or xarchiver) and Quilmera uses it.",
         kExclamation},
        {"no Navigator, the desktop cannot be set up", false, Result::kFailed,
         "The folder for saved archives is now:\n/home/you/Chosen\nbut Quilmera could not make "
         "itself the desktop's application for archives: its desktop entry quilmera.desktop is "
         "not installed",
         kExclamation},
        {"Navigator, the desktop cannot be set up", true, Result::kFailed,
         "Quilmera registered as a Netscape Navigator 2.0+ viewer.\n"
         "Quilmera will use the folder you specified next time your click on a Kestro file.\n"
         "Close all running instances of Navigator for changes to take affect.",
         kInformation},
    };
    // Each row gets a fresh registry, UI, shell and desktop, so no key or count carries over
    // between rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        MemoryRegistry registry;
        ScriptedUi ui;
        FakeShell shell{ui};
        FakeDesktop desktop;
        desktop.result = row.result;
        // Passing the desktop pointer makes this a desktop run. Other tests pass nullptr for plain
        // Windows.
        Services sys{registry, shell, ui, CodePage(), &desktop};
        // C:\Chosen is made an existing folder so that the browse answer is accepted without any
        // creation.
        shell.AddFolder("C:\\Chosen");
        if (row.navigator) {
            InstallNavigator(registry);
        }
        // The browse answer is queued before the script, which presses Browse and then OK.
        ui.AnswerBrowse({"C:\\Chosen"});
        ui.ScriptDialogs({ScriptedUi::Press(IDC_BROWSE), ScriptedUi::Press(IDOK)});
        CHelperApp app;
        AfxWinMain(app, sys, "");

        // The desktop is set up once even when Navigator is installed; only the message differs.
        EXPECT_EQ(desktop.setUps, 1);
        ASSERT_EQ(ui.boxes.size(), 1u);
        // The folder inside the desktop messages is the host path that ShownPath gives for
        // C:\Chosen.
        EXPECT_EQ(ui.boxes[0].text, row.text);
        EXPECT_EQ(ui.boxes[0].type, row.type);
    }
}

// With no folder set, the dialog offers the desktop's default, as a host path.
TEST(DesktopSetup, TheDialogOffersTheDesktopsDefaultFolder) {
    MemoryRegistry registry;
    ScriptedUi ui;
    FakeShell shell{ui};
    FakeDesktop desktop;
    Services sys{registry, shell, ui, CodePage(), &desktop};
    // Cancel at once: the dialog is still initialised, so its folder field can be read, and no
    // setup runs.
    ui.ScriptDialogs({ScriptedUi::Press(IDCANCEL)});
    CHelperApp app;
    AfxWinMain(app, sys, "");
    ASSERT_EQ(ui.dialogs.size(), 1u);
    // textsAfterInit holds the control texts as set by the dialog's initialisation, before any
    // scripted press.
    EXPECT_EQ(ui.dialogs[0].textsAfterInit.at(IDC_FOLDER), "/home/you/Downloads/Archives");
    EXPECT_EQ(desktop.setUps, 0);
}

// Yes on the desktop's default folder makes it with the download folder
// above it, which a new account may not have yet; without a desktop only
// the last part is made, and a missing parent is refused as always.
TEST(DesktopSetup, YesMakesTheDefaultFolderWithItsParentsOnADesktopOnly) {
    // The same stored folder and script are run with a desktop and without one.
    for (const bool onDesktop : {true, false}) {
        SCOPED_TRACE(onDesktop ? "desktop" : "no desktop");
        MemoryRegistry registry;
        ScriptedUi ui;
        FakeShell shell{ui};
        FakeDesktop desktop;
        Services sys{registry, shell, ui, CodePage(), onDesktop ? &desktop : nullptr};
        const std::string folder = "C:\\Downloads\\Archives";
        // The default folder is stored as LaunchDir, so the dialog opens on it. No folders are
        // added to the shell, so neither C:\Downloads nor the folder itself exists.
        SetLaunchDir(registry, folder);
        // On a desktop, OK is accepted and the setup runs. Without one, OK is refused and the
        // Cancel press ends the dialog.
        ui.ScriptDialogs({ScriptedUi::Press(IDOK), ScriptedUi::Press(IDCANCEL)});
        CHelperApp app;
        AfxWinMain(app, sys, "");

        // On a desktop the parent is made before the folder, and createdFolders is compared in
        // that order. Without a desktop nothing is made.
        const std::vector<std::string> made =
            onDesktop ? std::vector<std::string>{"C:\\Downloads", "C:\\Downloads\\Archives"}
                      : std::vector<std::string>{};
        EXPECT_EQ(shell.createdFolders, made);
        // A refused folder means the setup never runs.
        EXPECT_EQ(desktop.setUps, onDesktop ? 1 : 0);
    }
}

// The desktop's words, written out as the user reads them.
const std::string kDesktopWelcome =
    "Welcome to Quilmera!\nIt keeps the archives you download from the Internet and opens them.";
// The problem text; its upper-case words are part of the expected text.
const std::string kDesktopProblem =
    "Browsers download an archive you open with another program into a temporary folder, and may "
    "delete it from there WITHOUT WARNING, for instance when they close.";
const std::string kDesktopHeading = "What Yes does:";
const std::string kDesktopSolutionStart =
    "Archives that browsers download into a temporary folder and open with Quilmera are kept in "
    "the folder shown below.\n"
    "Quilmera becomes the desktop's application for zip, gzip, bzip2, xz, zstd, lzip, compress, "
    "tar and its compressed forms, 7-Zip, RAR, cabinet, LHA, BinHex, uuencode and Kestro "
    "archives.\n";
// The question that replaces the template's own one on the desktop road.
const std::string kDesktopQuestion = "Make Quilmera the desktop's application for these archives?";

// The controls that show the desktop's words (their ids are the strings').
constexpr int kWelcomeId = 151;
constexpr int kProblemId = 152;
constexpr int kHeadingId = 153;
constexpr int kSolutionId = 154;
constexpr int kQuestionId = 157;

// Reads LaunchDir straight from the registry. A missing key and a missing value each give their
// own marker, so a failed comparison says which one was absent.
std::string StoredLaunchDir(MemoryRegistry& registry) {
    HKEY key = nullptr;
    if (registry.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Ostrella\\Quilmera\\Settings", &key) !=
        ERROR_SUCCESS) {
        return "(no settings)";
    }
    // The buffer is zero-filled, and the result is read up to the first NUL.
    char data[512] = {};
    DWORD size = sizeof data;
    const LONG status = registry.RegQueryValueExA(key, "LaunchDir", nullptr, nullptr,
                                                  reinterpret_cast<BYTE*>(data), &size);
    registry.RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(data) : "(none)";
}

// One road through the dialog: which services exist, and what the dialog and the folder chooser
// should show on that road.
struct RoadCase {
    const char* label;
    bool desktop;
    bool navigator;
    std::string manager;       // what the desktop names as its archive manager
    std::string caption;       // the window's title
    std::string solution;      // the desktop's explanation; empty: none set
    std::string shownAtStart;  // the folder field after the dialog opens
    // shownAfterBrowse is the folder field at close, after Browse picked C:\Chosen. browseTitle is
    // the title given to the folder chooser.
    std::string shownAfterBrowse;
    std::string browseTitle;
};

// Whichever road the setup takes, Yes stores the Windows path chosen; the
// desktop's words only where the desktop is the road, host paths wherever
// there is a desktop.
TEST(DesktopSetup, TheDialogSpeaksTheRoadsWordsAndStoresTheWindowsPath) {
    // Four roads: the desktop alone, with and without an archive manager; the desktop with
    // Navigator; and Windows with no desktop. Only the first two set the desktop's words.
    const RoadCase cases[] = {
        {"desktop, no Navigator", true, false, "Archive Manager", "Quilmera Setup",
         kDesktopSolutionStart +
             "Kept archives open from there in Archive Manager; other archives open where they "
             "are, in Archive Manager too.",
         "/home/you/Downloads/Archives", "/home/you/Chosen", "Folder for saved archives:"},
        {"desktop, no Navigator, no archive manager", true, false, "", "Quilmera Setup",
         kDesktopSolutionStart +
             "Archives open in the desktop's archive manager, the kept ones from there and other "
             "ones where they are, but none is installed: install one (such as file-roller, "
             "engrampa, ark or xarchiver).",
         "/home/you/Downloads/Archives", "/home/you/Chosen", "Folder for saved archives:"},
        {"desktop and Navigator", true, true, "Archive Manager", "Kestro Netscape Helper", "",
         "/home/you/Downloads/Archives", "/home/you/Chosen", "Move file to folder:"},
        {"no desktop (Windows)", false, false, "", "Kestro Netscape Helper", "", "C:\\Download",
         "C:\\Chosen", "Move file to folder:"},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryRegistry registry;
        ScriptedUi ui;
        FakeShell shell{ui};
        FakeDesktop desktop;
        desktop.managerName = c.manager;
        Services sys{registry, shell, ui, CodePage(), c.desktop ? &desktop : nullptr};
        shell.AddFolder("C:\\Chosen");
        // All three start folders exist, so no road creates or refuses one.
        shell.AddFolder("C:\\Downloads\\Archives");
        shell.AddFolder("C:\\Download");
        if (c.navigator) {
            InstallNavigator(registry);
        }
        ui.AnswerBrowse({"C:\\Chosen"});
        ui.ScriptDialogs({ScriptedUi::Press(IDC_BROWSE), ScriptedUi::Press(IDOK)});
        CHelperApp app;
        AfxWinMain(app, sys, "");

        ASSERT_EQ(ui.dialogs.size(), 1u);
        const ScriptedUi::Dialog& dialog = ui.dialogs[0];
        // The caption is read from the template the dialog was built from, which tells which
        // template each road used.
        const DialogTemplate* shown = FindDialogTemplate(dialog.templateId);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->caption, c.caption.c_str());
        // A control the initialisation never set reads as "(not set)", which keeps it apart from
        // one set to an empty string.
        const auto textOf = [&dialog](int id) {
            const auto found = dialog.textsAfterInit.find(id);
            return found != dialog.textsAfterInit.end() ? found->second : "(not set)";
        };
        // An empty solution marks a road that shows IDD_SETUP_DIALOG with its own texts.
        if (c.solution.empty()) {
            // The template's own texts, untouched.
            EXPECT_EQ(dialog.templateId, IDD_SETUP_DIALOG);
            for (int id : {kWelcomeId, kProblemId, kHeadingId, kSolutionId, kQuestionId}) {
                EXPECT_EQ(textOf(id), "(not set)") << id;
            }
        } else {
            EXPECT_EQ(textOf(kWelcomeId), kDesktopWelcome);
            EXPECT_EQ(textOf(kProblemId), kDesktopProblem);
            EXPECT_EQ(textOf(kHeadingId), kDesktopHeading);
            EXPECT_EQ(textOf(kSolutionId), c.solution);
            EXPECT_EQ(textOf(kQuestionId), kDesktopQuestion);
        }
        EXPECT_EQ(textOf(IDC_FOLDER), c.shownAtStart);
        // dialog.texts holds the texts at close. On a desktop this is "/home/you/Chosen"; on
        // Windows it is the chosen path itself.
        EXPECT_EQ(dialog.texts.at(IDC_FOLDER), c.shownAfterBrowse);
        ASSERT_EQ(ui.browses.size(), 1u);
        EXPECT_EQ(ui.browses[0].title, c.browseTitle);
        // The chooser is handed the Windows path; the front end shows it.
        EXPECT_EQ(ui.browses[0].initialFolder,
                  c.desktop ? "C:\\Downloads\\Archives" : "C:\\Download");
        // Every road stores the Windows path, never the shown host path and never the "Z:" round
        // trip.
        EXPECT_EQ(StoredLaunchDir(registry), "C:\\Chosen");
    }
}

// The types the desktop entry takes over, each with the words the dialog
// names it by. A type added to the entry must be named in the dialog too.
TEST(DesktopSetup, TheDialogNamesEveryTypeTheDesktopEntryTakes) {
    // Maps each type to the word the solution text must contain. Several types share one word,
    // such as the three RAR types.
    const std::map<std::string, std::string> words = {
        {"application/zip", "zip"},
        {"application/x-zip-compressed", "zip"},
        {"application/gzip", "gzip"},
        {"application/x-gzip", "gzip"},
        {"application/x-bzip", "bzip2"},
        {"application/x-bzip2", "bzip2"},
        {"application/x-xz", "xz"},
        {"application/zstd", "zstd"},
        {"application/x-zstd", "zstd"},
        {"application/x-lzip", "lzip"},
        {"application/x-compress", "compress"},
        {"application/x-compressed", "compress"},
        {"application/x-tar", "tar"},
        {"application/x-compressed-tar", "tar and its compressed forms"},
        {"application/x-bzip-compressed-tar", "tar and its compressed forms"},
        {"application/x-bzip2-compressed-tar", "tar and its compressed forms"},
        {"application/x-xz-compressed-tar", "tar and its compressed forms"},
        {"application/x-zstd-compressed-tar", "tar and its compressed forms"},
        {"application/x-lzip-compressed-tar", "tar and its compressed forms"},
        {"application/x-tarz", "tar and its compressed forms"},
        {"application/x-7z-compressed", "7-Zip"},
        {"application/vnd.rar", "RAR"},
        {"application/x-rar", "RAR"},
        {"application/x-rar-compressed", "RAR"},
        {"application/vnd.ms-cab-compressed", "cabinet"},
        {"application/x-lha", "LHA"},
        {"application/x-lzh-compressed", "LHA"},
        {"application/mac-binhex40", "BinHex"},
        {"text/x-uuencode", "uuencode"},
        {"application/x-kestro", "Kestro"},
    };
    // Reads the desktop entry from the source tree. The last MimeType= line wins, and substr(9)
    // drops the nine characters of "MimeType=".
    std::ifstream entry(QUILMERA_SOURCE_DIR "/desktop/quilmera.desktop");
    ASSERT_TRUE(entry.is_open());
    std::string line;
    std::string types;
    while (std::getline(entry, line)) {
        if (line.rfind("MimeType=", 0) == 0) {
            types = line.substr(9);
        }
    }
    // A missing or empty MimeType line fails here, rather than letting the loop below check
    // nothing.
    ASSERT_FALSE(types.empty());

    MemoryRegistry registry;
    ScriptedUi ui;
    FakeShell shell{ui};
    FakeDesktop desktop;
    Services sys{registry, shell, ui, CodePage(), &desktop};
    ui.ScriptDialogs({ScriptedUi::Press(IDCANCEL)});
    CHelperApp app;
    AfxWinMain(app, sys, "");
    ASSERT_EQ(ui.dialogs.size(), 1u);
    // The solution text on the desktop road without Navigator, which is where every type must be
    // named.
    const std::string text = ui.dialogs[0].textsAfterInit[kSolutionId];

    std::istringstream list(types);
    std::string type;
    // Splits the list on ';'. Empty items, such as one after a trailing semicolon, are skipped.
    while (std::getline(list, type, ';')) {
        if (type.empty()) {
            continue;
        }
        SCOPED_TRACE(type);
        const auto found = words.find(type);
        // A type missing from the table fails the test, so new types cannot pass unnoticed.
        ASSERT_NE(found, words.end()) << "name the type in the dialog and in this table";
        // As a word of its own: "tar" inside "tar and its compressed forms"
        // counts, "zip" inside "gzip" does not.
        const std::string& word = found->second;
        bool named = false;
        // Tries each occurrence until one stands alone. For "zip", a hit inside "gzip" follows the
        // letter 'g' and is rejected, and the search resumes one character later.
        for (std::size_t at = text.find(word); at != std::string::npos && !named;
             at = text.find(word, at + 1)) {
            const auto isLetter = [](char ch) {
                return std::isalnum(static_cast<unsigned char>(ch));
            };
            // The word must start the text or follow a non-alphanumeric character, and it must end
            // the text or be followed by one.
            named = (at == 0 || !isLetter(text[at - 1])) &&
                    (at + word.size() == text.size() || !isLetter(text[at + word.size()]));
        }
        EXPECT_TRUE(named) << text;
    }
}

}  // namespace
