// Fuzzes the start-up cut of the program name off the process command line,
// in single- and double-byte code pages, and the command line that the
// process boundary builds from argv: cutting it must give back the arguments.
//
// Run with scripts/fuzz.sh command_line.
// sources: app/command_line.cpp platform/codepage.cpp
// sources: platform/case_tables.cpp platform/utf8.cpp
// sources: platform/hosted/process_command_line.cpp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/hosted/process_command_line.h"

namespace {

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool Blank(unsigned char byte) {
    return byte >= 0x01 && byte <= 0x20;
}

// The cut written again with indices, every read checked against the length.
std::string ModelCut(const std::string& text, const CodePage& codePage) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text.at(k)); };
    if (n > 0 && at(0) == '"') {
        i = 1;
        while (i < n && at(i) != '"') {
            i += codePage.IsDBCSLeadByte(at(i)) && i + 1 < n ? 2 : 1;
        }
        if (i < n) {
            ++i;
        }
    } else {
        while (i < n && at(i) > 0x20) {
            ++i;
        }
    }
    while (i < n && Blank(at(i))) {
        ++i;
    }
    return text.substr(i);
}

std::string StripLeadingBlanks(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && Blank(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    return text.substr(i);
}

// The whole command line as the run time gets it: every property of the cut.
void CheckCut(const std::string& input, const CodePage& codePage) {
    const std::string cut = CutProgramName(input, codePage);
    // The text ends at its first NUL, as a C string does.
    const std::string text = input.substr(0, input.find('\0'));

    Check(cut.size() <= text.size() && text.compare(text.size() - cut.size(), cut.size(), cut) == 0,
          "the result is a suffix of the command line");
    Check(cut == ModelCut(text, codePage), "the result matches the indexed cut");
    Check(cut.empty() || !Blank(static_cast<unsigned char>(cut[0])),
          "no blank or control byte is left in front");

    // Cut again behind an empty or a plain program name, the text stays.
    Check(CutProgramName(" " + cut, codePage) == cut, "cut behind an empty name");
    Check(CutProgramName("Quilmera\t" + cut, codePage) == cut, "cut behind a plain name");

    // Lead bytes only matter inside a quoted name.
    if (text.empty() || text[0] != '"') {
        Check(cut == CutProgramName(input, CodePage(1252)), "an unquoted name ignores lead bytes");
    }
}

// argv as the program gets it on Linux: the command line built from it and
// cut again gives the arguments back, joined by blanks, with the blanks in
// front of the first one gone, whatever the program's own path holds.
void CheckRoundTrip(const std::string& input, const CodePage& codePage) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (pieces.size() < 8) {
        const std::size_t end = input.find('\0', start);
        pieces.push_back(input.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    const std::string program = pieces[0];
    std::vector<const char*> argv;
    std::string joined;
    for (const std::string& piece : pieces) {
        argv.push_back(piece.c_str());
        if (argv.size() > 1) {
            joined += (argv.size() > 2 ? " " : "") + piece;
        }
    }
    const auto same = [](const std::string& path) { return path; };
    const std::string line =
        BuildProcessCommandLine(program, static_cast<int>(argv.size()), argv.data(), same);
    CheckCut(line, codePage);
    Check(CutProgramName(line, codePage) == StripLeadingBlanks(joined),
          "the cut command line gives back the arguments");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte picks the code page and what to fuzz; the rest is the
    // command line, or the program path and arguments separated by NULs.
    static const UINT kCodePages[] = {CP_UTF8, 1252, 932, 936};
    const CodePage codePage(kCodePages[data[0] % 4]);
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 4) == 0) {
        CheckCut(input, codePage);
    } else {
        CheckRoundTrip(input, codePage);
    }
    return 0;
}
