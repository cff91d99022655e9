// Drives the window module for the window tests: loads libquilmera_gui.so as
// the program does, shows one message box, folder chooser or progress window
// as its command line says, and writes to a file what the windows held and
// what the call returned. Its Windows paths are drive Z: over the host's /.
//
//   gui_driver OUT message TYPE CAPTION TEXT      -> "result N"
//   gui_driver OUT browse TITLE INITIAL CHOSEN    -> "result 0|1 CHOSEN"
//   gui_driver OUT progress TITLE FROM TO         -> "result cancelled|completed"
//
// While it waits, every window of the toolkit that appears is written out as
// "window LABEL" followed by one "button|list|text X Y W H LABEL" line for
// each of its buttons, lists and labelled boxes, and "end".
#include <FL/Fl.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "platform/hosted/front_end.h"

namespace {

std::FILE* out = nullptr;

void Line(const std::string& text) {
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
}

std::string Flat(const char* label) {
    std::string text = label != nullptr ? label : "";
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

void WriteWidgets(Fl_Group& group) {
    for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* child = group.child(i);
        // A list is a group too (of its scroll bars): written as one.
        const bool list = dynamic_cast<const Fl_Browser_*>(child) != nullptr;
        if (Fl_Group* inner = child->as_group(); inner != nullptr && !list) {
            WriteWidgets(*inner);
            continue;
        }
        const bool button = dynamic_cast<const Fl_Button*>(child) != nullptr;
        if (!button && !list && (child->label() == nullptr || *child->label() == '\0')) {
            continue;
        }
        // Positions relative to the window, as xdotool clicks them.
        Line(std::string(button ? "button "
                         : list ? "list "
                                : "text ") +
             std::to_string(child->x()) + " " + std::to_string(child->y()) + " " +
             std::to_string(child->w()) + " " + std::to_string(child->h()) + " " +
             Flat(child->label()));
    }
}

// Writes out each window when it is shown, again when shown anew.
void WatchWindows(void*) {
    static std::set<const Fl_Window*> written;
    std::set<const Fl_Window*> shown;
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
        if (!window->shown() || !window->visible()) {
            continue;
        }
        shown.insert(window);
        if (written.count(window) == 0) {
            Line("window " + Flat(window->label()));
            WriteWidgets(*window);
            Line("end");
        }
    }
    written = shown;
    Fl::repeat_timeout(0.1, WatchWindows);
}

std::string HostToWindows(const std::string& host) {
    std::string windows = "Z:" + host;
    for (char& c : windows) {
        if (c == '/') {
            c = '\\';
        }
    }
    return windows;
}

bool WindowsToHost(const std::string& windows, std::string* host) {
    if (windows.size() < 3 || (windows[0] != 'Z' && windows[0] != 'z') || windows[1] != ':' ||
        windows[2] != '\\') {
        return false;
    }
    *host = windows.substr(2);
    for (char& c : *host) {
        if (c == '\\') {
            c = '/';
        }
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: gui_driver OUT message TYPE CAPTION TEXT\n"
                 "       gui_driver OUT browse TITLE INITIAL CHOSEN\n"
                 "       gui_driver OUT progress TITLE FROM TO\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        return Usage();
    }
    const std::string command = argv[2];
    out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    std::string module = argv[0];
    module = module.substr(0, module.find_last_of('/') + 1) + kGuiModuleName;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "gui_driver: %s\n", dlerror());
        return 3;
    }
    auto create = reinterpret_cast<QuilmeraCreateGuiFunction>(dlsym(handle, kGuiFactoryName));
    const PathConverters converters{HostToWindows, WindowsToHost};
    UserInterface* gui = create != nullptr ? create(&converters) : nullptr;
    if (gui == nullptr) {
        std::fprintf(stderr, "gui_driver: no window front end\n");
        return 3;
    }
    Fl::add_timeout(0.1, WatchWindows);

    int status = 0;
    if (command == "message") {
        const UINT type = static_cast<UINT>(std::strtoul(argv[3], nullptr, 0));
        Line("result " + std::to_string(gui->MessageBoxA(nullptr, argv[5], argv[4], type)));
    } else if (command == "browse") {
        std::string chosen = argv[5];
        const bool picked = gui->BrowseForFolder(nullptr, argv[3], argv[4], chosen);
        Line(std::string("result ") + (picked ? "1 " : "0 ") + chosen);
    } else if (command == "progress") {
        // A move that would take ten minutes, unless cancelled.
        std::unique_ptr<ProgressDisplay> progress = gui->BeginProgress(argv[3], argv[4], argv[5]);
        constexpr std::uint64_t kSteps = 30000;
        std::uint64_t done = 0;
        while (done < kSteps && progress->Update(done, kSteps)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        }
        progress.reset();
        Line(done < kSteps ? "result cancelled" : "result completed");
    } else {
        status = Usage();
    }
    Fl::remove_timeout(WatchWindows);
    delete gui;
    std::fclose(out);
    return status;
}
