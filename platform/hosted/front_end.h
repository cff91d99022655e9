// Picks the user interface the program shows itself on: FLTK windows when a
// display is present (the library is loaded only once a window is needed),
// the console when standard input is a terminal, else safe answers with the
// texts on standard error.
#pragma once

#include <memory>

#include "platform/path_converters.h"
#include "platform/user_interface.h"

// silent: a run that must open no window and ask nothing (the unregistration
// an uninstaller starts), whatever display or terminal there is; its messages
// go to standard error.
std::unique_ptr<UserInterface> CreateUserInterface(bool silent, PathConverters converters);

// The window front end's module exports this; null when no display opens.
using QuilmeraCreateGuiFunction = UserInterface* (*)(const PathConverters* converters);
inline constexpr const char* kGuiModuleName = "libquilmera_gui.so";
inline constexpr const char* kGuiFactoryName = "QuilmeraCreateGui";
