// The program's icons as the toolkit's images, and icon 128 as the default
// icon of every window the front end opens.
#pragma once

#include <FL/Fl_RGB_Image.H>

#include <memory>

#include "platform/win32_types.h"

// A copy of icon for the toolkit (RGBA), or null for no icon.
std::unique_ptr<Fl_RGB_Image> ImageFromIcon(HICON icon);

// Makes icon 128, large and small, the icon of windows that set none.
void UseProgramIconByDefault();
