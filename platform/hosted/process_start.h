// Starting a program the way the shell's "open" does, on Linux: never
// through a shell, detached from our terminal (own session, standard streams
// on /dev/null, no inherited descriptors) in a given working folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

// Splits a parameter text by Windows' command-line rules: blanks and tabs
// separate arguments; "..." groups, "" inside quotes is a literal quote;
// 2n backslashes before a quote give n and the quote acts, 2n+1 give n and a
// literal quote; other backslashes are literal, as is the trail byte of a
// double-byte character.
std::vector<std::string> SplitCommandLine(std::string_view text,
                                          const CodePage& codePage = CodePage());

// Starts program (a host path) with arguments args (argv[0] not included)
// in workingFolder (empty: this process's). Returns 0 once the program runs
// (a child of this process until it ends), else the ShellExecute error code: 2 file not found, 3
// path not found, 5 access denied, 8 out of memory, 11 not an executable format.
int StartDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingFolder);

// Starts program as StartDetached does and waits for its end: for a helper
// of our own that hands something on and ends at once. *exitStatus gets its
// exit status (-1 when a signal ended it); output, when not null, its
// standard output. Returns StartDetached's codes.
int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const std::string& workingFolder, int* exitStatus, std::string* output = nullptr);
