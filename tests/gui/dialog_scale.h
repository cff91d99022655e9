// The pixel size a dialog of so many dialog units should have on a display,
// worked out the way the window front end does, in a child process so that
// the toolkit's state never touches the test's own.
#pragma once

#include <string>

struct DialogScale {
    int width = 0;
    int height = 0;
    int baseX = 0;
    int baseY = 0;
};

// False when the display cannot be opened or the front end is not built.
bool DialogPixels(const std::string& display, int unitsX, int unitsY, DialogScale* scale);
