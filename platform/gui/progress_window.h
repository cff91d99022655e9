// The progress of a long move: what goes where, a bar, and Cancel.
#pragma once

#include <memory>
#include <string>

#include "platform/user_interface.h"

class Fl_Window;

std::unique_ptr<ProgressDisplay> OpenProgressWindow(Fl_Window* owner, const std::string& title,
                                                    const std::string& from, const std::string& to);
