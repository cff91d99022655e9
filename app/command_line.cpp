#include "app/command_line.h"

std::string CutProgramName(const std::string& processCommandLine, const CodePage& codePage) {
    const auto* p = reinterpret_cast<const unsigned char*>(processCommandLine.c_str());
    if (*p == '"') {
        // A quoted program name runs to the next quote; a lead byte takes the
        // byte after it along, so a trail byte that looks like a quote does
        // not end the name.
        ++p;
        while (*p != 0 && *p != '"') {
            if (codePage.IsDBCSLeadByte(*p) && p[1] != 0) {
                ++p;
            }
            ++p;
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (*p > 0x20) {
            ++p;
        }
    }
    while (*p != 0 && *p <= 0x20) {
        ++p;
    }
    return std::string(reinterpret_cast<const char*>(p));
}
