/*
 * Text-console versions of the program's message boxes, folder browser, dialogs and progress
 * display, reading answers a line at a time from one stream and writing to another. ConsoleUi
 * holds both streams, the converters between Windows and host path names, and a line width taken
 * from the terminal when none is given. Each prompt repeats until the first letter of a line
 * matches an offered choice, and end of input stands for cancel. RunDialog drives a
 * TextDialogWindow by sending the procedure WM_INITDIALOG first, commands while the window is
 * open, and WM_DESTROY last.
 */
#include "platform/console/console_ui.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/console/fallback_ui.h"
#include "platform/console/text_dialog.h"
#include "platform/message_box_buttons.h"

namespace {

// Only the icon bits of type count; with no known icon this gives null, and the caption is written
// without a word in brackets.
const char* IconWord(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return "Error";
        case MB_ICONQUESTION:
            return "Question";
        case MB_ICONEXCLAMATION:
            return "Warning";
        case MB_ICONASTERISK:
            return "Information";
        default:
            return nullptr;
    }
}

// Strips spaces, tabs and CR, so a line typed with a CRLF ending still matches: "  y\r" gives "y",
// and an all-blank line gives "".
std::string Trim(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) {
        return std::string();
    }
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// A drive letter with a colon ("C:") or a leading backslash marks a Windows path; "C" alone does
// not.
bool IsWindowsPath(const std::string& text) {
    return (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
            text[1] == ':') ||
           (!text.empty() && text[0] == '\\');
}

// One decimal in binary megabytes: 1572864 bytes gives "1.5 MB".
std::string Megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// Rewrites one line in place with a carriage return; the newline that ends it is written on
// destruction only if anything was shown.
class ConsoleProgress : public ProgressDisplay {
public:
    ConsoleProgress(std::FILE* out, std::string title) : out_(out), title_(std::move(title)) {}
    ~ConsoleProgress() override {
        if (shown_) {
            std::fputc('\n', out_);
            std::fflush(out_);
        }
    }

    bool Update(std::uint64_t done, std::uint64_t total) override {
        // A total of 0 counts as finished; otherwise 512 of 2048 gives 25. A line is printed only
        // when the percentage changes, so frequent updates do not flood the terminal.
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            shown_ = true;
            std::fprintf(out_, "\r%s: %3d%% (%s of %s)", title_.c_str(), percent,
                         Megabytes(done).c_str(), Megabytes(total).c_str());
            std::fflush(out_);
        }
        // The console offers no way to stop, so the work is always told to go on.
        return true;
    }

private:
    std::FILE* out_;
    std::string title_;
    int lastPercent_ = -1;
    bool shown_ = false;
};

}  // namespace

ConsoleUi::ConsoleUi(std::FILE* in, std::FILE* out, PathConverters converters, int width)
    : in_(in), out_(out), converters_(std::move(converters)), width_(width) {
    // With no width given, a terminal wider than 20 columns gives one less than its width, capped
    // at 100 (80 gives 79, 200 gives 100); anything else, such as output to a file, gives 78.
    if (width_ <= 0) {
        winsize size{};
        width_ = ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 20
                     ? std::min<int>(size.ws_col - 1, 100)
                     : 78;
    }
}

