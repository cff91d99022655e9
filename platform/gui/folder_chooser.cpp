#include "platform/gui/folder_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/gui/gui_text.h"
#include "platform/gui/message_box.h"

namespace {

bool IsFolder(const std::string& hostPath) {
    struct stat status {};
    return !hostPath.empty() && ::stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The toolkit's own chooser, for when the native one cannot be shown.
// Returns 0 with the path, 1 when cancelled.
int RunOwnChooser(const std::string& start, const std::string& title, std::string* path) {
    fl_message_title(title.c_str());
    Fl_File_Chooser chooser(start.c_str(), "*", Fl_File_Chooser::DIRECTORY, title.c_str());
    chooser.preview(0);
    chooser.show();
    while (chooser.shown()) {
        Fl::wait();
    }
    if (chooser.count() < 1 || chooser.value() == nullptr) {
        return 1;
    }
    *path = chooser.value();
    return 0;
}

}  // namespace

std::string NearestExistingFolder(const std::string& hostPath) {
    std::string path = hostPath;
    while (!path.empty() && path[0] == '/') {
        if (IsFolder(path)) {
            return path;
        }
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
        if (path == "/") {
            break;
        }
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && IsFolder(home)) {
        return home;
    }
    return "/";
}

bool ChooseFolder(Fl_Window* owner, const PathConverters& converters, const std::string& title,
                  const std::string& initialFolder, std::string& chosen) {
    std::string start;
    if (initialFolder.empty() || !converters.windowsToHost ||
        !converters.windowsToHost(initialFolder, &start)) {
        start.clear();
    }
    start = NearestExistingFolder(start);
    const std::string heading = ToUtf8(title);
    // The toolkit's chooser (ours, or the one the native chooser falls back
    // to without GTK) refuses a typed name that is not there with an alert
    // of its own, which would otherwise ask for "an existing file".
    Fl_File_Chooser::existing_file_label = "Please choose a folder that exists.";
    for (;;) {
        std::string picked;
        int outcome = -1;
        // QUILMERA_OWN_FOLDER_CHOOSER (any value) skips the desktop's chooser
        // for the toolkit's own. Only the window tests set it: the desktop's
        // chooser completes typed paths as it pleases, which keys sent from a
        // test cannot follow.
        if (std::getenv("QUILMERA_OWN_FOLDER_CHOOSER") == nullptr) {
            Fl_Native_File_Chooser native(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
            native.title(heading.c_str());
            native.directory(start.c_str());
            outcome = native.show();
            if (outcome == 0 && native.filename() != nullptr) {
                picked = native.filename();
            }
        }
        if (outcome < 0) {
            outcome = RunOwnChooser(start, heading, &picked);
        }
        if (outcome != 0) {
            return false;
        }
        // A name typed into the toolkit's chooser may begin with "~", as in a
        // shell; the chooser itself leaves it as typed.
        const char* home = std::getenv("HOME");
        if ((picked == "~" || picked.starts_with("~/")) && home != nullptr && home[0] == '/') {
            picked = home + picked.substr(1);
        }
        // realpath allocates what it needs: no name is too long for a buffer.
        std::unique_ptr<char, decltype(&std::free)> resolved(
            picked.empty() ? nullptr : realpath(picked.c_str(), nullptr), &std::free);
        if (resolved != nullptr && IsFolder(resolved.get())) {
            chosen = converters.hostToWindows ? converters.hostToWindows(resolved.get())
                                              : resolved.get();
            return true;
        }
        // Only a folder that is there will do: say so and ask again, from the
        // nearest folder that is.
        ShowMessageBox(
            owner,
            "The folder \"" + picked + "\" does not exist.\n\nPlease choose a folder that exists.",
            title, MB_OK | MB_ICONEXCLAMATION);
        start = NearestExistingFolder(picked);
    }
}
