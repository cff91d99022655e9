// A program on the other side of a pseudo-terminal (40 rows of 100), so that
// its console front end asks and a test answers, as a user at a terminal
// would.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

// Runs of blanks and line ends as one blank, so that a text compares the same
// however the terminal's width wrapped it.
std::string Squeezed(const std::string& text);

class TerminalProgram {
public:
    // environment: entries that take the place of this process's own of the
    // same name; one with an empty value is left out.
    TerminalProgram(const std::string& path, const std::map<std::string, std::string>& environment);
    ~TerminalProgram();
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    bool Started() const { return pid_ > 0 && master_ >= 0; }
    // Reads until the output, squeezed, holds text after what was found
    // before; false when the program has gone, and the terminal with it, first.
    bool ReadUntil(const std::string& text);
    bool Type(const std::string& line);
    // Reads to the end and waits for the program: its exit status, or -1
    // when it did not exit normally.
    int Wait();
    const std::string& Output() const { return output_; }

private:
    bool ReadMore();

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    std::size_t searchFrom_ = 0;
};
