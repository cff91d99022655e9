// The C run time's start-up cut: what is left of the process command line
// once the program name and the blanks after it are skipped.
#pragma once

#include <string>

#include "platform/codepage.h"

std::string CutProgramName(const std::string& processCommandLine, const CodePage& codePage);