void ConsoleUi::Write(const std::string& text) {
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

// The newline is dropped but a CR is kept for Trim. A last line without a newline still counts;
// false only when input ends with nothing read.
bool ConsoleUi::ReadLine(std::string* line) {
    line->clear();
    int c = 0;
    while ((c = std::fgetc(in_)) != EOF && c != '\n') {
        line->push_back(static_cast<char>(c));
    }
    return c != EOF || !line->empty();
}

int ConsoleUi::MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT type) {
    const char* icon = IconWord(type);
    Write("\n" + std::string(caption != nullptr ? caption : "") +
          (icon != nullptr ? std::string(" (") + icon + ")" : std::string()) + ":\n" +
          WrapText(text != nullptr ? text : "", width_, "  "));
    const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
    if (buttons.size() == 1) {
        return buttons[0].id;  // nothing to choose: the text is all there is
    }
    // Enter takes the default button, the first unless the type names another.
    const std::size_t defaultIndex = MessageBoxDefaultButton(type, buttons.size());
    std::string prompt;
    std::vector<char> keys;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        char key = 0;
        // On a terminal every button is chosen by a letter, OK and Cancel too.
        const std::string label = buttons[i].label;
        // A label with no & gets one in front, so its first letter becomes its key: "OK" becomes
        // "&OK".
        const std::string marked = label.find('&') == std::string::npos ? "&" + label : label;
        prompt += (i == 0 ? "" : "  ") + AccessKeyLabel(marked, &key) +
                  (i == defaultIndex ? " (Enter)" : "");
        keys.push_back(key);
    }
    for (;;) {
        Write(prompt + "? ");
        std::string line;
        if (!ReadLine(&line)) {
            Write("\n");
            // End of input gives the answer SafeMessageBoxAnswer picks for this type, not the
            // default button.
            return SafeMessageBoxAnswer(type);
        }
        line = Trim(line);
        // An empty or all-blank line takes the default button.
        if (line.empty()) {
            return buttons[defaultIndex].id;
        }
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (keys[i] == key) {
                return buttons[i].id;
            }
        }
        Write("Please answer with one of the letters in brackets.\n");
    }
}

bool ConsoleUi::BrowseForFolder(HWND /*owner*/, const std::string& title,
                                const std::string& initialFolder, std::string& chosen) {
    Write("\n" + title + "\n");
    std::string shownNow;
    if (!initialFolder.empty()) {
        // The current folder is shown as a host path when a converter exists and succeeds.
        if (!converters_.windowsToHost || !converters_.windowsToHost(initialFolder, &shownNow)) {
            shownNow = initialFolder;  // no place on this computer: the name as it is
        }
        Write("  Now: " + shownNow + "\n");
    }
    Write(
        "  Type a folder on this computer, such as ~/Archives or /home/me/Archives\n"
        "  (or a Windows path, C:\\like\\this), or an empty line to cancel.\n");
    for (;;) {
        Write("Folder: ");
        std::string line;
        if (!ReadLine(&line)) {
            Write("\n");
            return false;
        }
        line = Trim(line);
        if (line.empty()) {
            return false;
        }
        std::string host;
        // Windows paths go through the converter; "~" or "~/..." is joined to HOME when HOME is
        // absolute ("~/Archives" with HOME /home/me gives /home/me/Archives); other absolute paths
        // are taken as typed. A relative path leaves host empty and is refused.
        if (IsWindowsPath(line)) {
            if (!converters_.windowsToHost || !converters_.windowsToHost(line, &host)) {
                host.clear();
            }
        } else if (line[0] == '~' && (line.size() == 1 || line[1] == '/')) {
            const char* home = std::getenv("HOME");
            if (home != nullptr && home[0] == '/') {
                host = home + line.substr(1);
            }
        } else if (line[0] == '/') {
            host = line;
        }
        if (host.empty()) {
            Write("Not a folder on this computer: " + line +
                  "\n  Type a full path (beginning with / or ~/).\n");
            continue;
        }
        struct stat status {};
        // Only a missing folder is offered for making; any other stat failure is reported and
        // asked again.
        if (::stat(host.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                Write("Not an existing folder: " + host + ": " + std::strerror(errno) + "\n");
                continue;
            }
            if (!OfferToMake(host)) {
                continue;
            }
        }
        // realpath allocates what it needs: no path is too long for a buffer here.
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(host.c_str(), nullptr),
                                                             &std::free);
        // The resolved path is checked again, so a file, or a link to one, is refused. The folder
        // is handed back as a Windows name when a converter exists, else as the host path.
        if (resolved != nullptr && ::stat(resolved.get(), &status) == 0 &&
            S_ISDIR(status.st_mode)) {
            const std::string folder = resolved.get();
            chosen = converters_.hostToWindows ? converters_.hostToWindows(folder) : folder;
            return true;
        }
        Write("Not an existing folder: " + host + "\n");
    }
}

