// The window front end as a module of its own, loaded by the program only
// when it first needs a window.
#include <new>
#include <type_traits>

#include "platform/gui/fltk_ui.h"
#include "platform/hosted/front_end.h"

// The toolkit's and Xlib's headers last: Xlib defines macros (None, Status,
// Bool) that must not meet the declarations above.
#include <FL/x.H>

extern "C" __attribute__((visibility("default"))) UserInterface* QuilmeraCreateGui(
    const PathConverters* converters) {
    if (converters == nullptr) {
        return nullptr;
    }
    // The toolkit ends the process when it cannot open the display itself;
    // opening it here first lets the program fall back to the console.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    fl_open_display(display);
    return new (std::nothrow) FltkUi(*converters);
}

// The factory's type is the one the program looks the symbol up as.
static_assert(std::is_same_v<decltype(&QuilmeraCreateGui), QuilmeraCreateGuiFunction>);
