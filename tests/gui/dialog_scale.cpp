/*
 * Measures the dialog font in a forked child that opens its own display connection and toolkit.
 * The child sends the two pixel sizes and the font's base units back over a pipe as four ints. The
 * parent reads them, reaps the child, and fills scale only when all four arrived.
 */
#include "tests/gui/dialog_scale.h"

#include <sys/wait.h>
#include <unistd.h>

#if QUILMERA_HAVE_GUI
#include "platform/gui/dialog_units.h"
// Xlib last: its macros must not meet the declarations above.
#include <FL/x.H>
#endif

bool DialogPixels(const std::string& display, int unitsX, int unitsY, DialogScale* scale) {
#if QUILMERA_HAVE_GUI
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ::Display* x = XOpenDisplay(display.c_str());
        if (x == nullptr) {
            _exit(1);
        }
        fl_open_display(x);
        const DialogFont& font = ChooseDialogFont("MS Sans Serif", 8);
        const int values[4] = {font.X(unitsX), font.Y(unitsY), font.baseX, font.baseY};
        const bool written = write(fds[1], values, sizeof values) == sizeof values;
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    int values[4] = {};
    // If fork failed, pid is -1 and nothing is read. A child that exits early closes its write
    // end, and the read comes up short.
    const bool read_ok = pid > 0 && read(fds[0], values, sizeof values) == sizeof values;
    close(fds[0]);
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    if (!read_ok) {
        return false;
    }
    *scale = DialogScale{values[0], values[1], values[2], values[3]};
    return true;
#else
    (void)display;
    (void)unitsX;
    (void)unitsY;
    (void)scale;
    return false;
#endif
}