// A folder the user typed that is not there: asks, and makes it with the
// folders above it that are missing. False when it is not made, with the
// reason said.
bool ConsoleUi::OfferToMake(const std::string& hostFolder) {
    Write("The folder " + hostFolder + " does not exist.\n");
    for (;;) {
        Write("Make it (and any missing folder above it)? [Y]es  [N]o (Enter)? ");
        std::string line;
        if (!ReadLine(&line)) {
            Write("\n");
            return false;
        }
        line = Trim(line);
        // Enter alone means No.
        const char key = line.empty()
                             ? 'N'
                             : static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
        if (key == 'N') {
            return false;
        }
        if (key == 'Y') {
            break;
        }
        Write("Please answer with one of the letters in brackets.\n");
    }
    // Each missing folder from the top down, so that the one that fails is
    // the one named.
    std::size_t end = 0;
    std::string made;
    while (end != std::string::npos) {
        end = hostFolder.find('/', end + 1);
        const std::string part = hostFolder.substr(0, end);
        struct stat status {};
        if (::stat(part.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                continue;
            }
            errno = ENOTDIR;
        } else if (errno == ENOENT && ::mkdir(part.c_str(), 0777) == 0) {
            made = part;
            continue;
        }
        const int cause = errno;
        // The failing part is named only when it is above the folder asked for.
        std::string text = "The folder " + hostFolder + " could not be made: " +
                           (part == hostFolder ? std::string() : part + ": ") +
                           std::strerror(cause) + ".";
        if (!made.empty()) {
            text += " The folders made before it stay, down to " + made + ".";
        }
        Write(text + "\n  Type another folder, or make this one yourself and type it again.\n");
        return false;
    }
    return true;
}

// The handle is 0x100 plus the number of dialogs already open, so a dialog opened from another
// gets a different handle.
int ConsoleUi::RunDialog(HWND /*owner*/, const DialogTemplate& dialog, DialogProcedure& procedure) {
    const auto handle =
        reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x100 + openDialogs_.size()));
    TextDialogWindow window(dialog, handle);
    openDialogs_.push_back(handle);
    const auto send = [&](UINT message, WPARAM wParam) {
        procedure.Message(window, message, wParam, 0);
    };
    send(WM_INITDIALOG, 0);
    Write(window.Render(width_));
    // Each round reads the choices afresh, since the procedure may change them. "?" asks for help,
    // a line starting with Escape sends Cancel, an empty line takes the default choice, and any
    // other line is matched by its first letter, upper-cased.
    while (!window.Ended()) {
        const std::vector<TextDialogWindow::Choice> choices =
            window.Choices(procedure.SystemMenu());
        Write(TextDialogWindow::ChoiceLine(choices) + "  [?] Help\n> ");
        std::string line;
        if (!ReadLine(&line)) {
            // The end of input is the Escape key.
            Write("\n");
            send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
            // The procedure is told first, then the window is ended anyway, so the loop stops even
            // if the procedure does not end the dialog.
            window.End(IDCANCEL);
            break;
        }
        line = Trim(line);
        const TextDialogWindow::Choice* picked = nullptr;
        if (line == "?") {
            send(WM_HELP, 0);
        } else if (!line.empty() && line[0] == '\x1b') {
            // Escape only sends Cancel; the procedure decides whether the dialog ends.
            send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        } else {
            const char key =
                line.empty() ? 0
                             : static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
            for (const TextDialogWindow::Choice& choice : choices) {
                if (line.empty() ? choice.isDefault : choice.key == key) {
                    picked = &choice;
                    break;
                }
            }
            if (picked != nullptr) {
                send(picked->message, picked->wParam);
            } else {
                Write("Please answer with one of the letters in brackets.\n");
            }
        }
        // While the dialog is open, only the changes are redrawn, not the whole dialog.
        if (!window.Ended()) {
            Write(window.RenderChanges(width_));
        }
    }
    // Sent on every way out, after the dialog has ended and before its result is returned.
    send(WM_DESTROY, 0);
    openDialogs_.pop_back();
    return window.Result();
}

// The header is written once; the returned display then rewrites its one line on the same stream.
std::unique_ptr<ProgressDisplay> ConsoleUi::BeginProgress(const std::string& title,
                                                          const std::string& from,
                                                          const std::string& to) {
    Write("\n" + title + "\n  from " + from + "\n  to   " + to + "\n");
    return std::make_unique<ConsoleProgress>(out_, title);
}
